#pragma once
// The message hub: receivers register under a name, senders post notifications under a name, and
// the hub delivers its queue once per frame to the receivers of each name in registration order.
//
// Posting never delivers at once. A notification posted by a receiver during a pass is delivered
// in that same pass, after everything queued before it. Names are case-sensitive; a type argument
// stands for its dotted full name ("UI_Game", "Replay.ReplayManager").
//
// Changes during a delivery: a registration under the name being delivered ends that walk with an
// InvalidOperationError (the registration stands); unregistering that name lets the walk finish
// over the receivers it started with, and only later notifications find the name absent.
//
// Receiver lifetime: the hub holds a receiver registered by reference without owning it. When
// that receiver is an engine object (a component), the hub keeps its handle and passes it by once
// it has been destroyed (its registration stays until its name is unregistered); any other
// receiver registered by reference must outlive its registration. Receivers handed over as
// shared_ptr, and the adapters made for callables, are kept alive by the hub.
#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/TypeName.h"
#include "core/SingleMono.h"
#include "messaging/IMessage.h"
#include "messaging/Notification.h"

/// Thrown when a receiver list changes while it is being walked (a receiver registered under the
/// name being delivered). The walk ends; the error leaves the hub's frame callback and is logged.
class InvalidOperationError : public std::logic_error {
public:
    explicit InvalidOperationError(const std::string& what) : std::logic_error(what) {}
};

class MPC : public SingleMono<MPC> {
public:
    using SceneRef = platform::Ref<platform::SceneObject>;

    /// The message name of a type argument: its dotted full name.
    template <class T>
    static const std::string& MessageName() {
        static const std::string name = platform::DottedTypeName(typeid(T));
        return name;
    }

    // -- registration (each logs "注册消息： " + key as a warning, also for a known key) ------------

    /// Adds `command` as the last receiver of `key`, not owned (see receiver lifetime above). A
    /// receiver registered twice receives each notification twice.
    static void Register(const std::string& key, IMessage& command);
    /// Adds `command` as the last receiver of `key`; the hub keeps it alive while registered. A
    /// null `command` is refused with an error log.
    static void Register(const std::string& key, std::shared_ptr<IMessage> command);
    /// Registers `command` under the full name of T.
    template <class T>
    static void Register(IMessage& command) {
        Register(MessageName<T>(), command);
    }
    /// Registers the shared `command` under the full name of T.
    template <class T>
    static void Register(std::shared_ptr<IMessage> command) {
        Register(MessageName<T>(), std::move(command));
    }
    /// Wraps the callable in a new EventMessage and registers that under `key`.
    static void Register(const std::string& key, EventMessage::Notiification notiification);
    /// Wraps the callable in a new EventMessage and registers it under the name of its method.
    static void Register(EventMessage::Notiification notiification);

    /// Removes the entry of `key` with all its receivers; an absent key is ignored.
    static void UnRegister(const std::string& key);
    /// Unregisters the full name of T.
    template <class T>
    static void UnRegister() {
        UnRegister(MessageName<T>());
    }
    /// Unregisters the name of the callable's method: every receiver under it, not only this one.
    static void UnRegister(const EventMessage::Notiification& notiification);

    // -- posting (queued; delivered by the hub's next frame callback) ------------------------------

    /// Posts name `key`, body `notification`, type "", no reply, source `souerce`.
    static void NotificationMessage(const std::string& key, std::any notification, SceneRef souerce);
    /// Posts with sub-type `type`.
    static void NotificationMessage(const std::string& key, std::any notification,
                                    std::optional<std::string> type, SceneRef souerce);
    /// Posts with sub-type `type` and the reply callable `call`.
    static void NotificationMessage(const std::string& key, std::any notification,
                                    std::optional<std::string> type, Notification::MessageCallBrack call,
                                    SceneRef souerce);

    /// Posts under the full name of T, type "", no reply.
    template <class T>
    static void SendMessage(std::any notification, SceneRef source) {
        NotificationMessage(MessageName<T>(), std::move(notification), source);
    }
    /// Posts under the full name of T with sub-type `type`, no reply.
    template <class T>
    static void SendMessage(std::any notification, std::optional<std::string> type, SceneRef source) {
        NotificationMessage(MessageName<T>(), std::move(notification), std::move(type), source);
    }
    /// Posts under the full name of T, type "", with the reply callable `call`.
    template <class T>
    static void SendMessage(std::any notification, Notification::MessageCallBrack call, SceneRef source) {
        NotificationMessage(MessageName<T>(), std::move(notification), std::string(), std::move(call),
                            source);
    }
    /// Posts under the full name of T with sub-type and reply callable.
    template <class T>
    static void SendMessage(std::any notification, std::optional<std::string> type,
                            Notification::MessageCallBrack call, SceneRef source) {
        NotificationMessage(MessageName<T>(), std::move(notification), std::move(type), std::move(call),
                            source);
    }

    // -- delivery --------------------------------------------------------------------------------

    /// Delivers `noti` now to the receivers of its name, first registered first; warns
    /// "不存在这个 通知消息:" + name when the name has none. Throws InvalidOperationError when a
    /// receiver registers under the name being delivered (the receivers after it miss `noti`).
    void Notifcation(Notification& noti);

    /// Drains the queue, oldest first, until it is empty. When a receiver fails, the error leaves
    /// this callback and the notifications still queued wait for the next frame. Called again from
    /// a receiver it does nothing: the pass under way delivers everything anyway.
    void Update() override;

    /// Notifications posted and not yet delivered (the one being delivered is no longer queued).
    std::size_t QueuedCount() const { return _QueueMessage.size(); }

private:
    struct Receiver {
        IMessage* target = nullptr;
        std::shared_ptr<IMessage> owned;  // set for shared receivers and callable adapters
        platform::RefBase object;         // the receiver's handle when it is an engine object
        bool isObject = false;
    };
    struct ReceiverList {
        std::vector<Receiver> items;
        uint64_t version = 0;  // bumped by every registration; a walk that sees it move ends
        int walkers = 0;       // deliveries walking this list now
    };
    class Walk;

    static Receiver MakeReceiver(IMessage& target, std::shared_ptr<IMessage> owned);
    static void Post(const std::string& key, std::any&& body, std::optional<std::string>&& type,
                     Notification::MessageCallBrack&& call, SceneRef source);
    void Add(const std::string& key, Receiver r);
    void Remove(const std::string& key);

    // Posted notifications, oldest first.
    std::queue<Notification> _QueueMessage;
    // Receivers by name. A list is held by pointer so that a walk over it survives its name being
    // unregistered; such a list moves to _orphans and is freed when its last walk ends.
    std::unordered_map<std::string, std::unique_ptr<ReceiverList>> _dicCommand;
    std::vector<std::unique_ptr<ReceiverList>> _orphans;
    // A pass is under way: a receiver calling Update would otherwise deliver out of order.
    bool _inPass = false;
};

/// The posting operations as extensions on any object; the object is not used.
class MPCExtents {
public:
    using SceneRef = platform::Ref<platform::SceneObject>;

    /// MPC::NotificationMessage(key, notification, souerce).
    template <class O>
    static void NotificationMessage(const O&, const std::string& key, std::any notification,
                                    SceneRef souerce) {
        MPC::NotificationMessage(key, std::move(notification), souerce);
    }
    /// MPC::NotificationMessage(key, notification, type, souerce).
    template <class O>
    static void NotificationMessage(const O&, const std::string& key, std::any notification,
                                    std::optional<std::string> type, SceneRef souerce) {
        MPC::NotificationMessage(key, std::move(notification), std::move(type), souerce);
    }
    /// MPC::NotificationMessage(key, notification, type, call, souerce).
    template <class O>
    static void NotificationMessage(const O&, const std::string& key, std::any notification,
                                    std::optional<std::string> type, Notification::MessageCallBrack call,
                                    SceneRef souerce) {
        MPC::NotificationMessage(key, std::move(notification), std::move(type), std::move(call), souerce);
    }

    /// MPC::SendMessage<T>(notification, source).
    template <class T, class O>
    static void SendMessage(const O&, std::any notification, SceneRef source) {
        MPC::SendMessage<T>(std::move(notification), source);
    }
    /// MPC::SendMessage<T>(notification, type, source).
    template <class T, class O>
    static void SendMessage(const O&, std::any notification, std::optional<std::string> type,
                            SceneRef source) {
        MPC::SendMessage<T>(std::move(notification), std::move(type), source);
    }
    /// MPC::SendMessage<T>(notification, call, source).
    template <class T, class O>
    static void SendMessage(const O&, std::any notification, Notification::MessageCallBrack call,
                            SceneRef source) {
        MPC::SendMessage<T>(std::move(notification), std::move(call), source);
    }
    /// MPC::SendMessage<T>(notification, type, call, source).
    template <class T, class O>
    static void SendMessage(const O&, std::any notification, std::optional<std::string> type,
                            Notification::MessageCallBrack call, SceneRef source) {
        MPC::SendMessage<T>(std::move(notification), std::move(type), std::move(call), source);
    }
};

/// A behaviour component that declares no members.
class NotiConst : public platform::Behaviour {};
