#pragma once
#include "prefs/Prefs.h"
#include "scene/Engine.h"

namespace testsupport {

/// A fresh application: every static state reset and an empty preferences store in memory.
inline void FreshApplication() {
    platform::Engine::Reset();
    platform::Prefs::OpenInMemory();
}

}  // namespace testsupport
