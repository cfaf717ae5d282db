#pragma once
// A callable field with several handlers, called in the order they were added.
//
// The handler list is copy-on-write: Add, Remove and Clear build a new list and swap it in under a
// small lock, and Invoke walks the list it found when it started. So a handler may add or remove
// handlers (itself included) while the event is being raised, and handlers may be added or removed
// from another thread: an Invoke already running still calls every handler that was present when it
// began, and the next Invoke sees the change.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    /// Adds `handler` after the others; returns its id (never 0) for Remove. An empty handler is
    /// ignored and gets id 0.
    int Add(Handler handler) {
        if (!handler) return 0;
        std::lock_guard<std::mutex> lock(_mutex);
        auto next = std::make_shared<List>();
        if (_list) *next = *_list;
        const int id = ++_lastId;
        next->push_back(Entry{id, std::make_shared<const Handler>(std::move(handler))});
        Publish(std::move(next));
        return id;
    }

    /// Removes the handler with that id; false when no handler has it.
    bool Remove(int id) {
        if (id == 0) return false;
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_list) return false;
        auto next = std::make_shared<List>();
        next->reserve(_list->size());
        for (const Entry& e : *_list)
            if (e.id != id) next->push_back(e);
        if (next->size() == _list->size()) return false;
        Publish(next->empty() ? nullptr : std::move(next));
        return true;
    }

    /// Removes every handler.
    void Clear() {
        std::lock_guard<std::mutex> lock(_mutex);
        Publish(nullptr);
    }

    /// True when at least one handler is present (a cheap test, no lock).
    bool HasHandlers() const noexcept { return _any.load(std::memory_order_acquire); }
    /// Number of handlers present.
    std::size_t Count() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _list ? _list->size() : 0;
    }

    /// Calls each handler present when the call starts, in the order added, with `args`. A handler
    /// that throws ends the call; the exception reaches the caller.
    template <class... A>
    void Invoke(A&&... args) const {
        if (!HasHandlers()) return;
        std::shared_ptr<const List> list;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            list = _list;
        }
        if (!list) return;
        // Each entry holds its own handler, so one removed mid-call stays alive until we are done.
        for (const Entry& e : *list) (*e.fn)(args...);
    }

private:
    struct Entry {
        int id;
        std::shared_ptr<const Handler> fn;
    };
    using List = std::vector<Entry>;

    void Publish(std::shared_ptr<const List> next) {
        _list = std::move(next);
        _any.store(_list != nullptr, std::memory_order_release);
    }

    mutable std::mutex _mutex;
    std::shared_ptr<const List> _list;
    std::atomic<bool> _any{false};
    int _lastId = 0;
};

}  // namespace platform
