/*
 * Checks meshes, skinning and camera image effects, which share the global engine, the current
 * render backend and the screen size. Geometry is judged by winding: Front() gives a triangle's
 * facing, and signed volumes show whether a surface is inside out. Rig builds a small two-bone
 * skeleton whose baked vertices can be worked out by hand. The image effect tests chain small
 * components on a camera under the headless backend, and PassBackend then shows a material pass
 * reaching an installed backend.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "assets/Resources.h"
#include "assets/Template.h"
#include "base/Log.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/RenderBackend.h"
#include "render/RenderComponents.h"
#include "render/Renderer.h"
#include "scene/Engine.h"
#include "scene/Screen.h"

using namespace platform;

namespace {

class RenderDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        RegisterRenderComponents();
    }
    void TearDown() override {
        // The tests change the backend and the screen size, which outlive a test, so both are put
        // back here. A null backend brings back the headless one.
        RenderBackend::SetCurrent(nullptr);
        Screen::SetSize(1080, 1920);
        Engine::Reset();
    }
};

// tri is an index into the triangle list, a multiple of three, and not a triangle number. The
// result is not normalised; its length is twice the triangle's area. For corners (0,0,0), (0,1,0),
// (1,0,0) it is (0,0,-1), the side from which they run clockwise.
Vector3 Front(const Mesh& m, std::size_t tri) {
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    const Vector3 a = v[size_t(t[tri])], b = v[size_t(t[tri + 1])], c = v[size_t(t[tri + 2])];
    return Vector3::Cross(b - a, c - a);
}

TEST_F(RenderDataTest, PrimitivesAreClosedOutwardFacingAndSizedAsDocumented) {
    struct Case {
        PrimitiveType type;
        Vector3 size;
        float volume;  // of the ideal solid; 0 for the open plane
    };
    const float pi = 3.14159265f;
    // The round solids have a radius of 0.5. The capsule is a cylinder of height 1 plus a whole
    // sphere, about 0.785 + 0.524 = 1.309.
    const Case cases[] = {
        {PrimitiveType::Box, {1, 1, 1}, 1},
        {PrimitiveType::Sphere, {1, 1, 1}, 4 / 3.0f * pi * 0.125f},
        {PrimitiveType::Capsule, {1, 2, 1}, pi * 0.25f + 4 / 3.0f * pi * 0.125f},
        {PrimitiveType::Cylinder, {1, 2, 1}, pi * 0.25f * 2},
        {PrimitiveType::Plane, {10, 0, 10}, 0},
    };
    for (const Case& c : cases) {
        const Mesh* m = Mesh::Primitive(c.type);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Mesh::Primitive(c.type), m) << "built once and shared";
        const Vector3 size = m->bounds().size();
        EXPECT_NEAR(size.x, c.size.x, 1e-4f);
        EXPECT_NEAR(size.y, c.size.y, 1e-4f);
        EXPECT_NEAR(size.z, c.size.z, 1e-4f);
        ASSERT_EQ(m->normals().size(), m->vertices().size());
        ASSERT_EQ(m->uv().size(), m->vertices().size());
        ASSERT_GT(m->triangles().size(), 0u);
        // Clockwise front faces agree with the vertex normals, and (closed solids) enclose the
        // volume with a positive sign: Σ a·(b×c)/6 over the triangles.
        double volume = 0;
        // Counts triangles whose facing disagrees with their corner normals. The test is <= 0, so
        // a triangle with no area counts as well.
        int against = 0;
        const auto& t = m->triangles();
        for (std::size_t i = 0; i < t.size(); i += 3) {
            const Vector3 n =
                m->normals()[size_t(t[i])] + m->normals()[size_t(t[i + 1])] + m->normals()[size_t(t[i + 2])];
            against += Vector3::Dot(Front(*m, i), n) <= 0;
            const auto& v = m->vertices();
            volume +=
                Vector3::Dot(v[size_t(t[i])], Vector3::Cross(v[size_t(t[i + 1])], v[size_t(t[i + 2])])) / 6.0;
        }
        EXPECT_EQ(against, 0) << int(c.type);
        // Flat facets only approximate a curved surface, so the volume may be off by 3 percent.
        if (c.volume > 0)
            EXPECT_NEAR(volume, c.volume, c.volume * 0.03) << int(c.type);
        else
            for (std::size_t i = 0; i < t.size(); i += 3)
                ASSERT_GT(Front(*m, i).y, 0) << "the plane faces up";
    }
}

// The generated meshes the game ships are drawn with back faces culled: a triangle wound the
// wrong way is a hole, and a part with its surface inside out reads as negative volume.
TEST_F(RenderDataTest, ShippedMeshesFaceOutwardWithUnitNormals) {
    for (const char* path : {"Prefabs/Meshes/Fist", "Prefabs/Meshes/Humanoid", "Prefabs/Meshes/Boss"}) {
        SCOPED_TRACE(path);
        const Mesh* m = Resources::Load<Mesh>(path);
        ASSERT_NE(m, nullptr);
        const auto& v = m->vertices();
        const auto& n = m->normals();
        const auto& t = m->triangles();
        ASSERT_EQ(n.size(), v.size());
        ASSERT_GT(t.size(), 0u);
        ASSERT_EQ(t.size() % 3, 0u);
        int notUnit = 0, against = 0;
        for (const Vector3& normal : n) notUnit += std::abs(normal.magnitude() - 1) > 1e-3f;
        double volume = 0;
        for (std::size_t i = 0; i < t.size(); i += 3) {
            // Indices are checked before anything is read through them. A negative one turns into
            // a huge unsigned value and fails the same comparison.
            for (int k = 0; k < 3; ++k) ASSERT_LT(std::size_t(t[i + std::size_t(k)]), v.size());
            const Vector3 corners = n[size_t(t[i])] + n[size_t(t[i + 1])] + n[size_t(t[i + 2])];
            against += Vector3::Dot(Front(*m, i), corners) <= 0;
            volume +=
                Vector3::Dot(v[size_t(t[i])], Vector3::Cross(v[size_t(t[i + 1])], v[size_t(t[i + 2])])) / 6.0;
        }
        EXPECT_EQ(notUnit, 0);
        EXPECT_EQ(against, 0) << "triangles facing away from their corners' normals";
        // Closed parts wound outward enclose a positive volume; a fist or a body fills well over
        // a tenth of the box around it.
        const Vector3 size = m->bounds().size();
        EXPECT_GT(volume, 0.1 * double(size.x) * double(size.y) * double(size.z));
    }
}

TEST_F(RenderDataTest, MeshDataIsValidated) {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    // The three refused lists are, in turn, not a multiple of three, past the last vertex 2, and
    // negative.
    EXPECT_THROW(m.SetTriangles({0, 1}), std::invalid_argument);
    EXPECT_THROW(m.SetTriangles({0, 1, 3}), std::invalid_argument);
    EXPECT_THROW(m.SetTriangles({0, -1, 2}), std::invalid_argument);
    EXPECT_THROW(m.SetNormals({{0, 0, 1}}), std::invalid_argument);
    // One bind pose makes bone 0 the only valid index, so the weight on bone 1 must be refused.
    m.SetBindposes({Matrix4x4::identity()});
    BoneWeight bad;
    bad.boneIndex = {1, 0, 0, 0};
    bad.weight = {1, 0, 0, 0};
    EXPECT_THROW(m.SetBoneWeights({bad, bad, bad}), std::invalid_argument) << "no bind pose for bone 1";
    m.SetTriangles({0, 1, 2});
    m.RecalculateNormals();
    EXPECT_EQ(m.normals()[0], Vector3(0, 0, -1)) << "the clockwise front of this triangle faces -z";
    m.SetVertices({{0, 0, 0}});
    EXPECT_TRUE(m.triangles().empty()) << "triangles of other vertices are dropped";
}

/// Root ─┬─ Body (the renderer)
///       └─ Bone0 ── Bone1 at (0, 0.5, 0)
/// Vertices: (0,0,0) on Bone0, (0,1,0) on Bone1, (0,0.5,0) half on each.
struct Rig {
    SceneObject* root;
    SkinnedMeshRenderer* body;
    Transform* bone1;
    // The rig owns the mesh and the renderer is given its address, so the rig must stay alive
    // while the renderer is in use. The scene objects are left to the engine.
    std::unique_ptr<Mesh> mesh = std::make_unique<Mesh>();

    Rig() {
        root = SceneObject::Create("Root");
        SceneObject* bodyObj = SceneObject::Create("Body");
        SceneObject* b0 = SceneObject::Create("Bone0");
        SceneObject* b1 = SceneObject::Create("Bone1");
        bodyObj->transform().SetParent(&root->transform());
        b0->transform().SetParent(&root->transform());
        b1->transform().SetParent(&b0->transform());
        b1->transform().SetLocalPosition({0, 0.5f, 0});
        bone1 = &b1->transform();
        mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {0, 0.5f, 0}});
        mesh->SetTriangles({0, 1, 2});
        // Bind poses: each bone's world-to-local times the renderer's local-to-world at binding.
        mesh->SetBindposes({Matrix4x4::identity(), Matrix4x4::Translate({0, -0.5f, 0})});
        // w0 sets no index, as a fresh BoneWeight refers to bone 0. The weights of each vertex add
        // up to 1.
        BoneWeight w0, w1, half;
        w0.weight = {1, 0, 0, 0};
        w1.boneIndex = {1, 0, 0, 0};
        w1.weight = {1, 0, 0, 0};
        half.boneIndex = {0, 1, 0, 0};
        half.weight = {0.5f, 0.5f, 0, 0};
        mesh->SetBoneWeights({w0, w1, half});
        mesh->SetBoneNames({"Bone0", "Bone1"});
        body = bodyObj->AddComponent<SkinnedMeshRenderer>();
        body->SetSharedMesh(mesh.get());
    }
    std::vector<Vector3> Baked() {
        Mesh out;
        body->BakeMesh(out);
        return out.vertices();
    }
};

// Returns void because ASSERT_EQ needs that. A size mismatch ends the helper, not the calling
// test.
void ExpectVerts(const std::vector<Vector3>& got, const std::vector<Vector3>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5f) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-5f) << what << " vertex " << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-5f) << what << " vertex " << i;
    }
}

TEST_F(RenderDataTest, SkinnedMeshFollowsItsNamedBones) {
    Rig rig;
    ExpectVerts(rig.Baked(), {{0, 0, 0}, {0, 1, 0}, {0, 0.5f, 0}}, "at rest");
    ASSERT_EQ(rig.body->bones().size(), 2u) << "bound by the mesh's bone names";
    EXPECT_EQ(rig.body->bones()[1].TryGet(), rig.bone1);

    // Vertex 1 is at (0, 0.5, 0) in Bone1's space, so it lands at (2, 1, 0). The half-weighted
    // vertex averages (0, 0.5, 0) from Bone0 and (2, 0.5, 0) from Bone1, giving (1, 0.5, 0).
    rig.bone1->SetLocalPosition({2, 0.5f, 0});
    ExpectVerts(rig.Baked(), {{0, 0, 0}, {2, 1, 0}, {1, 0.5f, 0}}, "bone moved");
    rig.bone1->SetLocalEulerAngles({0, 0, 180});  // half a turn about z: (0, .5) above the bone becomes below
    ExpectVerts(rig.Baked(), {{0, 0, 0}, {2, 0, 0}, {1, 0.5f, 0}}, "bone turned");

    // Renderer and bones move together, so the baked vertices stay the same, while bounds() is in
    // world space and runs from x = 10 to 12.
    rig.root->transform().SetPosition({10, 0, 0});
    ExpectVerts(rig.Baked(), {{0, 0, 0}, {2, 0, 0}, {1, 0.5f, 0}}, "relative to the renderer");
    const Bounds b = rig.body->bounds();
    EXPECT_NEAR(b.min().x, 10, 1e-5f);
    EXPECT_NEAR(b.max().x, 12, 1e-5f);

    // A clone's renderer follows the clone's bones.
    SceneObject* twin = Instantiate(*rig.root);
    auto* twinBody = twin->GetComponentInChildren<SkinnedMeshRenderer>();
    ASSERT_NE(twinBody, nullptr);
    EXPECT_EQ(twinBody->bones()[1].TryGet(), twin->transform().Find("Bone0/Bone1"));

    // The bone had been moved and turned, yet its vertices go back to the mesh's own positions and
    // not to the last pose.
    DestroyImmediate(&rig.bone1->gameObject());
    ExpectVerts(rig.Baked(), {{0, 0, 0}, {0, 1, 0}, {0, 0.5f, 0}},
                "a destroyed bone leaves its vertices at rest");
}

struct FillBlue : Behaviour, ImageEffect {
    int calls = 0;
    void OnRenderImage(RenderImage&, RenderImage& dst) override {
        ++calls;
        dst.WritePixels(std::vector<Color32>(size_t(dst.width() * dst.height()), Color32(0, 0, 255, 255)));
    }
};
struct Throws : Behaviour, ImageEffect {
    void OnRenderImage(RenderImage&, RenderImage&) override { throw std::runtime_error("effect failed"); }
};
struct RadialPass : Behaviour, ImageEffect {
    // Set by the test, which owns the material; it must be set before the first frame, as
    // OnRenderImage dereferences it.
    Material* mat = nullptr;
    int calls = 0;
    void OnRenderImage(RenderImage& src, RenderImage& dst) override {
        ++calls;
        Graphics::Blit(src, &dst, *mat);
    }
};
struct Observe : Behaviour, ImageEffect {
    std::vector<Color32> seen;
    int calls = 0;
    void OnRenderImage(RenderImage& src, RenderImage& dst) override {
        ++calls;
        // Keeps the incoming image, which is the result of the effects before it, then copies it
        // on unchanged.
        seen = src.ReadPixels();
        Graphics::Blit(src, &dst);
    }
};

TEST_F(RenderDataTest, HeadlessImageEffectsRunInOrderAndCopyUnchanged) {
    EXPECT_FALSE(SystemInfo::supportsImageEffects());
    EXPECT_EQ(SystemInfo::graphicsDeviceName(), "Headless");
    Screen::SetSize(8, 4);
    Material radial(Shader::Find("Hidden/RadialBlur"));
    SceneObject* o = SceneObject::Create("Camera");
    auto* cam = o->AddComponent<Camera>();
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    cam->SetBackgroundColor(Color::red());
    // Effects run in the order they are added: blue fill, failure, material pass, observer. The
    // observer has to come last to see what the others did.
    auto* fill = o->AddComponent<FillBlue>();
    o->AddComponent<Throws>();
    auto* pass = o->AddComponent<RadialPass>();
    pass->mat = &radial;
    auto* observe = o->AddComponent<Observe>();

    LogCapture log;
    Engine::Frame(0.02);
    EXPECT_EQ(fill->calls, 1);
    EXPECT_EQ(pass->calls, 1);
    EXPECT_EQ(observe->calls, 1);
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "effect failed")) << "a throwing effect is logged";
    ASSERT_EQ(observe->seen.size(), 32u);
    for (const Color32& p : observe->seen)
        ASSERT_EQ(p, Color32(0, 0, 255, 255))
            << "passed on through the failing effect and the unsupported pass";

    // With the fill off, the failing effect and the pass hand on the camera's red background
    // instead.
    fill->SetEnabled(false);
    Engine::Frame(0.02);
    EXPECT_EQ(fill->calls, 1) << "a disabled effect is skipped";
    for (const Color32& p : observe->seen)
        ASSERT_EQ(p, Color32(255, 0, 0, 255)) << "the camera's clear colour";

    RenderImage img(4, 2);
    EXPECT_THROW(img.WritePixels(std::vector<Color32>(7)), std::invalid_argument);
    EXPECT_THROW(RenderImage(0, 5), std::invalid_argument);
    EXPECT_THROW(RenderImage(4, 4, 8), std::invalid_argument);
}

/// A backend that runs passes, as a front-end's would.
struct PassBackend : RenderBackend {
    int passes = 0;
    // Starts at a value the test never sets, so a pass that did not run cannot look like a
    // success.
    float blurFactor = -1;
    std::string name() const override { return "Pass"; }
    bool SupportsImageEffects() const override { return true; }
    bool SupportsShader(const Shader&) const override { return true; }
    std::vector<Color32> ReadPixels(const RenderImage& i) override { return i.backendData().pixels; }
    void WritePixels(RenderImage& i, const std::vector<Color32>& p) override { i.backendData().pixels = p; }
    void RenderCamera(const Camera&, RenderImage*) override {}
    void Copy(const RenderImage&, RenderImage*) override {}
    bool DrawPass(const RenderImage&, RenderImage*, const Material& m, int) override {
        ++passes;
        blurFactor = m.GetFloat("_BlurFactor");
        return true;
    }
};

TEST_F(RenderDataTest, AnInstalledBackendRunsImagePasses) {
    auto owned = std::make_unique<PassBackend>();
    // Taken before the move, since owned is empty afterwards. It stays valid while the backend is
    // installed, so the counters are read before SetCurrent(nullptr).
    PassBackend* backend = owned.get();
    RenderBackend::SetCurrent(std::move(owned));
    EXPECT_TRUE(SystemInfo::supportsImageEffects());
    Shader* shader = Shader::Find("Hidden/RadialBlur");
    EXPECT_TRUE(shader->isSupported());
    Material m(shader);
    m.SetFloat("_BlurFactor", 0.75f);
    RenderImage a(2, 2), b(2, 2);
    Graphics::Blit(a, &b, m);
    EXPECT_EQ(backend->passes, 1);
    EXPECT_EQ(backend->blurFactor, 0.75f);
    RenderBackend::SetCurrent(nullptr);
    // Support depends on the current backend, so the same shader changes its answer once the
    // backend is removed.
    EXPECT_FALSE(shader->isSupported());
}

}  // namespace
