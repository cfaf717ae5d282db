#pragma once
// Single<T>: one plain instance for the whole application, created by the first Ins.
#include <memory>

#include "base/StaticReset.h"

template <class T>
class Single {
public:
    /// The one instance; created (and Init run once on it) by the first read.
    static T& Ins() {
        if (!_instance) {
            static platform::ResetHook hook([] { _instance.reset(); });
            _instance.reset(new T());
            // Stored before Init runs, so an Init that reads Ins gets this same instance.
            static_cast<Single<T>*>(_instance.get())->Init();
        }
        return *_instance;
    }

    /// True once Ins has created the instance (and until a static reset).
    static bool Exists() { return _instance != nullptr; }

    virtual ~Single() = default;

protected:
    Single() = default;
    /// Called once on the instance right after it was stored; empty here.
    virtual void Init() {}

private:
    static inline std::unique_ptr<T> _instance;
};
