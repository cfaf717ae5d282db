/*
 * Tracks which renderers are enabled, works out what a camera draws, and deforms skinned meshes on
 * the CPU. Enabling appends a numbered entry to one shared list; disabling only zeroes the
 * renderer's number, and the stale entry is swept out when the list is next read or is full.
 * Visible takes its candidates from that list, culls them by world box and orders them. Skin does
 * the deforming for both BakeMesh and the exact bounds, while CullingBounds estimates a box
 * without it. Own material copies sit in a vector parallel to the shared materials, are filled on
 * demand and take precedence when drawing.
 */
#include "render/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/StaticReset.h"
#include "render/Camera.h"
#include "scene/SceneObject.h"

namespace platform {
namespace {

/// An enabled renderer and the number it was listed under; the entry goes stale when the renderer
/// is disabled (its number changes), so that disabling never searches the list.
struct Listed {
    // May outlive its renderer: Enabled() drops an entry whose TryGet gives null.
    Ref<Renderer> ref;
    std::uint64_t number;
};
// Keeps counting when the list is cleared, so a number stands for one enabling. The first one
// handed out is 1, which leaves 0 to mean "not listed".
std::uint64_t g_lastListed = 0;

std::vector<Listed>& EnabledList() {
    static std::vector<Listed> list;
    static ResetHook reset([] { list.clear(); });
    return list;
}

/// The list without stale entries, in enabling order.
const std::vector<Listed>& Enabled() {
    // A renderer enabled as 5, disabled and enabled again as 9 has two entries for a while; only 9
    // matches its current number, so it is listed once, at its new place.
    std::erase_if(EnabledList(), [](const Listed& e) {
        const Renderer* r = e.ref.TryGet();
        return !r || r->listedAs() != e.number;
    });
    return EnabledList();
}

Bounds WorldBox(const Matrix4x4& m, const Bounds& local) {
    const Vector3 lo = local.min(), hi = local.max();
    Bounds out(m.MultiplyPoint3x4(lo), Vector3::zero());
    // The bits of i pick the corner: i = 5 (binary 101) takes hi.x, lo.y, hi.z. Corner 0 started
    // the box. All eight are needed because a rotation can make any of them the outermost.
    for (int i = 1; i < 8; ++i)
        out.Encapsulate(m.MultiplyPoint3x4({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
    return out;
}

/// The six planes (a, b, c, d: inside where a x + b y + c z + d >= 0) of the clip volume of
/// `viewProj`, -w <= x, y, z <= w.
std::array<Vector4, 6> FrustumPlanes(const Matrix4x4& viewProj) {
    const Vector4 r0 = viewProj.GetRow(0), r1 = viewProj.GetRow(1), r2 = viewProj.GetRow(2),
                  r3 = viewProj.GetRow(3);
    // From -w <= x follows x + w >= 0, which is row 3 plus row 0 applied to the point; x <= w
    // gives row 3 minus row 0, and likewise for y and z. The planes are not normalised, which is
    // enough for a test that looks only at the sign.
    return {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
}

/// False when the box lies wholly on the outer side of one of the planes (it cannot be seen).
bool InFrustum(const std::array<Vector4, 6>& planes, const Bounds& box) {
    const Vector3 c = box.center, e = box.extents;
    for (const Vector4& p : planes) {
        // The corner furthest along the plane's normal.
        const float reach = std::abs(p.x) * e.x + std::abs(p.y) * e.y + std::abs(p.z) * e.z;
        // With the plane (1, 0, 0, 0), a centre at x = -3 and an extent of 2 give -1, so the box
        // is out; an extent of 4 gives 1 and it stays. A box outside near a frustum corner may be
        // wholly behind no single plane and still pass, so the test errs towards drawing.
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w + reach < 0) return false;
    }
    return true;
}

/// What a backend blends: slot 0's `_Color` with an alpha below 0.999.
bool SeeThrough(const Renderer& r) {
    // Asks for the material actually drawn with, so fading a renderer's own copy moves that
    // renderer alone to the blended group. No material, or one without `_Color`, counts as opaque.
    const Material* m = r.renderMaterial(0);
    return m && m->HasProperty("_Color") && m->GetColor("_Color").a < 0.999f;
}

// Tests the starting object itself before its children, and finishes one child's whole subtree
// before the next sibling; with duplicate names the first in that order wins.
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
    // Frees the copy at once, so a pointer obtained earlier from material() must not be used after
    // this. The next material() call clones the new shared material.
    if (!_instances.empty()) _instances[0].reset();
}

void Renderer::SetSharedMaterials(std::vector<Ref<Material>> list) {
    _materials = std::move(list);
    // Every copy goes, as a slot may now hold an unrelated material; pointers from material() and
    // materials() end here too.
    _instances.clear();
}

Material* Renderer::Instance(std::size_t slot) {
    if (slot >= _materials.size()) return nullptr;
    // Growing moves only the owning pointers, so copies already handed out keep their addresses.
    if (_instances.size() < _materials.size()) _instances.resize(_materials.size());
    if (!_instances[slot]) {
        Material* shared = _materials[slot].TryGet();
        // Nothing is stored for an empty slot, so a later call tries again once a shared material
        // is there.
        if (!shared) return nullptr;
        _instances[slot] = Material::Clone(*shared);
    }
    return _instances[slot].get();
}

Material* Renderer::material() { return Instance(0); }

std::vector<Material*> Renderer::materials() {
    std::vector<Material*> out;
    // Clones every slot that has no copy yet. A slot without a material adds nullptr, so positions
    // in the result match slot numbers.
    for (std::size_t i = 0; i < _materials.size(); ++i) out.push_back(Instance(i));
    return out;
}

// Never makes a copy, so drawing leaves shared materials shared. A copy that exists is returned
// even if its shared material has since gone.
Material* Renderer::renderMaterial(int index) const {
    if (index < 0 || index >= materialCount()) return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (i < _instances.size() && _instances[i]) return _instances[i].get();
    return _materials[i].TryGet();
}

Bounds Renderer::bounds() const { return Bounds(transform().position(), Vector3::zero()); }

void Renderer::OnEnable() {
    if (_listedAs != 0) return;  // listed already
    _listedAs = ++g_lastListed;
    std::vector<Listed>& list = EnabledList();
    // Stale entries go when the list is read (a camera drawing); where nothing reads it (a
    // headless run) they go here, before the list would grow: it stays in proportion to the
    // renderers enabled now, at an amortised constant cost per enable.
    if (list.size() == list.capacity()) {
        Enabled();
        // Doubles only if more than half the entries survived the sweep. At capacity 8, 5
        // survivors lead to 16, while 4 leave room for four more enables before the next sweep.
        if (list.size() * 2 > list.capacity()) list.reserve(list.capacity() * 2);
    }
    list.push_back({Ref<Renderer>(this), _listedAs});
}

// No entry carries 0, so the renderer's entry is stale from here on.
void Renderer::OnDisable() { _listedAs = 0; }

void Renderer::OnDestroy() { _instances.clear(); }

void Renderer::Fields(FieldVisitor& v) {
    Behaviour::Fields(v);
    // Only the shared materials are visited; own copies are not part of the renderer's data.
    v("materials", _materials);
}

std::vector<Renderer*> Renderer::All() {
    std::vector<Renderer*> out;
    for (const Listed& e : Enabled())
        if (Renderer* p = e.ref.TryGet(); p && p->isActiveAndEnabled()) out.push_back(p);
    return out;
}

std::vector<Renderer*> Renderer::Visible(const Camera& camera) {
    // The right-hand matrix applies first: world to camera, then camera to clip space, which is
    // the space FrustumPlanes expects.
    const Matrix4x4 viewProj = camera.projectionMatrix() * camera.worldToCameraMatrix();
    const std::array<Vector4, 6> planes = FrustumPlanes(viewProj);
    const Vector3 eye = camera.transform().position(), ahead = camera.transform().forward();
    const int mask = camera.cullingMask();
    struct Item {
        Renderer* renderer;
        float depth;  // of its bounds' centre
    };
    std::vector<Item> opaque;
    std::vector<Renderer*> seeThrough;
    for (const Listed& e : Enabled()) {
        Renderer* r = e.ref.TryGet();
        if (!r || !r->isActiveAndEnabled()) continue;
        const int layer = r->gameObject().layer();
        // A layer outside 0..31 has no bit in the mask: the range check keeps the shift valid and
        // lets such a renderer through.
        if (layer >= 0 && layer < 32 && !(mask & (1 << layer))) continue;
        auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(r);
        // A skinned renderer's own bounds would skin it on the CPU.
        const Bounds box = skinned ? skinned->CullingBounds() : r->bounds();
        if (!InFrustum(planes, box)) continue;
        if (SeeThrough(*r))
            seeThrough.push_back(r);
        else
            opaque.push_back({r, Vector3::Dot(box.center - eye, ahead)});
    }
    std::stable_sort(opaque.begin(), opaque.end(),
                     [](const Item& a, const Item& b) { return a.depth < b.depth; });

    std::vector<Renderer*> out;
    out.reserve(opaque.size() + seeThrough.size());
    for (const Item& i : opaque) out.push_back(i.renderer);
    out.insert(out.end(), seeThrough.begin(), seeThrough.end());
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
        // A name that was not found still adds an empty entry, so that bone index b goes on
        // matching name b and bind pose b.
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
            // The bind pose first takes a vertex from mesh space into the bone's space, then the
            // bone's present placement takes it to the world.
            skin[b] = t->localToWorldMatrix() * poses[b];
            live[b] = true;
        }
    const std::vector<Vector3>& srcNormals = mesh.normals();
    // If the mesh lacks one normal per vertex, the caller's vector is left untouched; BakeMesh
    // passes an empty one and reads "still empty" as "no normals".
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
                // Written as !(w > 0) so that a NaN weight is skipped as well.
                if (!(w > 0) || b < 0 || size_t(b) >= skin.size() || !live[size_t(b)]) continue;
                p += skin[size_t(b)].MultiplyPoint3x4(verts[i]) * w;
                if (withNormals) n += skin[size_t(b)].MultiplyVector(srcNormals[i]) * w;
                total += w;
            }
        if (total > 0) {
            // Makes up for skipped bones: with weights 0.5, 0.3 and 0.2 and the last bone missing,
            // total is 0.8 and the others count as 0.625 and 0.375. The normal needs no division
            // since it is normalised.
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
    // Skin gives world positions; taking them back through the renderer's transform means that
    // drawing `out` with that transform puts them where the bones had them.
    const Matrix4x4 toLocal = transform().worldToLocalMatrix();
    for (Vector3& p : world) p = toLocal.MultiplyPoint3x4(p);
    for (Vector3& n : normals) n = toLocal.MultiplyVector(n).normalized();
    // The triangles and UVs are read from the source mesh after this, so `out` must not be the
    // shared mesh itself.
    out.Clear();
    out.SetVertices(std::move(world));
    out.SetTriangles(m->triangles());
    if (!normals.empty()) out.SetNormals(std::move(normals));
    if (m->uv().size() == m->vertices().size()) out.SetUV(m->uv());
}

// Skins the whole mesh on every call and, being const, does not bind bones by name: while `bones`
// is empty, each vertex counts at its rest position.
Bounds SkinnedMeshRenderer::bounds() const {
    const Mesh* m = sharedMesh();
    if (!m || m->vertexCount() == 0) return Renderer::bounds();
    const std::vector<Vector3> world = Skin(*m, nullptr);
    Bounds b(world[0], Vector3::zero());
    for (const Vector3& p : world) b.Encapsulate(p);
    return b;
}

Bounds SkinnedMeshRenderer::CullingBounds() {
    const Mesh* m = sharedMesh();
    if (!m || m->vertexCount() == 0) return Renderer::bounds();
    if (_bones.empty() && !m->boneNames().empty()) BindBonesByName();
    const auto& verts = m->vertices();
    const auto& weights = m->boneWeights();
    const auto& poses = m->bindposes();
    // The pass over all vertices runs only when the mesh's revision or its number of bind poses
    // differs from what was noted; other calls cost time per bone.
    if (_reachRevision != m->revision() || _reach.size() != poses.size()) {
        // -1 rather than 0 marks a bone without vertices, because a vertex exactly at the bone has
        // a reach of 0.
        _reach.assign(poses.size(), -1.0f);
        _reachRest = false;
        for (std::size_t i = 0; i < verts.size(); ++i) {
            bool placed = false;
            if (i < weights.size())
                for (int k = 0; k < 4; ++k) {
                    const float w = weights[i].weight[size_t(k)];
                    const int b = weights[i].boneIndex[size_t(k)];
                    if (!(w > 0) || b < 0 || size_t(b) >= poses.size()) continue;
                    _reach[size_t(b)] =
                        std::max(_reach[size_t(b)], poses[size_t(b)].MultiplyPoint3x4(verts[i]).magnitude());
                    placed = true;
                }
            _reachRest = _reachRest || !placed;
        }
        _reachRevision = m->revision();
    }
    bool rest = _reachRest, any = false;
    Bounds out;
    auto add = [&](const Bounds& b) {
        // The first box replaces the default one, which would otherwise be merged into the result.
        if (!any)
            out = b;
        else
            out.Encapsulate(b);
        any = true;
    };
    // A blended vertex is an average, with positive weights adding up to 1, of points that each
    // lie in one bone's box, so a box around all of these holds it too.
    for (std::size_t b = 0; b < _reach.size(); ++b) {
        if (_reach[b] < 0) continue;
        const Transform* t = b < _bones.size() ? _bones[b].TryGet() : nullptr;
        if (!t) {
            rest = true;  // its vertices fall back on the other bones or their rest position
            continue;
        }
        // A vertex at distance d from the bone moves at most |M| d from where the bone is: the
        // Frobenius norm of the 3 x 3 part bounds any stretch.
        const Matrix4x4 place = t->localToWorldMatrix();
        float norm2 = 0;
        for (int c = 0; c < 3; ++c) {
            const Vector4 col = place.GetColumn(c);
            norm2 += col.x * col.x + col.y * col.y + col.z * col.z;
        }
        // The norm may overestimate but not fall short: a uniform scale of 2 gives sqrt(12), about
        // 3.46, where 2 would do.
        const float r = _reach[b] * std::sqrt(norm2);
        // Bounds takes the full size, hence twice the radius.
        add(Bounds(place.GetPosition(), Vector3(r, r, r) * 2.0f));
    }
    if (rest) add(WorldBox(transform().localToWorldMatrix(), m->bounds()));
    return out;
}

// The reach cache is not visited, since CullingBounds derives it from the mesh.
void SkinnedMeshRenderer::Fields(FieldVisitor& v) {
    Renderer::Fields(v);
    v("mesh", _mesh);
    v("bones", _bones);
    v("rootBone", _rootBone);
}

}  // namespace platform
