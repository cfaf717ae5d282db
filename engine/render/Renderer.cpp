#include "render/Renderer.h"

#include <algorithm>

#include "base/StaticReset.h"
#include "scene/SceneObject.h"

namespace platform {
namespace {

std::vector<Ref<Renderer>>& Enabled() {
    static std::vector<Ref<Renderer>> list;
    static ResetHook reset([] { list.clear(); });
    return list;
}

Bounds WorldBox(const Matrix4x4& m, const Bounds& local) {
    const Vector3 lo = local.min(), hi = local.max();
    Bounds out(m.MultiplyPoint3x4(lo), Vector3::zero());
    for (int i = 1; i < 8; ++i)
        out.Encapsulate(m.MultiplyPoint3x4({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
    return out;
}

Transform* FindDeep(Transform& t, const std::string& name) {
    if (t.gameObject().name() == name) return &t;
    for (Transform* c : t.Children())
        if (Transform* hit = FindDeep(*c, name)) return hit;
    return nullptr;
}

}  // namespace

// ---- Renderer ------------------------------------------------------------------------------------

Material* Renderer::sharedMaterial() const { return _materials.empty() ? nullptr : _materials[0].TryGet(); }

void Renderer::SetSharedMaterial(Material* m) {
    if (_materials.empty()) _materials.resize(1);
    _materials[0] = Ref<Material>(m);
    if (!_instances.empty()) _instances[0].reset();
}

void Renderer::SetSharedMaterials(std::vector<Ref<Material>> list) {
    _materials = std::move(list);
    _instances.clear();
}

Material* Renderer::Instance(std::size_t slot) {
    if (slot >= _materials.size()) return nullptr;
    if (_instances.size() < _materials.size()) _instances.resize(_materials.size());
    if (!_instances[slot]) {
        Material* shared = _materials[slot].TryGet();
        if (!shared) return nullptr;
        _instances[slot] = Material::Clone(*shared);
    }
    return _instances[slot].get();
}

Material* Renderer::material() { return Instance(0); }

std::vector<Material*> Renderer::materials() {
    std::vector<Material*> out;
    for (std::size_t i = 0; i < _materials.size(); ++i) out.push_back(Instance(i));
    return out;
}

Material* Renderer::renderMaterial(int index) const {
    if (index < 0 || index >= materialCount()) return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (i < _instances.size() && _instances[i]) return _instances[i].get();
    return _materials[i].TryGet();
}

Bounds Renderer::bounds() const { return Bounds(transform().position(), Vector3::zero()); }

void Renderer::OnEnable() {
    auto& list = Enabled();
    Ref<Renderer> self(this);
    if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
}

void Renderer::OnDisable() {
    Ref<Renderer> self(this);
    std::erase_if(Enabled(), [&](const Ref<Renderer>& r) { return !r || r.SameAs(self); });
}

void Renderer::OnDestroy() { _instances.clear(); }

void Renderer::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    v("materials", _materials);
}

std::vector<Renderer*> Renderer::All() {
    std::vector<Renderer*> out;
    for (const Ref<Renderer>& r : Enabled())
        if (Renderer* p = r.TryGet(); p && p->isActiveAndEnabled()) out.push_back(p);
    return out;
}

// ---- MeshRenderer --------------------------------------------------------------------------------

Bounds MeshRenderer::bounds() const {
    const Mesh* m = mesh();
    if (!m) return Renderer::bounds();
    return WorldBox(transform().localToWorldMatrix(), m->bounds());
}

void MeshRenderer::Fields(FieldVisitor& v) {
    Renderer::Fields(v);
    v("mesh", _mesh);
}

// ---- SkinnedMeshRenderer -------------------------------------------------------------------------

int SkinnedMeshRenderer::BindBonesByName() {
    const Mesh* m = sharedMesh();
    if (!m) return 0;
    Transform* root = rootBone();
    if (!root) root = &transform().root();
    std::vector<Ref<Transform>> bones;
    int found = 0;
    for (const std::string& name : m->boneNames()) {
        Transform* t = FindDeep(*root, name);
        found += t != nullptr;
        bones.emplace_back(t);
    }
    _bones = std::move(bones);
    return found;
}

std::vector<Vector3> SkinnedMeshRenderer::Skin(const Mesh& mesh, std::vector<Vector3>* normals) const {
    const auto& verts = mesh.vertices();
    const auto& weights = mesh.boneWeights();
    const auto& poses = mesh.bindposes();
    const Matrix4x4 toWorld = transform().localToWorldMatrix();
    // Per bone: mesh space -> world, or none when the bone is missing.
    std::vector<Matrix4x4> skin(poses.size());
    std::vector<bool> live(poses.size(), false);
    for (std::size_t b = 0; b < poses.size() && b < _bones.size(); ++b)
        if (const Transform* t = _bones[b].TryGet()) {
            skin[b] = t->localToWorldMatrix() * poses[b];
            live[b] = true;
        }
    const std::vector<Vector3>& srcNormals = mesh.normals();
    const bool withNormals = normals && srcNormals.size() == verts.size();
    std::vector<Vector3> out(verts.size());
    if (withNormals) normals->assign(verts.size(), Vector3::zero());
    for (std::size_t i = 0; i < verts.size(); ++i) {
        Vector3 p{}, n{};
        float total = 0;
        if (i < weights.size())
            for (int k = 0; k < 4; ++k) {
                const float w = weights[i].weight[size_t(k)];
                const int b = weights[i].boneIndex[size_t(k)];
                if (!(w > 0) || b < 0 || size_t(b) >= skin.size() || !live[size_t(b)]) continue;
                p += skin[size_t(b)].MultiplyPoint3x4(verts[i]) * w;
                if (withNormals) n += skin[size_t(b)].MultiplyVector(srcNormals[i]) * w;
                total += w;
            }
        if (total > 0) {
            out[i] = p * (1.0f / total);
            if (withNormals) (*normals)[i] = n.normalized();
        } else {
            out[i] = toWorld.MultiplyPoint3x4(verts[i]);
            if (withNormals) (*normals)[i] = toWorld.MultiplyVector(srcNormals[i]).normalized();
        }
    }
    return out;
}

void SkinnedMeshRenderer::BakeMesh(Mesh& out) {
    const Mesh* m = sharedMesh();
    if (!m) {
        out.Clear();
        return;
    }
    if (_bones.empty() && !m->boneNames().empty()) BindBonesByName();
    std::vector<Vector3> normals;
    std::vector<Vector3> world = Skin(*m, &normals);
    const Matrix4x4 toLocal = transform().worldToLocalMatrix();
    for (Vector3& p : world) p = toLocal.MultiplyPoint3x4(p);
    for (Vector3& n : normals) n = toLocal.MultiplyVector(n).normalized();
    out.Clear();
    out.SetVertices(std::move(world));
    out.SetTriangles(m->triangles());
    if (!normals.empty()) out.SetNormals(std::move(normals));
    if (m->uv().size() == m->vertices().size()) out.SetUV(m->uv());
}

Bounds SkinnedMeshRenderer::bounds() const {
    const Mesh* m = sharedMesh();
    if (!m || m->vertexCount() == 0) return Renderer::bounds();
    const std::vector<Vector3> world = Skin(*m, nullptr);
    Bounds b(world[0], Vector3::zero());
    for (const Vector3& p : world) b.Encapsulate(p);
    return b;
}

void SkinnedMeshRenderer::Fields(FieldVisitor& v) {
    Renderer::Fields(v);
    v("mesh", _mesh);
    v("bones", _bones);
    v("rootBone", _rootBone);
}

}  // namespace platform
