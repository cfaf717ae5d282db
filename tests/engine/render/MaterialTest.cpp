/*
 * Checks how materials take properties from shaders, how renderers copy them, and how they are
 * loaded from JSON files. A shader supplies the defaults, a material keeps its own values over
 * them, and a renderer draws with the shared material until material() is called, which gives it a
 * private copy. The tests follow a material's lifetime through Ref handles, which turn false once
 * the object is gone. Files are written by the fixture and read back through Resources::Load.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/Template.h"
#include "base/Log.h"
#include "render/Material.h"
#include "render/RenderComponents.h"
#include "render/Renderer.h"
#include "support/ContentDir.h"

using namespace platform;

namespace {

class MaterialTest : public testsupport::ContentDir {
protected:
    // Registration follows the base set-up and comes before any test body, because the prefab in
    // these tests names SkinnedMeshRenderer by its type string.
    void SetUp() override {
        ContentDir::SetUp();
        RegisterRenderComponents();
    }
};

TEST_F(MaterialTest, PropertiesStartFromTheShaderAndKeepTheirKinds) {
    Shader* toon = Shader::Find("Toon/Lit");
    ASSERT_NE(toon, nullptr);
    Material m(toon);
    EXPECT_EQ(m.shader(), toon);
    EXPECT_EQ(m.color(), Color::white()) << "the shader's default main colour";
    EXPECT_EQ(m.GetColor("_SColor"), Color::grey());
    EXPECT_TRUE(m.HasProperty("_SColor"));
    EXPECT_FALSE(m.HasProperty("_BlurSize"));

    m.SetColor(Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(m.GetColor("_Color"), Color(0.5f, 0.5f, 0.5f, 1)) << "color() is \"_Color\"";
    m.SetFloat("_BlurSize", 0.25f);
    EXPECT_TRUE(m.HasProperty("_BlurSize")) << "setting an undeclared property adds it";
    EXPECT_EQ(m.GetFloat("_BlurSize"), 0.25f);
    m.SetInt("_Count", 3);
    EXPECT_EQ(m.GetFloat("_Count"), 3.0f);
    m.SetVector("_BlurCenter", {0.5f, 0.25f, 0, 1});
    EXPECT_EQ(m.GetColor("_BlurCenter"), Color(0.5f, 0.25f, 0, 1)) << "a vector reads as a colour";
    EXPECT_EQ(m.GetVector("_SColor"), Vector4(0.5f, 0.5f, 0.5f, 1)) << "and a colour as a vector";
    const Matrix4x4 mat = Matrix4x4::Translate({1, 2, 3});
    m.SetMatrix("_PreViewMatrix", mat);
    EXPECT_EQ(m.GetMatrix("_PreViewMatrix"), mat);

    // Missing, or of another kind: the kind's zero.
    EXPECT_EQ(m.GetFloat("_Nope"), 0.0f);
    // Each getter has its own fallback: a colour falls back to clear, a matrix to the identity.
    // _BlurSize does exist at this point but holds a float, so reading it as a matrix counts as a
    // mismatch.
    EXPECT_EQ(m.GetColor("_Nope"), Color::clear());
    EXPECT_EQ(m.GetMatrix("_BlurSize"), Matrix4x4::identity());
    EXPECT_EQ(m.GetFloat("_Color"), 0.0f);
    EXPECT_EQ(m.GetTexture("_MainTex"), nullptr);

    // A new shader keeps what is set and brings its own missing defaults.
    m.SetShader(Shader::Find("Standard"));
    EXPECT_EQ(m.color(), Color(0.5f, 0.5f, 0.5f, 1));
    // _Glossiness was never set on m, so 0.5 comes from the Standard shader.
    EXPECT_EQ(m.GetFloat("_Glossiness"), 0.5f);
}

TEST_F(MaterialTest, RendererInstancesAreOwnCopiesAndSharedMaterialsStayShared) {
    Material shared(Shader::Find("Toon/Lit"));
    shared.SetName("Enemy");
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    auto* ra = a->AddComponent<SkinnedMeshRenderer>();
    auto* rb = b->AddComponent<MeshRenderer>();
    ra->SetSharedMaterial(&shared);
    rb->SetSharedMaterial(&shared);
    // Asking for the render material makes no copy; that happens in the call to material() below.
    EXPECT_EQ(ra->renderMaterial(0), &shared);

    Material* own = ra->material();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &shared);
    EXPECT_EQ(ra->material(), own) << "made once, on first access";
    EXPECT_EQ(own->name(), "Enemy (Instance)");
    EXPECT_EQ(own->GetColor("_SColor"), Color::grey()) << "a copy of the shared values";
    own->SetColor(Color(0.5f, 0.5f, 0.5f, 1));
    own->SetColor("_SColor", Color::black());
    EXPECT_EQ(shared.color(), Color::white()) << "the shared material is untouched";
    EXPECT_EQ(rb->renderMaterial(0)->color(), Color::white());
    EXPECT_EQ(ra->renderMaterial(0), own) << "the renderer draws with its copy";
    EXPECT_EQ(ra->sharedMaterial(), &shared);

    Ref<Material> keep(own);
    // Setting the same pointer again still counts as a replacement. After this line own points to
    // a destroyed material, so the next checks go through keep.
    ra->SetSharedMaterial(&shared);
    EXPECT_FALSE(keep) << "replacing the shared material drops the copy";
    EXPECT_EQ(ra->renderMaterial(0), &shared);
    // With the first copy gone, material() makes a second one for the same renderer.
    keep = Ref<Material>(ra->material());
    DestroyImmediate(a);
    EXPECT_FALSE(keep) << "the copy goes with its renderer";

    auto* empty = SceneObject::Create("C")->AddComponent<MeshRenderer>();
    EXPECT_EQ(empty->material(), nullptr) << "no shared material, no copy";
}

TEST_F(MaterialTest, DataFilesTemplatesAndClones) {
    Write("Materials/Enemy.json", R"({"kind": "Material", "shader": "Toon/Lit",
        "colors": {"_Color": [1, 0, 0, 1], "_SColor": "#808080"},
        "floats": {"_Glossiness": 0.2},
        "vectors": {"_Offset": [1, 2, 3, 4]},
        "matrices": {"_M": [1, 0, 0, 4,  0, 1, 0, 5,  0, 0, 1, 6,  0, 0, 0, 1]}})");
    Write("Prefabs/Enemy.json", R"({"name": "Enemy", "children": [{"name": "Root"}, {"name": "Body",
        "components": [{"type": "SkinnedMeshRenderer", "fields": {"materials": [{"asset": "Materials/Enemy"}]}}]}]})");
    Material* m = Resources::Load<Material>("Materials/Enemy");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->shader(), Shader::Find("Toon/Lit"));
    EXPECT_EQ(m->color(), Color::red());
    // #808080 is 128/255, about 0.50196, and not quite the 0.5 of Color::grey().
    EXPECT_NEAR(m->GetColor("_SColor").r, 128 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m->GetFloat("_Glossiness"), 0.2f);
    EXPECT_EQ(m->GetVector("_Offset"), Vector4(1, 2, 3, 4));
    // The translation sits in the fourth number of each of the first three rows, here 4, 5 and 6.
    EXPECT_EQ(m->GetMatrix("_M").GetPosition(), Vector3(4, 5, 6)) << "matrices are written row by row";
    EXPECT_EQ(Material::FromJson(m->ToJson())->properties(), m->properties()) << "the data form round-trips";

    SceneObject* proto = Resources::Load<SceneObject>("Prefabs/Enemy");
    ASSERT_NE(proto, nullptr);
    SceneObject* e1 = Instantiate(*proto);
    SceneObject* e2 = Instantiate(*proto);
    // The enemy greys the material of the renderer on its second child.
    auto* r1 = e1->transform().GetChild(1)->gameObject().GetComponent<Renderer>();
    auto* r2 = e2->transform().GetChild(1)->gameObject().GetComponent<Renderer>();
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->sharedMaterial(), m);
    // material() gives r1 its copy before the colour is set, so neither m nor the second clone
    // sees the change.
    r1->material()->SetColor(Color::grey());
    EXPECT_EQ(r2->material()->color(), Color::red()) << "each clone greys its own copy";
    EXPECT_EQ(m->color(), Color::red());
    // A clone of a renderer that already has a copy starts from the shared material.
    SceneObject* e3 = Instantiate(*e1);
    // e1's renderer holds a grey copy by now, but the clone's renderer starts out drawing with the
    // shared material.
    EXPECT_EQ(e3->transform().GetChild(1)->gameObject().GetComponent<Renderer>()->renderMaterial(0), m);
}

TEST_F(MaterialTest, BrokenMaterialFilesAreLoggedNamingFileAndPlace) {
    // file is the resource path without its extension, and part is text the error must contain
    // besides that path.
    struct Case {
        const char* file;
        const char* text;
        const char* part;
    };
    const Case cases[] = {
        {"Materials/NoShader", R"({"kind": "Material", "shader": "Nope/Nothing"})",
         "no shader named 'Nope/Nothing'"},
        {"Materials/BadColor", R"({"kind": "Material", "colors": {"_Color": "red"}})", "colors._Color"},
        {"Materials/BadMatrix", R"({"kind": "Material", "matrices": {"_M": [1, 2]}})", "matrices._M"},
        {"Materials/NoTexture", R"({"kind": "Material", "textures": {"_MainTex": "Nope/tex"}})",
         "no texture"},
    };
    for (const Case& c : cases) {
        Write(std::string(c.file) + ".json", c.text);
        // A capture per case keeps a message from an earlier file from satisfying a later check.
        LogCapture log;
        EXPECT_EQ(Resources::Load<Material>(c.file), nullptr) << c.file;
        EXPECT_TRUE(log.HasPart(LogLevel::Error, c.file)) << c.file;
        EXPECT_TRUE(log.HasPart(LogLevel::Error, c.part)) << c.file;
    }
}

TEST_F(MaterialTest, ShaderSupportAndCodeMadeMaterials) {
    EXPECT_TRUE(Shader::Find("Toon/Lit")->isSupported());
    Shader* blur = Shader::Find("Hidden/MotionBlurWithDepth");
    ASSERT_NE(blur, nullptr);
    EXPECT_TRUE(blur->isImagePass());
    EXPECT_FALSE(blur->isSupported()) << "the headless backend runs no image passes";
    EXPECT_EQ(Shader::Find("No/Such"), nullptr);

    // Create hands out a material that belongs to no renderer, and Release destroys it at once, so
    // the handle is false on the next line.
    Material* made = Material::Create(blur);
    EXPECT_EQ(made->GetFloat("_BlurSize"), 0.5f);
    Ref<Material> ref(made);
    Material::Release(made);
    EXPECT_FALSE(ref);
}

}  // namespace
