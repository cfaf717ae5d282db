#pragma once
// Inactive copies of object templates, grouped by the template's path in the built-in resources,
// taken with Put and given back with Push instead of being created and destroyed each time.
//
// The idle copies are children of the pool's scene object, which survives scene loads; the queues
// themselves are static and outlive the component. Put and Push need an ObjectPool placed in a
// scene: the pool is not created on demand.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/SingleMonoObj.h"
#include "scene/SceneObject.h"

/// A template to copy ahead of time.
class ObjInfo {
public:
    /// Template path in the built-in resources.
    std::string PrefabsPath;
    /// Copies to create when the pool starts.
    int32_t Number = 0;

    bool operator==(const ObjInfo&) const = default;
};
/// JSON form: {"PrefabsPath": ..., "Number": ...}, missing members keep their defaults.
void to_json(nlohmann::json& j, const ObjInfo& o);
void from_json(const nlohmann::json& j, ObjInfo& o);

/// Something that can be given back; nothing implements it yet.
class IReclaim {
public:
    virtual ~IReclaim() = default;
    virtual void Reclaim() = 0;
};

class ObjectPool : public SingleMonoObj<ObjectPool> {
public:
    /// Copies created whenever a path's queue must be filled or refilled on demand.
    int32_t MinCreateNum = 5;
    /// At most this many idle copies per path are kept when objects are given back.
    int32_t MaxObjNum = 150;
    /// Templates copied ahead of time when the pool starts, in order.
    std::vector<ObjInfo> objInfo;

    /// Idle copies by template path, oldest first.
    static std::unordered_map<std::string, std::deque<platform::Ref<platform::SceneObject>>> cache;

    /// `_Put` on the registered pool (throws MissingReferenceError when there is none).
    static platform::SceneObject* Put(const std::string& path);
    /// `_Push` on the registered pool (throws MissingReferenceError when there is none).
    static void Push(const std::string& path, platform::SceneObject* obj);

    /// An idle copy of the template at `path`, activated and still a child of the pool. Copies
    /// destroyed while idle are skipped (one information line "对象已被销毁" each). nullptr when
    /// the template does not exist, or when an empty queue cannot be refilled.
    platform::SceneObject* _Put(const std::string& path);
    /// Deactivates `obj`, moves it under the pool at local position 0 and queues it under `path`;
    /// destroys it instead when that queue already holds MaxObjNum copies. An object already idle in
    /// that queue is not queued twice; a null or destroyed object is ignored.
    void _Push(const std::string& path, platform::SceneObject* obj);

    /// MinCreateNum, MaxObjNum, objInfo (a list of {"PrefabsPath", "Number"}).
    void Fields(platform::FieldVisitor& v) override;

protected:
    /// Keeps the pool across scene loads and creates the copies of `objInfo`.
    void Init() override;

private:
    void CrateParfabs(const ObjInfo& info);
    /// Creates `number` idle copies; returns how many it created (0 and the error line
    /// "资源不存在：" + path when the template does not exist).
    int CrateParfabs(const std::string& path, int number);
};
