#pragma once
// The record the message hub queues, and what a receiver sees of it.
#include <any>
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
    /// Replaces the payload for the receivers after this one.
    virtual void SetBody(std::any body) = 0;
    /// The sender's free sub-type text; nullopt is a missing type, distinct from "".
    virtual const std::optional<std::string>& Type() const = 0;
    /// Replaces the sub-type for the receivers after this one.
    virtual void SetType(std::optional<std::string> type) = 0;
    /// The sender's scene object; may read null.
    virtual platform::Ref<platform::SceneObject> Source() const = 0;
    /// Replaces the sender's scene object for the receivers after this one.
    virtual void SetSource(platform::Ref<platform::SceneObject> source) = 0;
    /// Calls the sender's reply callable with `content` when there is one; otherwise does nothing.
    virtual void CallBrackEvent(std::any content) = 0;
    /// "Notification Name: <name>\nBody:<body or null>\nType:<type or null>".
    virtual std::string ToString() const = 0;
};

/// The notification record the hub queues. A plain value: a copy holds its own members.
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
          _source(soure),
          _name(std::move(name)),
          _body(std::move(body)),
          _type(std::move(type)) {}

    /// The reply callable supplied by the sender; may be empty.
    const MessageCallBrack& CallBrack() const { return _callBrack; }

    const std::string& Name() const override { return _name; }
    const std::any& Body() const override { return _body; }
    void SetBody(std::any body) override { _body = std::move(body); }
    const std::optional<std::string>& Type() const override { return _type; }
    void SetType(std::optional<std::string> type) override { _type = std::move(type); }
    platform::Ref<platform::SceneObject> Source() const override { return _source; }
    void SetSource(platform::Ref<platform::SceneObject> source) override { _source = source; }
    void CallBrackEvent(std::any content) override;
    std::string ToString() const override;

    /// The text form of a body: "null" for none, strings as they are, "True"/"False", numbers in
    /// their shortest decimal form, a scene object handle as "name (SceneObject)" ("null" once
    /// destroyed), and for any other type its dotted type name (the object root's default text form).
    static std::string BodyText(const std::any& body);

private:
    MessageCallBrack _callBrack;
    platform::Ref<platform::SceneObject> _source;
    std::string _name;
    std::any _body;
    std::optional<std::string> _type;
};
