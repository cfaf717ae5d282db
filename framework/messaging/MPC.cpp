#include "messaging/MPC.h"

#include <algorithm>

#include "base/Log.h"

// Keeps count of the deliveries walking a list, and frees an unregistered list when the last of
// them ends.
class MPC::Walk {
public:
    Walk(MPC& hub, ReceiverList& list) : _hub(hub), _list(list) { ++_list.walkers; }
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

// -- registration ---------------------------------------------------------------------------------

MPC::Receiver MPC::MakeReceiver(IMessage& target, std::shared_ptr<IMessage> owned) {
    Receiver r;
    r.target = &target;
    r.owned = std::move(owned);
    if (auto* o = dynamic_cast<platform::Object*>(&target)) {
        r.object = platform::RefBase(o);
        r.isObject = true;
    }
    return r;
}

void MPC::Register(const std::string& key, IMessage& command) {
    Ins().Add(key, MakeReceiver(command, nullptr));
}

void MPC::Register(const std::string& key, std::shared_ptr<IMessage> command) {
    if (!command) {
        // A null receiver would fail at every delivery; refuse it where the mistake is made.
        platform::Log::Error("MPC.Register: null receiver for " + key);
        return;
    }
    IMessage& target = *command;
    Ins().Add(key, MakeReceiver(target, std::move(command)));
}

void MPC::Register(const std::string& key, EventMessage::Notiification notiification) {
    Register(key, std::shared_ptr<IMessage>(std::make_shared<EventMessage>(std::move(notiification))));
}

void MPC::Register(EventMessage::Notiification notiification) {
    const std::string key = notiification.Method();
    Register(key, std::move(notiification));
}

void MPC::UnRegister(const std::string& key) { Ins().Remove(key); }

void MPC::UnRegister(const EventMessage::Notiification& notiification) { UnRegister(notiification.Method()); }

void MPC::Add(const std::string& key, Receiver r) {
    platform::Log::Warning("注册消息： " + key);
    auto& list = _dicCommand[key];
    if (!list) list = std::make_unique<ReceiverList>();
    list->items.push_back(std::move(r));
    ++list->version;
}

void MPC::Remove(const std::string& key) {
    auto it = _dicCommand.find(key);
    if (it == _dicCommand.end()) return;
    if (it->second->walkers > 0) _orphans.push_back(std::move(it->second));
    _dicCommand.erase(it);
}

// -- posting ----------------------------------------------------------------------------------------

void MPC::Post(const std::string& key, std::any&& body, std::optional<std::string>&& type,
               Notification::MessageCallBrack&& call, SceneRef source) {
    Ins()._QueueMessage.emplace(key, std::move(body), std::move(type), std::move(call), source);
}

void MPC::NotificationMessage(const std::string& key, std::any notification, SceneRef souerce) {
    Post(key, std::move(notification), std::string(), nullptr, souerce);
}

void MPC::NotificationMessage(const std::string& key, std::any notification, std::optional<std::string> type,
                              SceneRef souerce) {
    Post(key, std::move(notification), std::move(type), nullptr, souerce);
}

void MPC::NotificationMessage(const std::string& key, std::any notification, std::optional<std::string> type,
                              Notification::MessageCallBrack call, SceneRef souerce) {
    Post(key, std::move(notification), std::move(type), std::move(call), souerce);
}

// -- delivery ---------------------------------------------------------------------------------------

void MPC::Notifcation(Notification& noti) {
    auto it = _dicCommand.find(noti.Name());
    if (it == _dicCommand.end()) {
        platform::Log::Warning("不存在这个 通知消息:" + noti.Name());
        return;
    }
    ReceiverList& list = *it->second;
    Walk walk(*this, list);
    const uint64_t version = list.version;
    const std::size_t n = list.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        // By index: a registration during the call may move the items, and then ends the walk
        // before they are read again.
        const Receiver& r = list.items[i];
        // A destroyed component's memory may already be gone: its handle is the only safe test.
        if (r.isObject && !r.object) continue;
        r.target->HandleNotification(noti);
        if (list.version != version)
            throw InvalidOperationError("Collection was modified; enumeration operation may not execute.");
    }
}

void MPC::Update() {
    if (_inPass) return;
    _inPass = true;
    struct PassEnd {
        bool& inPass;
        ~PassEnd() { inPass = false; }
    } end{_inPass};
    // Tested before each delivery: posts made by receivers join this pass, behind the others.
    while (!_QueueMessage.empty()) {
        // Taken out before delivery, so that a receiver that fails consumes its notification.
        Notification noti = std::move(_QueueMessage.front());
        _QueueMessage.pop();
        Notifcation(noti);
    }
}
