#pragma once
// SingleMonoObj<T>: a behaviour placed in a scene by the designer; it registers itself when the
// engine creates it (Awake), and Ins never creates one. A later instance replaces the first.
#include "base/Log.h"
#include "base/StaticReset.h"
#include "base/TypeName.h"
#include "scene/Engine.h"

template <class T>
class SingleMonoObj : public platform::Behaviour {
public:
    /// The registered instance, unchanged: empty before the first registers, and reading null
    /// once the registered one was destroyed (until another registers).
    static platform::Ref<T> Ins() { return _instance; }

    /// Registers this component and runs Init. A subclass that overrides Awake calls this first.
    void Awake() override {
        static platform::ResetHook hook([] { _instance = nullptr; });
        T* self = dynamic_cast<T*>(this);
        if (!self) {
            platform::Log::Error("SingleMonoObj<" + platform::DottedTypeName(typeid(T)) +
                                 ">: the component " + Type().name + " is not of that class");
            return;
        }
        _instance = platform::Ref(self);
        Init();
    }

protected:
    /// Called once on each instance right after it registered; empty here.
    virtual void Init() {}

private:
    static inline platform::Ref<T> _instance;
};
