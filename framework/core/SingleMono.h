#pragma once
// SingleMono<T>: one behaviour component for the whole application, created by the first Ins on
// a scene object of its own named "[" + the dotted type name + "]" ("[Replay.ReplayManager]").
#include "base/Log.h"
#include "base/StaticReset.h"
#include "base/TypeName.h"
#include "scene/Engine.h"

template <class T>
class SingleMono : public platform::Behaviour {
public:
    /// The one instance; a new one (with its own scene object, and Init run once) when there is
    /// none or the last one was destroyed.
    static T& Ins() {
        if (!_instance) {
            static platform::ResetHook hook([] {
                _instance = nullptr;
                _creating = nullptr;
            });
            if (_creating) {
                // Read from the new component's own creation callbacks: hand out the component
                // being built instead of building another one, forever.
                platform::Log::Error("SingleMono<" + platform::DottedTypeName(typeid(T)) +
                                     ">.Ins was read while its instance was being created");
                return *_creating->GetComponent<T>();
            }
            platform::SceneObject* go =
                platform::SceneObject::Create("[" + platform::DottedTypeName(typeid(T)) + "]");
            // The component's creation callbacks run here, while _instance is still empty.
            _creating = go;
            T* c = go->AddComponent<T>();
            _creating = nullptr;
            _instance = platform::Ref(c);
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
    static inline platform::SceneObject* _creating = nullptr;
};
