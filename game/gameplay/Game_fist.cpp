#include "gameplay/Game_fist.h"

#include "base/StaticReset.h"

struct Game_fistReset {
    // The counter belongs to the application: only a fresh application (tests) starts it again.
    static void Reset() { Game_fist::Index = 0; }
};

namespace {
platform::ResetHook g_reset([] { Game_fistReset::Reset(); });
}

void Game_fist::Awake() {
    _id = ++Index;
    Target = platform::Ref(&gameObject());
}

void Game_fist::Fields(platform::FieldVisitor& v) {
    platform::Behaviour::Fields(v);
    v("Target", Target);
}
