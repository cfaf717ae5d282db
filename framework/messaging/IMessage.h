#pragma once
// Receivers of the message hub.
#include <any>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "messaging/Notification.h"

/// A receiver of notifications.
class IMessage {
public:
    virtual ~IMessage() = default;
    /// Called once per delivery of a notification under a name this receiver is registered for.
    virtual void HandleNotification(INotification& notification) = 0;
};

/// Adapter that turns a callable into a receiver.
class EventMessage : public IMessage {
public:
    /// A callable taking a notification, carrying the simple name of the method it stands for
    /// (the hub registers a bare callable under that name).
    class Notiification {
    public:
        /// An empty callable: the adapter holding it does nothing.
        Notiification() = default;
        /// An empty callable, written as null.
        Notiification(std::nullptr_t) {}
        /// Wraps `fn`, which stands for the method named `method` ("HandleNotification").
        Notiification(std::string method, std::function<void(INotification& notfication)> fn)
            : _method(std::move(method)), _fn(std::move(fn)) {}
        /// Wraps a callable with no method name ("").
        template <class F>
        requires(std::is_invocable_v<F&, INotification&> && !std::is_same_v<std::decay_t<F>, Notiification>)
            Notiification(F fn)
            : _fn(std::move(fn)) {}

        /// Calls the wrapped callable; it must be set.
        void operator()(INotification& notfication) const { _fn(notfication); }
        /// True when a callable is set.
        explicit operator bool() const { return bool(_fn); }
        /// The simple name of the wrapped method, without its class.
        const std::string& Method() const { return _method; }

    private:
        std::string _method;
        std::function<void(INotification&)> _fn;
    };

    /// The wrapped callable; may be empty.
    Notiification _notiification;

    /// Wraps `notiification`, which may be empty.
    explicit EventMessage(Notiification notiification) : _notiification(std::move(notiification)) {}

    /// Calls the wrapped callable when it is set; otherwise does nothing.
    void HandleNotification(INotification& notification) override {
        if (_notiification) _notiification(notification);
    }
};

/// A mediator contract; declared for the framework's users, implemented by none of its classes.
class IMediator {
public:
    virtual ~IMediator() = default;
    /// The mediator's name.
    virtual std::string MediatorName() const = 0;
    /// The view the mediator looks after.
    virtual std::any ViewComponent() const = 0;
    /// Replaces the view the mediator looks after.
    virtual void SetViewComponent(std::any view) = 0;
    /// Called with each notification the mediator receives.
    virtual void HandleNotification(INotification& notification) = 0;
    /// Called when the mediator is registered.
    virtual void OnRegister() = 0;
    /// Called when the mediator is removed.
    virtual void OnRemove() = 0;
};
