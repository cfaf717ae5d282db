#pragma once
// Stepped routines on C++20 coroutines.
//
// A routine is a coroutine returning Routine, started on a Behaviour with StartRoutine: it runs at
// once up to its first co_await, then resumes when the wait is over. It belongs to its host: when
// the host is destroyed or its scene object deactivated, the routine's frame is destroyed and is
// never resumed. An exception escaping a routine is logged at error level and ends the routine.
//
//   platform::Routine Fade() {
//       co_await platform::WaitForSeconds{0.5f};
//       co_await platform::WaitForEndOfFrame{};
//   }
//   StartRoutine(Fade());
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "base/Coroutine.h"

namespace platform {

class Behaviour;

/// Resumes after rendering, at the end of the current frame.
struct WaitForEndOfFrame {};
/// Resumes in the next frame's routine stage (what `yield return null` does).
struct WaitForNextFrame {};
/// Resumes after the next physics step.
struct WaitForFixedUpdate {};
/// Resumes once `seconds` of scaled game time have passed (at the first frame stage at or after it).
struct WaitForSeconds {
    float seconds = 0;
};
/// The same in unscaled time.
struct WaitForSecondsRealtime {
    float seconds = 0;
};
/// Resumes at the first frame stage where the predicate holds (checked every frame, first check
/// at the next frame stage).
struct WaitUntil {
    std::function<bool()> predicate;
};
/// Resumes at the first frame stage where the predicate is false.
struct WaitWhile {
    std::function<bool()> predicate;
};

/// An asynchronous operation a routine can wait for: anything with `bool isDone() const`.
template <class T>
concept AsyncOperationLike = requires(const T& op) {
    { op.isDone() } -> std::convertible_to<bool>;
};

/// Names a running routine. Reads false once the routine has ended or was stopped.
class RoutineHandle {
public:
    RoutineHandle() = default;
    RoutineHandle(uint32_t id, uint32_t generation) : _id(id), _generation(generation) {}
    /// True while the routine is still running.
    explicit operator bool() const;
    uint32_t Id() const { return _id; }
    uint32_t Generation() const { return _generation; }

private:
    uint32_t _id = 0;
    uint32_t _generation = 0;
};

class Routine;

/// Internal: what a suspended routine is waiting for.
enum class WaitKind : uint8_t {
    None,
    NextFrame,
    Seconds,
    SecondsRealtime,
    EndOfFrame,
    FixedUpdate,
    Routine,
    Poll
};

/// The coroutine type of a stepped routine. Move-only; StartRoutine takes it over.
class Routine {
public:
    struct promise_type {
        uint32_t id = 0;  ///< scheduler slot once started
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

        struct Awaiter {
            WaitKind kind;
            double value = 0;
            std::function<bool()> poll;
            uint32_t waitOn = 0, waitOnGeneration = 0;
            bool ready = false;
            Awaiter(WaitKind k, double v = 0, std::function<bool()> p = {}, uint32_t on = 0,
                    uint32_t onGen = 0, bool r = false)
                : kind(k), value(v), poll(std::move(p)), waitOn(on), waitOnGeneration(onGen), ready(r) {}
            bool await_ready() const noexcept { return ready; }
            void await_suspend(std::coroutine_handle<promise_type> h);
            void await_resume() const noexcept {}
        };

        Awaiter await_transform(WaitForEndOfFrame) { return {WaitKind::EndOfFrame}; }
        Awaiter await_transform(WaitForNextFrame) { return {WaitKind::NextFrame}; }
        Awaiter await_transform(WaitForFixedUpdate) { return {WaitKind::FixedUpdate}; }
        Awaiter await_transform(WaitForSeconds w) { return {WaitKind::Seconds, w.seconds}; }
        Awaiter await_transform(WaitForSecondsRealtime w) { return {WaitKind::SecondsRealtime, w.seconds}; }
        Awaiter await_transform(WaitUntil w) { return {WaitKind::Poll, 0, std::move(w.predicate)}; }
        Awaiter await_transform(WaitWhile w) {
            return {WaitKind::Poll, 0, [p = std::move(w.predicate)] { return !p(); }};
        }
        /// Waits for another running routine to end.
        Awaiter await_transform(RoutineHandle other);
        /// Starts `child` on this routine's host and waits for it to end.
        Awaiter await_transform(Routine&& child);
        /// Waits for an asynchronous operation, polled once a frame; the operation must outlive the wait.
        template <AsyncOperationLike Op>
        Awaiter await_transform(Op& op) {
            if (op.isDone()) return {WaitKind::Poll, 0, {}, 0, 0, true};
            return {WaitKind::Poll, 0, [&op] { return bool(op.isDone()); }};
        }
        template <class T>
        Awaiter await_transform(T&&) requires(!AsyncOperationLike<std::remove_cvref_t<T>>) {
            static_assert(sizeof(T) == 0,
                          "co_await in a Routine takes WaitForEndOfFrame, WaitForNextFrame, WaitForSeconds, "
                          "WaitForSecondsRealtime, WaitForFixedUpdate, WaitUntil, WaitWhile, a Routine, a "
                          "RoutineHandle, or an lvalue operation with isDone()");
            return {WaitKind::None};
        }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    ~Routine() {
        if (_h) _h.destroy();
    }
    /// Hands the coroutine frame over (to the scheduler).
    std::coroutine_handle<promise_type> Release() { return std::exchange(_h, {}); }
    bool Valid() const { return bool(_h); }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : _h(h) {}
    std::coroutine_handle<promise_type> _h;
};

/// The scheduler behind all routines; the frame loop drives it.
class RoutineScheduler {
public:
    /// Starts `r` on `host` and runs it up to its first wait. An empty handle when the host is
    /// not active (logged) or the routine ended at once.
    static RoutineHandle Start(Behaviour& host, Routine r);
    /// Stops the routine; routines waiting for it carry on.
    static void Stop(RoutineHandle h);
    /// Stops every routine hosted by `host`.
    static void StopAll(const Behaviour& host);
    static bool IsRunning(RoutineHandle h);

    /// Frame stages, called by the loop.
    static void RunFrameStage();
    static void RunFixedStage();
    static void RunEndOfFrameStage();

    /// Number of routines alive (for tests).
    static std::size_t Count();
    /// Destroys every routine frame (application reset).
    static void Clear();
};

}  // namespace platform
