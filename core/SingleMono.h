#pragma once
// SingleMono<T>: one behaviour component for the whole application, created by the first Ins on
// a scene object of its own named "[" + the dotted type name + "]" ("[Replay.ReplayManager]").
#include "platform/Engine.h"
#include "platform/StaticReset.h"
#include "platform/TypeName.h"

template <class T>
class SingleMono : public platform::Behaviour {
public:
    /// The one instance; a new one (with its own scene object, and Init run once) when there is
    /// none or the last one was destroyed.
    static T& Ins() {
        if (!_instance) {
            static platform::ResetHook hook([] { _instance = nullptr; });
            platform::SceneObject* go =
                platform::SceneObject::Create("[" + platform::DottedTypeName(typeid(T)) + "]");
            // The component's creation callbacks run here, while _instance is still empty.
            T* c = go->AddComponent<T>();
            _instance = c;
            static_cast<SingleMono<T>*>(c)->Init();
        }
        return *_instance.Get();
    }

    /// True while an instance exists (without creating one).
    static bool Exists() { return bool(_instance); }

protected:
    /// Called once on each new instance right after it was stored; empty here.
    virtual void Init() {}

private:
    static inline platform::Ref<T> _instance;
};
