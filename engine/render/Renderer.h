#pragma once
// Renderers: what draws a mesh with materials. MeshRenderer draws a mesh rigidly with its object;
// SkinnedMeshRenderer deforms its mesh by a list of bone transforms.
//
// Materials: a renderer holds shared materials (assets, one per slot). material() gives the
// renderer its own copy of slot 0, made on first access and kept until the renderer is destroyed
// or the slot's shared material is replaced; from then on the renderer draws with its copy, so
// changing it (a colour turning grey) touches no other renderer. A clone of a renderer starts
// from the shared materials again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/Bounds.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "scene/Behaviour.h"

namespace platform {

class Camera;

class Renderer : public Behaviour {
public:
    /// The shared material of slot 0, or nullptr.
    Material* sharedMaterial() const;
    /// Replaces the shared material of slot 0 (and drops the renderer's own copy of it).
    void SetSharedMaterial(Material* m);
    const std::vector<Ref<Material>>& sharedMaterials() const { return _materials; }
    /// Replaces every shared material (and drops every own copy).
    void SetSharedMaterials(std::vector<Ref<Material>> list);
    /// The renderer's own copy of slot 0, made from the shared one on first access ("<name> (Instance)");
    /// nullptr when slot 0 has no shared material.
    Material* material();
    /// Own copies of every slot, made as for material().
    std::vector<Material*> materials();
    /// What slot `index` draws with: the own copy when one was made, else the shared material.
    Material* renderMaterial(int index) const;
    int materialCount() const { return static_cast<int>(_materials.size()); }

    /// World-space box around what is drawn (an empty box at the object's position when nothing is).
    virtual Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;
    /// Frees the own copies at once, so handles to them read null with the renderer's.
    void OnDestroy() override;
    /// materials.
    void Fields(FieldVisitor& v) override;

    /// The enabled renderers on active objects, in the order they were enabled (for a backend).
    static std::vector<Renderer*> All();
    /// What `camera` draws, the list a backend draws from: the enabled renderers on active objects
    /// in the camera's culling mask whose world bounds (SkinnedMeshRenderer::CullingBounds for
    /// skinned ones) reach into its view, the frustum of its projection and placement. Opaque
    /// renderers come first, nearest first by the camera depth of their bounds' centre (equal
    /// depths in enabling order), so a depth-testing backend rejects what they hide before shading
    /// it; see-through ones (slot 0 drawing with a `_Color` whose alpha is below 0.999, which a
    /// backend blends) follow in enabling order.
    static std::vector<Renderer*> Visible(const Camera& camera);

    /// The number the renderer's entry in the enabled list carries, 0 while it has none.
    std::uint64_t listedAs() const { return _listedAs; }

private:
    Material* Instance(std::size_t slot);

    std::uint64_t _listedAs = 0;

    std::vector<Ref<Material>> _materials;
    std::vector<std::unique_ptr<Material>> _instances;  // per slot, null until asked for
};

class MeshRenderer : public Renderer {
public:
    Mesh* mesh() const { return _mesh.TryGet(); }
    void SetMesh(Mesh* m) { _mesh = Ref<Mesh>(m); }
    /// The mesh's bounds carried into world space (the box around its eight corners).
    Bounds bounds() const override;
    /// materials, mesh.
    void Fields(FieldVisitor& v) override;

private:
    Ref<Mesh> _mesh;
};

class SkinnedMeshRenderer : public Renderer {
public:
    Mesh* sharedMesh() const { return _mesh.TryGet(); }
    void SetSharedMesh(Mesh* m) { _mesh = Ref<Mesh>(m); }
    /// Per bind pose of the mesh, the transform that drives it.
    const std::vector<Ref<Transform>>& bones() const { return _bones; }
    void SetBones(std::vector<Ref<Transform>> bones) { _bones = std::move(bones); }
    /// Where bones are looked up by name; the top of the renderer's hierarchy when unset.
    Transform* rootBone() const { return _rootBone.TryGet(); }
    void SetRootBone(Transform* t) { _rootBone = Ref<Transform>(t); }

    /// Fills `bones` from the mesh's bone names, each the first object of that name below the
    /// root bone (depth first); returns how many were found. Done by BakeMesh when `bones` is empty.
    int BindBonesByName();
    /// Writes the deformed mesh, relative to the renderer's transform, into `out`: each vertex
    /// moved by its weighted bones (bone placement x bind pose). Weights of missing or destroyed
    /// bones are left out and the rest renormalised; a vertex with none keeps its rest position.
    void BakeMesh(Mesh& out);
    /// The world-space box around the deformed vertices.
    Bounds bounds() const override;
    /// A world-space box that holds every vertex where BakeMesh would put it, found without
    /// skinning: around each bone as it stands now, the reach of its vertices at bind time (scaled
    /// by the bone's placement), and the rest mesh where vertices keep their rest position (no
    /// weight, or a missing bone). Binds the bones by name first, as BakeMesh does.
    Bounds CullingBounds();
    /// materials, mesh, bones, rootBone.
    void Fields(FieldVisitor& v) override;

private:
    std::vector<Vector3> Skin(const Mesh& mesh, std::vector<Vector3>* normals) const;

    Ref<Mesh> _mesh;
    std::vector<Ref<Transform>> _bones;
    Ref<Transform> _rootBone;
    // Per bind pose, the furthest of its weighted vertices from it at bind time (-1: none), for
    // the mesh at the revision noted; `_reachRest`: some vertex has no weight to place it.
    std::uint64_t _reachRevision = 0;
    std::vector<float> _reach;
    bool _reachRest = false;
};

}  // namespace platform
