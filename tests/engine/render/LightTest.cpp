/*
 * Checks which light the engine reports as the main one and that a light takes its colour and
 * intensity from JSON data. The first test is one chain of states, so each expectation rests on
 * the steps before it.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "assets/Template.h"
#include "render/Light.h"
#include "render/RenderComponents.h"
#include "support/Fresh.h"

namespace {

using namespace platform;

TEST(Light, TheFirstActiveLightIsTheSunAndShinesAlongItsForwardAxis) {
    testsupport::FreshApplication();
    RegisterRenderComponents();
    EXPECT_EQ(Light::Main(), nullptr);
    SceneObject* a = SceneObject::Create("A");
    // A 90 degree pitch turns the forward axis from +z to -y, which is why direction().y should
    // come out near -1.
    a->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    Light* first = a->AddComponent<Light>();
    SceneObject* b = SceneObject::Create("B");
    Light* second = b->AddComponent<Light>();
    EXPECT_EQ(Light::Main(), first);
    const Vector3 down = first->direction();
    EXPECT_NEAR(down.y, -1.0f, 1e-5f) << "pitched 90 degrees, the light shines straight down";
    a->SetActive(false);
    EXPECT_EQ(Light::Main(), second);
    second->SetEnabled(false);
    EXPECT_EQ(Light::Main(), nullptr);
    Engine::Reset();
}

TEST(Light, LoadsFromData) {
    testsupport::FreshApplication();
    RegisterRenderComponents();
    auto def = nlohmann::json::parse(
        R"({"name":"Sun","components":[{"type":"Light","fields":{"color":[1,0.5,0.25,1],"intensity":2}}]})");
    SceneObject* sun = Template::Build(def, "test");
    ASSERT_NE(sun, nullptr);
    Light* l = sun->GetComponent<Light>();
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->color().g, 0.5f);
    EXPECT_FLOAT_EQ(l->intensity(), 2.0f);
    // The built object is removed by hand here, as no Engine::Reset() follows in this test.
    Engine::DeleteSilently(*sun);
}

}  // namespace
