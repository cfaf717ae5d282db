#pragma once
// The record the message hub queues, and what a receiver sees of it.
#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "scene/Object.h"
#include "scene/SceneObject.h"

/// What a receiver sees of a notification. The same object reaches every receiver of one
/// delivery, so a change one receiver makes to Body, Type or Source is seen by those after it.
class INotification {
public:
    virtual ~INotification() = default;
    /// The message name, the key of delivery ("" stands for a missing name).
    virtual const std::string& Name() const = 0;
    /// The payload; empty for none.
    virtual const std::any& Body() const = 0;
    virtual void SetBody(std::any body) = 0;
    /// The sender's free sub-type text; nullopt is a missing type, distinct from "".
    virtual const std::optional<std::string>& Type() const = 0;
    virtual void SetType(std::optional<std::string> type) = 0;
    /// The sender's scene object; may read null.
    virtual platform::Ref<platform::SceneObject> Source() const = 0;
    virtual void SetSource(platform::Ref<platform::SceneObject> source) = 0;
    /// Calls the sender's reply callable with `content` when there is one; otherwise does nothing.
    virtual void CallBrackEvent(std::any content) = 0;
    /// "Notification Name: <name>\nBody:<body or null>\nType:<type or null>".
    virtual std::string ToString() const = 0;
};

/// The notification record the hub queues.
class Notification : public INotification {
public:
    /// Reply channel from a receiver back to the sender.
    using MessageCallBrack = std::function<void(std::any obj)>;

    /// Every member not given is null.
    explicit Notification(std::string name, std::any body = {},
                          std::optional<std::string> type = std::nullopt,
                          MessageCallBrack callBrack = nullptr,
                          platform::Ref<platform::SceneObject> soure = nullptr)
        : _callBrack(std::move(callBrack)),
          _name(std::move(name)),
          _own{std::move(body), soure},
          _type(std::move(type)) {}

    /// A copy holds its own members, also when `o` is the hub's delivery view.
    Notification(const Notification& o)
        : INotification(o), _callBrack(o._callBrack), _name(o.Name()), _own(*o._at), _type(o._type) {}
    /// Takes the members of `o`; a name the hub shares among its notifications is copied instead.
    Notification(Notification&& o)
        : INotification(std::move(o)),
          _callBrack(std::move(o._callBrack)),
          _name(o.TakeName()),
          _own(std::move(*o._at)),
          _type(std::move(o._type)) {}
    Notification& operator=(const Notification& o) {
        if (this != &o) *this = Notification(o);
        return *this;
    }
    /// Assigning to the hub's view changes only the notification being delivered.
    Notification& operator=(Notification&& o) {
        if (this == &o) return *this;
        _callBrack = std::move(o._callBrack);
        _name = o.TakeName();
        _nameAt = &_name;
        // The view's body and source are those of the queued notification it reads.
        *_at = std::move(*o._at);
        _type = std::move(o._type);
        Changed();
        return *this;
    }
    ~Notification() override = default;

    /// The reply callable supplied by the sender; may be empty.
    const MessageCallBrack& CallBrack() const { return _callBrack; }

    const std::string& Name() const override { return *_nameAt; }
    const std::any& Body() const override { return _at->body; }
    void SetBody(std::any body) override {
        _at->body = std::move(body);
        Changed();
    }
    const std::optional<std::string>& Type() const override { return _type; }
    void SetType(std::optional<std::string> type) override {
        _type = std::move(type);
        Changed();
    }
    platform::Ref<platform::SceneObject> Source() const override { return _at->source; }
    void SetSource(platform::Ref<platform::SceneObject> source) override {
        _at->source = source;
        Changed();
    }
    void CallBrackEvent(std::any content) override;
    std::string ToString() const override;

    /// The text form of a body: "null" for none, strings as they are, "True"/"False", numbers in
    /// their shortest decimal form, a scene object handle as "name (SceneObject)" ("null" once destroyed),
    /// and for any other type its dotted type name (the object root's default text form).
    static std::string BodyText(const std::any& body);

private:
    friend class MPC;
    // Body and source, which the hub keeps in its queue for each notification.
    struct Slot {
        std::any body;
        platform::Ref<platform::SceneObject> source;
    };
    // The hub delivers its queue through one reused notification that reads the name, body and
    // source where the hub keeps them (no copy of them per delivery).
    struct View {};
    explicit Notification(View) : _type(std::in_place) {}
    std::string TakeName() {
        if (_nameAt == &_name) return std::move(_name);
        return *_nameAt;
    }

    MessageCallBrack _callBrack;
    std::string _name;
    Slot _own;
    std::optional<std::string> _type;
    const std::string* _nameAt = &_name;  // _name, or the hub's copy of the name
    Slot* _at = &_own;                    // _own, or (the hub's view) the queued notification it reads
    // The hub's view: a word of the hub's where a change of body, type or source is marked, so that
    // the hub puts the view and the slot right before the next notification.
    static constexpr uint64_t kChanged = uint64_t(1) << 62;
    uint64_t* _mark = nullptr;
    // The hub's view: the last queued notification the hub hands on without looking at its tables
    // again. A change brings it down to the one being delivered.
    const Slot* _last = nullptr;
    void Changed() {
        if (_mark) *_mark |= kChanged, _last = _at;
    }
};
