#pragma once
// The C++20 coroutine support types. The web toolchain's standard library (libc++ of LLVM 14)
// ships them only as std::experimental, which its compiler accepts only with a deprecation
// warning; there this header defines the few std names the routines use, on the compiler's own
// coroutine builtins, so that the routine code is written once against the standard names.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <cstddef>
#include <functional>
#include <memory>

namespace std {

/// The promise type of a coroutine returning R: R::promise_type.
template <class R, class... Args>
struct coroutine_traits {};
template <class R, class... Args>
requires requires { typename R::promise_type; }
struct coroutine_traits<R, Args...> {
    using promise_type = typename R::promise_type;
};

/// A handle to a suspended coroutine whose promise type is not known.
template <class Promise = void>
struct coroutine_handle;

template <>
struct coroutine_handle<void> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(nullptr_t) noexcept {}
    static constexpr coroutine_handle from_address(void* a) noexcept {
        coroutine_handle h;
        h._frame = a;
        return h;
    }
    constexpr void* address() const noexcept { return _frame; }
    constexpr explicit operator bool() const noexcept { return _frame != nullptr; }
    bool done() const { return __builtin_coro_done(_frame); }
    void operator()() const { resume(); }
    void resume() const { __builtin_coro_resume(_frame); }
    void destroy() const { __builtin_coro_destroy(_frame); }

protected:
    void* _frame = nullptr;
};

/// A handle to a suspended coroutine with its promise.
template <class Promise>
struct coroutine_handle : coroutine_handle<> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(nullptr_t) noexcept {}
    static coroutine_handle from_promise(Promise& p) noexcept {
        coroutine_handle h;
        h._frame = __builtin_coro_promise(std::addressof(p), alignof(Promise), true);
        return h;
    }
    static constexpr coroutine_handle from_address(void* a) noexcept {
        coroutine_handle h;
        h._frame = a;
        return h;
    }
    Promise& promise() const {
        return *static_cast<Promise*>(__builtin_coro_promise(this->_frame, alignof(Promise), false));
    }
};

constexpr bool operator==(coroutine_handle<> a, coroutine_handle<> b) noexcept {
    return a.address() == b.address();
}

/// An awaitable that always suspends.
struct suspend_always {
    constexpr bool await_ready() const noexcept { return false; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};
/// An awaitable that never suspends.
struct suspend_never {
    constexpr bool await_ready() const noexcept { return true; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};

template <class Promise>
struct hash<coroutine_handle<Promise> > {
    size_t operator()(const coroutine_handle<Promise>& h) const noexcept {
        return hash<void*>()(h.address());
    }
};

}  // namespace std
#endif
