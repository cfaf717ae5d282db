/*
 * Measures the offset once in Start and applies it again at each fixed step: a camera at z -10
 * with its target at 0 moves to -5 when the target reaches 5.
 */
#include "gameplay/FollowCamera.h"

#include "gameplay/GameplaySlots.h"

using namespace platform;

void FollowCamera::Start() { InitOffset(); }

void FollowCamera::InitOffset() {
    Transform* t = target.TryGet();
    if (!t) {
        GameplaySlots::Missing("FollowCamera.InitOffset", "target");
        return;
    }
    offset = transform().position() - t->position();
}

void FollowCamera::FixedUpdate() {
    Transform* t = target.TryGet();
    if (!t) return;
    Transform& self = transform();
    pos = t->position() + offset + incrementOffset;
    // Replaces the summed x, so neither offset's x has an effect.
    pos.x = self.position().x;
    self.SetPosition(pos);
}

void FollowCamera::Fields(FieldVisitor& v) {
    SingleMonoObj<FollowCamera>::Fields(v);
    v("offset", offset);
    v("incrementOffset", incrementOffset);
    v("target", target);
}
