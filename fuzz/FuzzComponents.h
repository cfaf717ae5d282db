#pragma once
// Component classes with one field of every kind the loaders read, so that templates and scenes
// in the corpus exercise every reader; plus the engine's own component classes.
#include <cstdint>
#include <string>
#include <vector>

#include "assets/Resources.h"
#include "canvas/UIComponents.h"
#include "physics/Physics.h"
#include "render/RenderComponents.h"
#include "scene/Behaviour.h"
#include "scene/SceneObject.h"

namespace fuzzsupport {

/// Every value kind, references and lists of references.
struct FuzzFields : platform::Behaviour {
    int AddNumber = 0;
    unsigned int count = 0;
    std::int64_t big = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    std::string s;
    platform::Vector2 v2{};
    platform::Vector3 v3{};
    platform::Quaternion q = platform::Quaternion::identity();
    platform::Color c{};
    platform::Rect r{};
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> names;
    platform::Ref<platform::SceneObject> other;
    platform::Ref<FuzzFields> twin;
    std::vector<platform::Ref<FuzzFields>> twins;
    platform::Ref<platform::TextAsset> notes;
    void Fields(platform::FieldVisitor& v) override {
        v("AddNumber", AddNumber);
        v("count", count);
        v("big", big);
        v("f", f);
        v("d", d);
        v("b", b);
        v("s", s);
        v("v2", v2);
        v("v3", v3);
        v("q", q);
        v("c", c);
        v("r", r);
        v("ints", ints);
        v("floats", floats);
        v("names", names);
        v("other", other);
        v("twin", twin);
        v("twins", twins);
        v("notes", notes);
    }
};

/// Registers the engine's component classes and FuzzFields (once per process).
inline void RegisterFuzzComponents() {
    static const bool done = [] {
        platform::RegisterRenderComponents();
        platform::RegisterPhysicsComponents();
        platform::RegisterUIComponents();
        platform::RegisterComponent<FuzzFields>();
        return true;
    }();
    (void)done;
}

}  // namespace fuzzsupport
