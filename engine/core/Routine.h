#pragma once

#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace qelt {

class RoutineTask;

// ---- What a routine can wait for ----------------------------------------------------------

struct NextFrame {};
// co_await nextFrame(): resume in the next frame, after update (the usual "yield null").
constexpr NextFrame nextFrame() noexcept {
    return {};
}

// Game-time wait (scaled by Time::timeScale); resumes in the first frame whose time has reached
// the start time plus seconds, never in the frame it started in.
struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
};

// Real-time wait (unaffected by the time scale).
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    double seconds;
};

// Resumes at the end of the current frame, after lateUpdate.
struct WaitForEndOfFrame {};

// Resumes after the next fixed step's fixedUpdate calls.
struct WaitForFixedUpdate {};

// Anything with `bool isDone() const` can be awaited: it is polled once per frame after update.
// An object that is already done does not suspend the routine at all.
template <class T>
concept Pollable = requires(const T& t) {
    { t.isDone() } -> std::convertible_to<bool>;
};

// A pointer-like (raw pointer, shared_ptr, unique_ptr) to a pollable is awaited as its pointee.
template <class T>
concept PollablePointer = !Pollable<T> && requires(const T& p) {
    {*p};
    requires Pollable<std::remove_cvref_t<decltype(*p)>>;
};

class WaitUntil {
public:
    explicit WaitUntil(std::function<bool()> predicate) : predicate_(std::move(predicate)) {}
    bool isDone() const { return predicate_(); }

private:
    std::function<bool()> predicate_;
};

class WaitWhile {
public:
    explicit WaitWhile(std::function<bool()> predicate) : predicate_(std::move(predicate)) {}
    bool isDone() const { return !predicate_(); }

private:
    std::function<bool()> predicate_;
};

namespace detail {

enum class WaitKind : std::uint8_t { None, NextFrame, GameTime, RealTime, EndOfFrame, FixedUpdate, Poll };

struct WaitRequest {
    WaitKind kind = WaitKind::None;
    std::int64_t nanos = 0;
    const void* object = nullptr;
    bool (*poll)(const void*) = nullptr;
};

std::int64_t secondsToNanos(double seconds) noexcept;

}  // namespace detail

// ---- The routine type -----------------------------------------------------------------------

// A resumable routine: a C++20 coroutine returning Routine. It does nothing until started with
// Behaviour::startCoroutine (or co_awaited from another routine, which runs it as a nested
// routine and resumes when it finishes; an exception escaping the nested routine is rethrown
// at the co_await). A routine that is never started is simply discarded.
//
// Lambda coroutines must not capture: the lambda object is gone once the routine suspends.
// Pass what the routine needs as parameters (taken by value) or use a member function.
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle handle) noexcept : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    bool valid() const noexcept { return static_cast<bool>(handle_); }
    // Hands the coroutine frame over to its new owner (the scheduler).
    Handle release() noexcept { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

namespace detail {

// Implemented by the scheduler: records what the innermost routine of `task` waits for.
void suspendTask(RoutineTask* task, const WaitRequest& request);
// Implemented by the scheduler: runs `child` as the new innermost routine of `task`.
void pushChildRoutine(RoutineTask* task, Routine::Handle child);

struct WaitAwaiter {
    WaitRequest request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> handle) const;
    void await_resume() const noexcept {}
};

template <class P>
struct PollAwaiter {
    const P* object;
    static bool poll(const void* o) { return static_cast<const P*>(o)->isDone(); }
    bool await_ready() const { return static_cast<bool>(object->isDone()); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> handle) const;
    void await_resume() const noexcept {}
};

struct NestedAwaiter {
    Routine child;
    Routine::Handle parent{};
    bool await_ready() const noexcept { return !child.valid(); }
    void await_suspend(Routine::Handle handle);
    void await_resume();
};

}  // namespace detail

struct Routine::promise_type {
    RoutineTask* task = nullptr;
    std::exception_ptr exception;       // escaped from this routine
    std::exception_ptr childException;  // escaped from the nested routine this one awaited

    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_always final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    detail::WaitAwaiter await_transform(NextFrame) const noexcept { return {{detail::WaitKind::NextFrame}}; }
    detail::WaitAwaiter await_transform(std::nullptr_t) const noexcept {
        return {{detail::WaitKind::NextFrame}};
    }
    detail::WaitAwaiter await_transform(WaitForSeconds w) const noexcept {
        return {{detail::WaitKind::GameTime, detail::secondsToNanos(w.seconds)}};
    }
    detail::WaitAwaiter await_transform(WaitForSecondsRealtime w) const noexcept {
        return {{detail::WaitKind::RealTime, detail::secondsToNanos(w.seconds)}};
    }
    detail::WaitAwaiter await_transform(WaitForEndOfFrame) const noexcept {
        return {{detail::WaitKind::EndOfFrame}};
    }
    detail::WaitAwaiter await_transform(WaitForFixedUpdate) const noexcept {
        return {{detail::WaitKind::FixedUpdate}};
    }
    detail::NestedAwaiter await_transform(Routine&& child) const noexcept { return {std::move(child)}; }

    template <class P>
    requires Pollable<std::remove_cvref_t<P>> detail::PollAwaiter<std::remove_cvref_t<P>> await_transform(
        P&& pollable)
    const noexcept { return {&pollable}; }
    template <class P>
    requires PollablePointer<std::remove_cvref_t<P>>
    auto await_transform(P&& pointer) const noexcept {
        using Pointee = std::remove_cvref_t<decltype(*pointer)>;
        return detail::PollAwaiter<Pointee>{&*pointer};
    }

    // co_yield takes the same things as co_await (co_yield nullptr waits for the next frame).
    template <class A>
    auto yield_value(A&& awaitable) {
        return await_transform(std::forward<A>(awaitable));
    }
};

namespace detail {

inline void WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> handle) const {
    suspendTask(handle.promise().task, request);
}

template <class P>
void PollAwaiter<P>::await_suspend(std::coroutine_handle<Routine::promise_type> handle) const {
    suspendTask(handle.promise().task, WaitRequest{WaitKind::Poll, 0, object, &PollAwaiter::poll});
}

inline void NestedAwaiter::await_suspend(Routine::Handle handle) {
    parent = handle;
    pushChildRoutine(handle.promise().task, child.release());
}

inline void NestedAwaiter::await_resume() {
    if (parent && parent.promise().childException) {
        std::rethrow_exception(std::exchange(parent.promise().childException, nullptr));
    }
}

}  // namespace detail

// The handle of a started routine, for stopping it or waiting for it (it is Pollable).
class Coroutine {
public:
    Coroutine() = default;
    // True once the routine has finished, failed or been stopped (and for an empty handle).
    bool isDone() const;
    bool empty() const { return task_.expired() && !started_; }

private:
    friend class RoutineScheduler;
    explicit Coroutine(std::weak_ptr<RoutineTask> task) : task_(std::move(task)), started_(true) {}
    std::weak_ptr<RoutineTask> task_;
    bool started_ = false;
};

}  // namespace qelt
