#pragma once
// Timer records of the frame timer heap: an id, a repeat interval and a due tick, plus a callback
// with up to three stored arguments.
#include <any>
#include <cstdint>
#include <functional>
#include <utility>

/// A pending timer as the heap sees it.
class AbsTimerData {
public:
    virtual ~AbsTimerData() = default;

    /// The timer's id, also its key in the queue.
    uint32_t NTimerId() const { return m_nTimerId; }
    void SetNTimerId(uint32_t v) { m_nTimerId = v; }
    /// Repeat interval in ticks (milliseconds); 0 or less means one-shot.
    int32_t NInterval() const { return m_nInterval; }
    void SetNInterval(int32_t v) { m_nInterval = v; }
    /// Clock value (ticks since the heap's reset) at or after which the timer fires.
    uint64_t UnNextTick() const { return m_unNextTick; }
    void SetUnNextTick(uint64_t v) { m_unNextTick = v; }

    /// The stored callback as a std::function of the record's signature (empty when none).
    virtual std::any Action() const = 0;
    /// Stores `action` when it holds a std::function of the record's signature, else clears it.
    virtual void SetAction(std::any action) = 0;
    /// Calls the callback with the stored arguments; throws std::bad_function_call when it is missing.
    virtual void DoAction() = 0;

private:
    uint32_t m_nTimerId = 0;
    int32_t m_nInterval = 0;
    uint64_t m_unNextTick = 0;
};

/// Timer record whose callback takes the argument types A... (zero to three of them).
template <class... A>
class TimerData;

namespace timerdata_detail {
template <class F>
F Take(const std::any& action) {
    if (const F* f = std::any_cast<F>(&action)) return *f;
    return F{};
}
}  // namespace timerdata_detail

/// A timer whose callback takes no argument.
template <>
class TimerData<> : public AbsTimerData {
public:
    using Callback = std::function<void()>;
    TimerData() = default;
    explicit TimerData(Callback cb) : m_action(std::move(cb)) {}
    std::any Action() const override { return m_action; }
    void SetAction(std::any action) override { m_action = timerdata_detail::Take<Callback>(action); }
    void DoAction() override { m_action(); }
    /// Stores the callback directly (no type test needed).
    void SetCallback(Callback cb) { m_action = std::move(cb); }

private:
    Callback m_action;
};

/// A timer whose callback takes one stored argument.
template <class T>
class TimerData<T> : public AbsTimerData {
public:
    using Callback = std::function<void(T)>;
    TimerData() = default;
    TimerData(Callback cb, T a1) : m_action(std::move(cb)), m_arg1(std::move(a1)) {}
    std::any Action() const override { return m_action; }
    void SetAction(std::any action) override { m_action = timerdata_detail::Take<Callback>(action); }
    void DoAction() override { m_action(m_arg1); }
    /// Stores the callback directly (no type test needed).
    void SetCallback(Callback cb) { m_action = std::move(cb); }
    const T& Arg1() const { return m_arg1; }
    void SetArg1(T v) { m_arg1 = std::move(v); }

private:
    Callback m_action;
    T m_arg1{};
};

/// A timer whose callback takes two stored arguments.
template <class T, class U>
class TimerData<T, U> : public AbsTimerData {
public:
    using Callback = std::function<void(T, U)>;
    TimerData() = default;
    TimerData(Callback cb, T a1, U a2)
        : m_action(std::move(cb)), m_arg1(std::move(a1)), m_arg2(std::move(a2)) {}
    std::any Action() const override { return m_action; }
    void SetAction(std::any action) override { m_action = timerdata_detail::Take<Callback>(action); }
    void DoAction() override { m_action(m_arg1, m_arg2); }
    /// Stores the callback directly (no type test needed).
    void SetCallback(Callback cb) { m_action = std::move(cb); }
    const T& Arg1() const { return m_arg1; }
    void SetArg1(T v) { m_arg1 = std::move(v); }
    const U& Arg2() const { return m_arg2; }
    void SetArg2(U v) { m_arg2 = std::move(v); }

private:
    Callback m_action;
    T m_arg1{};
    U m_arg2{};
};

/// A timer whose callback takes three stored arguments.
template <class T, class U, class W>
class TimerData<T, U, W> : public AbsTimerData {
public:
    using Callback = std::function<void(T, U, W)>;
    TimerData() = default;
    TimerData(Callback cb, T a1, U a2, W a3)
        : m_action(std::move(cb)), m_arg1(std::move(a1)), m_arg2(std::move(a2)), m_arg3(std::move(a3)) {}
    std::any Action() const override { return m_action; }
    void SetAction(std::any action) override { m_action = timerdata_detail::Take<Callback>(action); }
    void DoAction() override { m_action(m_arg1, m_arg2, m_arg3); }
    /// Stores the callback directly (no type test needed).
    void SetCallback(Callback cb) { m_action = std::move(cb); }
    const T& Arg1() const { return m_arg1; }
    void SetArg1(T v) { m_arg1 = std::move(v); }
    const U& Arg2() const { return m_arg2; }
    void SetArg2(U v) { m_arg2 = std::move(v); }
    const W& Arg3() const { return m_arg3; }
    void SetArg3(W v) { m_arg3 = std::move(v); }

private:
    Callback m_action;
    T m_arg1{};
    U m_arg2{};
    W m_arg3{};
};
