/*
 * A message hub that queues notifications and delivers them when Update runs, not when they are
 * posted. Register files receivers under a key, and the NotificationMessage overloads append to
 * _QueueMessage. Update swaps that queue into _batch, and Notifcation passes each entry to the
 * receivers of its key in registration order. Walk counts the deliveries in progress on a list,
 * which lets Remove drop a key while one of its receivers is running.
 */
#include "messaging/MPC.h"

#include <algorithm>

#include "platform/Log.h"

// Keeps a receiver list alive and countable while a delivery walks it.
class MPC::Walk {
public:
    Walk(MPC& hub, ReceiverList& list) : _hub(hub), _list(list) { ++_list.walkers; }
    // The last walk to leave frees the list, but only if Remove parked it in _orphans; a list
    // still registered is not found there and stays.
    ~Walk() {
        if (--_list.walkers != 0 || _hub._orphans.empty()) return;
        auto& o = _hub._orphans;
        o.erase(std::remove_if(o.begin(), o.end(), [&](const auto& p) { return p.get() == &_list; }),
                o.end());
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

private:
    MPC& _hub;
    ReceiverList& _list;
};

// The hub does not own this receiver. One that is a platform Object is skipped once destroyed; any
// other must stay alive while it is registered.
void MPC::Register(const std::string& key, IMessage& command) {
    Receiver r;
    r.target = &command;
    if (auto* o = dynamic_cast<platform::Object*>(&command)) {
        r.object = platform::RefBase(o);
        r.isObject = true;
    }
    Ins().Add(key, std::move(r));
}

void MPC::Register(const std::string& key, std::shared_ptr<IMessage> command) {
    if (!command) {
        // A null receiver would fail at every delivery; refuse it where the mistake is made.
        platform::Log::Error("MPC.Register: null receiver for " + key);
        return;
    }
    Receiver r;
    // The raw pointer is taken before command is moved into owned, which then keeps it valid.
    r.target = command.get();
    if (auto* o = dynamic_cast<platform::Object*>(command.get())) {
        r.object = platform::RefBase(o);
        r.isObject = true;
    }
    r.owned = std::move(command);
    Ins().Add(key, std::move(r));
}

void MPC::Register(const std::string& key, EventMessage::Notiification notiification) {
    // The explicit conversion selects the shared_ptr overload, so the hub owns the wrapper.
    Register(key, std::shared_ptr<IMessage>(std::make_shared<EventMessage>(std::move(notiification))));
}

void MPC::Register(EventMessage::Notiification notiification) {
    // The key is copied first because the next call moves notiification away.
    const std::string key = notiification.Method();
    Register(key, std::move(notiification));
}

void MPC::UnRegister(const std::string& key) { Ins().Remove(key); }

void MPC::UnRegister(const EventMessage::Notiification& notiification) { UnRegister(notiification.Method()); }

void MPC::Add(const std::string& key, Receiver r) {
    std::string text = "注册消息： ";
    text += key;
    platform::Log::Warning(text);
    auto& slot = _dicCommand[key];
    if (!slot) slot = std::make_unique<ReceiverList>();
    // Duplicates are not filtered: a receiver registered twice under a key is called twice.
    slot->items.push_back(std::move(r));
    ++slot->version;
}

// Drops all receivers of the key at once; an unknown key is ignored. The version stays the same,
// so a receiver may unregister its own key during delivery without causing a throw.
void MPC::Remove(const std::string& key) {
    auto it = _dicCommand.find(key);
    if (it == _dicCommand.end()) return;
    // The cached pointers may refer to the entry about to be erased, so they are cleared first.
    _lastKey = nullptr;
    _lastList = nullptr;
    // A delivery walking this list goes on over it as it was; it is freed when that walk ends.
    if (it->second->walkers > 0) _orphans.push_back(std::move(it->second));
    _dicCommand.erase(it);
}

void MPC::NotificationMessage(const std::string& key, std::any notification, SceneRef souerce) {
    Ins().Post(key, std::move(notification), std::optional<std::string>(std::in_place), nullptr, souerce);
}

void MPC::NotificationMessage(const std::string& key, std::any notification, std::optional<std::string> type,
                              SceneRef souerce) {
    Ins().Post(key, std::move(notification), std::move(type), nullptr, souerce);
}

void MPC::NotificationMessage(const std::string& key, std::any notification, std::optional<std::string> type,
                              Notification::MessageCallBrack call, SceneRef souerce) {
    Ins().Post(key, std::move(notification), std::move(type), std::move(call), souerce);
}

void MPC::Post(const std::string& key, std::any&& body, std::optional<std::string>&& type,
               Notification::MessageCallBrack&& call, SceneRef source) {
    // Posting from inside a receiver grows this queue, not the batch being delivered, so the
    // notification in hand stays valid.
    _QueueMessage.emplace_back(Notification::Posted{}, key, std::move(body), std::move(type), std::move(call),
                               source);
}

MPC::ReceiverList* MPC::Find(const std::string& name) {
    // Repeated notifications under one key skip the map lookup. A miss is not remembered, so a key
    // registered later is still found.
    if (_lastKey && *_lastKey == name) return _lastList;
    auto it = _dicCommand.find(name);
    if (it == _dicCommand.end()) return nullptr;
    _lastKey = &it->first;
    _lastList = it->second.get();
    return _lastList;
}

void MPC::Notifcation(Notification& noti) {
    ReceiverList* found = Find(noti.Name());
    if (!found) {
        std::string text = "不存在这个 通知消息:";
        text += noti.Name();
        platform::Log::Warning(text);
        return;
    }
    ReceiverList& list = *found;
    Walk walk(*this, list);
    const uint64_t version = list.version;
    const std::size_t n = list.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Receiver& r = list.items[i];
        // A destroyed component's memory may already be gone: its handle is the only safe test.
        if (r.isObject && !r.object) continue;
        r.target->HandleNotification(noti);
        // Checked right after each call, before items is read again, because registering under
        // this key may have moved its elements. The remaining receivers then miss this
        // notification.
        if (list.version != version)
            throw InvalidOperationError("Collection was modified; enumeration operation may not execute.");
    }
}

void MPC::Update() {
    // A receiver that calls Update itself would restart the pass under its own feet; the pass
    // already running delivers everything anyway.
    if (_inPass) return;
    // PassEnd clears the flag even when a receiver throws; otherwise every later Update would
    // return at once.
    _inPass = true;
    struct PassEnd {
        bool& flag;
        ~PassEnd() { flag = false; }
    } end{_inPass};
    for (;;) {
        // With A and B in the batch and A's receiver posting C, B is delivered next, then C in a
        // new batch of the same Update. After a throw, the next Update resumes at _batchNext.
        if (_batchNext >= _batch.size()) {
            _batch.clear();
            _batchNext = 0;
            if (_QueueMessage.empty()) return;
            _batch.swap(_QueueMessage);
        }
        // Counted as taken before delivery: a receiver that fails consumes its notification.
        Notifcation(_batch[_batchNext++]);
    }
}
