#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "render/Camera.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/RenderComponents.h"
#include "render/Renderer.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "scene/Screen.h"

using namespace platform;

namespace {

constexpr float kTan30 = 0.57735027f;
constexpr float kAspect = 1080.0f / 1920.0f;

class DrawListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        RegisterRenderComponents();
        Screen::SetSize(1080, 1920);
        _opaque = Material::Create(Shader::Find("Toon/Lit"));
        _opaque->SetColor(Color(1, 0.5f, 0.25f, 1));
        _glass = Material::Create(Shader::Find("Toon/Lit"));
        _glass->SetColor(Color(0.25f, 0.6f, 1, 0.55f));
    }
    void TearDown() override { Engine::Reset(); }

    /// A camera at the origin looking down +z: 60 degrees of view upwards, 0.3 to 100.
    static Camera* MakeCamera() {
        Camera* cam = SceneObject::Create("Camera")->AddComponent<Camera>();
        cam->SetFieldOfView(60);
        cam->SetNearClipPlane(0.3f);
        cam->SetFarClipPlane(100);
        return cam;
    }
    /// A unit box named `name` at `at`.
    MeshRenderer* Box(const std::string& name, Vector3 at, bool glass = false) {
        SceneObject* o = SceneObject::Create(name);
        o->transform().SetPosition(at);
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(Mesh::Primitive(PrimitiveType::Box));
        r->SetSharedMaterial(glass ? _glass : _opaque);
        return r;
    }
    static std::vector<std::string> Names(const std::vector<Renderer*>& list) {
        std::vector<std::string> out;
        for (const Renderer* r : list) out.push_back(r->gameObject().name());
        return out;
    }

    Material* _opaque = nullptr;
    Material* _glass = nullptr;
};

TEST_F(DrawListTest, OnlyWhatCanBeInViewIsListedAndAnyPartInViewKeepsABox) {
    // The view's half-width at depth z is z * tan30 * aspect; a box shows while any part of it
    // lies inside. Each case is one box; the edge cases sit just inside and just outside (the
    // far face of a box at z = 10 is at 10.5, where the view is widest).
    const float halfWidthAt10 = 10 * kTan30 * kAspect, halfHeightAt10 = 10 * kTan30;
    struct Case {
        const char* name;
        Vector3 at;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"ahead", {0, 0, 10}, true},
        {"behind the eye", {0, 0, -10}, false},
        {"beside the eye", {2, 0, 0}, false},
        {"across the near plane", {0, 0, 0.5f}, true},
        {"beyond the far plane", {0, 0, 101}, false},
        {"across the far plane", {0, 0, 100.4f}, true},
        {"left edge inside", {-(halfWidthAt10 + 0.45f), 0, 10}, true},
        {"left edge outside", {-(10.5f / 10 * halfWidthAt10 + 0.55f), 0, 10}, false},
        {"right edge outside", {10.5f / 10 * halfWidthAt10 + 0.55f, 0, 10}, false},
        {"top edge inside", {0, halfHeightAt10 + 0.45f, 10}, true},
        {"top edge outside", {0, 10.5f / 10 * halfHeightAt10 + 0.55f, 10}, false},
        {"bottom edge outside", {0, -(10.5f / 10 * halfHeightAt10 + 0.55f), 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Camera* cam = MakeCamera();
        Box(c.name, c.at);
        EXPECT_EQ(Renderer::Visible(*cam).size(), c.listed ? 1u : 0u);
        EXPECT_EQ(Renderer::All().size(), 1u) << "culling leaves the renderer itself alone";
    }
}

TEST_F(DrawListTest, OpaqueNearestFirstThenSeeThroughInEnablingOrder) {
    Camera* cam = MakeCamera();
    Box("far", {0, 0, 30});
    Box("glass far", {0, 0, 25}, true);
    Box("near", {0, 0, 5});
    Box("glass near", {0, 0, 4}, true);
    Box("mid a", {-1, 0, 12});
    Box("mid b", {1, 0, 12});  // the same depth as "mid a": enabling order
    EXPECT_EQ(Names(Renderer::Visible(*cam)),
              (std::vector<std::string>{"near", "mid a", "mid b", "far", "glass far", "glass near"}));

    // A renderer's own copy of its material decides, as it is what draws.
    Box("turned clear", {0, 0, 8})->material()->SetColor(Color(1, 1, 1, 0.5f));
    const auto names = Names(Renderer::Visible(*cam));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "turned clear");
}

TEST_F(DrawListTest, ReEnabledRenderersComeLastAndOnce) {
    Camera* cam = MakeCamera();
    MeshRenderer* a = Box("a", {-1, 0, 10});
    Box("b", {0, 0, 10});
    Box("c", {1, 0, 10});  // all at one depth: enabling order
    a->SetEnabled(false);
    EXPECT_EQ(Names(Renderer::All()), (std::vector<std::string>{"b", "c"}));
    a->SetEnabled(true);
    a->SetEnabled(false);
    a->SetEnabled(true);  // twice over without the list being read in between
    EXPECT_EQ(Names(Renderer::All()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(Names(Renderer::Visible(*cam)), (std::vector<std::string>{"b", "c", "a"}));
    a->gameObject().SetActive(false);
    a->gameObject().SetActive(true);
    Destroy(&Renderer::All()[0]->gameObject());
    Engine::Frame(0.02);  // the destruction happens at the end of the frame
    EXPECT_EQ(Names(Renderer::All()), (std::vector<std::string>{"c", "a"}));
}

TEST_F(DrawListTest, MaskDisabledInactiveAndPlacementByParents) {
    Camera* cam = MakeCamera();
    cam->SetCullingMask(~(1 << 5));
    Box("on layer 5", {0, 0, 10})->gameObject().SetLayer(5);
    Box("disabled", {0, 0, 10})->SetEnabled(false);
    Box("inactive", {0, 0, 10})->gameObject().SetActive(false);
    // A child whose own place is behind the eye, turned into view by its parent.
    SceneObject* turn = SceneObject::Create("turn");
    turn->transform().SetEulerAngles({0, 180, 0});
    Box("turned into view", {0, 0, -10})->transform().SetParent(&turn->transform(), false);
    // And one scaled up by its parent until it reaches into view from beside it.
    SceneObject* grow = SceneObject::Create("grow");
    grow->transform().SetLocalScale({40, 1, 1});
    Box("grown into view", {0, 0, 10})->transform().SetParent(&grow->transform(), false);
    grow->transform().SetPosition({-20, 0, 0});  // 40 wide: from x = -40 to 0
    EXPECT_EQ(Names(Renderer::Visible(*cam)),
              (std::vector<std::string>{"turned into view", "grown into view"}));

    // The camera turned round sees what was behind it.
    cam->transform().SetEulerAngles({0, 180, 0});
    Box("behind", {0, 0, -10});
    const auto turned = Names(Renderer::Visible(*cam));
    EXPECT_EQ(std::count(turned.begin(), turned.end(), "behind"), 1);
    EXPECT_EQ(std::count(turned.begin(), turned.end(), "grown into view"), 0);
}

TEST_F(DrawListTest, SkinnedRenderersAreCulledByWhereTheirBonesPutThem) {
    // A box skinned to two bones, half of its corners to each; its object stays behind the eye
    // while the bones carry the box about.
    const std::unique_ptr<Mesh> owned = Mesh::Copy(*Mesh::Primitive(PrimitiveType::Box));
    Mesh* mesh = owned.get();
    mesh->SetBindposes({Matrix4x4::identity(), Matrix4x4::Translate({0, -0.5f, 0})});
    std::vector<BoneWeight> weights(std::size_t(mesh->vertexCount()));
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i].weight = {1, 0, 0, 0}, weights[i].boneIndex = {mesh->vertices()[i].y > 0 ? 1 : 0, 0, 0, 0};
    mesh->SetBoneWeights(weights);
    mesh->SetBoneNames({"Low", "High"});
    Camera* cam = MakeCamera();
    SceneObject* body = SceneObject::Create("skinned");
    body->transform().SetPosition({0, 0, -20});
    SceneObject* low = SceneObject::Create("Low");
    SceneObject* high = SceneObject::Create("High");
    low->transform().SetParent(&body->transform(), false);
    high->transform().SetParent(&low->transform(), false);
    high->transform().SetLocalPosition({0, 0.5f, 0});
    auto* r = body->AddComponent<SkinnedMeshRenderer>();
    r->SetSharedMesh(mesh);
    r->SetSharedMaterial(_opaque);

    struct Pose {
        const char* name;
        Vector3 lowAt, lowTurn, lowScale, highTurn;
        bool listed;
    };
    const std::vector<Pose> poses = {
        {"at rest behind the eye", {0, 0, 0}, {}, {1, 1, 1}, {}, false},
        {"carried into view", {0, 0, 30}, {}, {1, 1, 1}, {}, true},
        {"turned and stretched in view", {1, 2, 28}, {30, 60, 10}, {3, 0.5f, 2}, {0, 0, 80}, true},
        {"stretched from behind into view", {0, 0, -8}, {90, 0, 0}, {1, 30, 1}, {}, true},
        {"off to the side", {80, 0, 30}, {0, 45, 0}, {2, 2, 2}, {45, 0, 0}, false},
    };
    for (const Pose& p : poses) {
        SCOPED_TRACE(p.name);
        low->transform().SetLocalPosition(p.lowAt);
        low->transform().SetLocalEulerAngles(p.lowTurn);
        low->transform().SetLocalScale(p.lowScale);
        high->transform().SetLocalEulerAngles(p.highTurn);
        const Bounds cull = r->CullingBounds(), exact = r->bounds();
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(cull.min()[k], exact.min()[k] + 1e-4f) << "axis " << k;
            EXPECT_GE(cull.max()[k], exact.max()[k] - 1e-4f) << "axis " << k;
        }
        EXPECT_EQ(Renderer::Visible(*cam).size(), p.listed ? 1u : 0u);
    }

    // A bone gone: its vertices keep their rest place, behind the eye, so that box counts too.
    low->transform().SetLocalPosition({0, 0, 30});
    low->transform().SetLocalEulerAngles({});
    low->transform().SetLocalScale({1, 1, 1});
    DestroyImmediate(high);
    const Bounds cull = r->CullingBounds(), exact = r->bounds();
    EXPECT_LE(cull.min().z, exact.min().z + 1e-4f);
    EXPECT_GE(cull.max().z, exact.max().z - 1e-4f);
    EXPECT_LE(cull.min().z, -20.0f) << "the rest box behind the eye is in it";
}

}  // namespace
