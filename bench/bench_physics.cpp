// One physics step of the run's heaviest scene: a swarm of kinematic sphere colliders (children of
// one moving object with a kinematic body) passing 40 static trigger gates, with 10 standing
// ragdolls (dynamic root on the ground, kinematic limbs with disabled colliders, idle joints) and
// every contact event delivered to a behaviour. Beside it, plain Bullet worlds with the same
// bodies, moved the same way, their trigger overlaps diffed into enters and exits, each delivered
// to the gate's listener:
//
//   BM_EngineVsCompound          the engine and the strongest plain design (the swarm as one
//                                kinematic body with a compound of the fists' spheres, moved once a
//                                step) stepped in turn in one run; prints the ratio and whether both
//                                did the same work (same trigger events, same fist positions)
//   BM_EngineStep                the engine alone
//   BM_CompoundBulletStep        the compound design alone
//   BM_PerFistBodiesBulletStep   the naive design: a kinematic body per fist, each moved every step
//
// Layouts: "game" scatters the fists over a disc of radius 2, as the swarm does from 60 fists on
// (so the cloud gets denser with the count); "spread" keeps the density of 60 fists in that disc
// and widens the disc and the gates instead.
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "physics/Collider.h"
#include "physics/Joint.h"
#include "physics/Physics.h"
#include "physics/PhysicsBody.h"
#include "physics/PhysicsWorld.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"

using namespace platform;

namespace {

constexpr int kGates = 40;
constexpr float kGateSpacing = 5;
constexpr float kStepMove = 0.2f;  // 10 m/s at 0.02 s a step
constexpr float kFistRadius = 0.15f;
constexpr float kLap = kGates * kGateSpacing + 10;

float DiscRadius(int n, bool game) { return game ? 2.0f : 2.0f * std::sqrt(float(n) / 60.0f); }

/// Fist positions in the swarm's space: the same sequence for both worlds.
std::vector<Vector3> FistLayout(int n, bool game) {
    std::vector<Vector3> out;
    const float r = DiscRadius(n, game);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 2 - 1;
    };
    while (int(out.size()) < n) {
        const float x = next(), y = next();
        if (x * x + y * y <= 1) out.push_back({x * r, 1.5f + y * r * 0.5f, 0});
    }
    return out;
}

struct GateCounter : Behaviour {
    long enters = 0, exits = 0;
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerExit(Collider&) override { ++exits; }
};

// ---- the engine's world --------------------------------------------------------------------------

struct EngineScene {
    SceneObject* swarm = nullptr;
    std::vector<GateCounter*> gates;
    std::vector<Transform*> models;  // the fists' collider objects, in layout order

    EngineScene(int n, bool game, bool triggerFists) {
        Engine::Reset();
        RegisterPhysicsComponents();
        const float r = DiscRadius(n, game);
        SceneObject* ground = SceneObject::Create("Ground");
        ground->transform().SetPosition({0, -0.5f, kLap / 2});
        ground->AddComponent<BoxCollider>()->SetSize({2 * r + 40, 1, kLap + 20});
        for (int g = 0; g < kGates; ++g) {
            SceneObject* gate = SceneObject::Create("Gate");
            gate->transform().SetPosition({0, 1.5f, 5 + g * kGateSpacing});
            auto* box = gate->AddComponent<BoxCollider>();
            box->SetSize({2 * r + 2, r + 3, 0.5f});
            box->SetIsTrigger(true);
            gates.push_back(gate->AddComponent<GateCounter>());
        }
        for (int e = 0; e < 10; ++e) MakeEnemy({(e % 2 ? 1 : -1) * (r + 4), 0, 10.0f + e * 18});
        swarm = SceneObject::Create("Swarm");
        swarm->AddComponent<PhysicsBody>()->SetIsKinematic(true);
        for (const Vector3& p : FistLayout(n, game)) {
            SceneObject* fist = SceneObject::Create("Fist");
            fist->transform().SetParent(&swarm->transform(), false);
            fist->transform().SetLocalPosition(p);
            SceneObject* model = SceneObject::Create("Model");
            model->SetTag("Fist");
            model->transform().SetParent(&fist->transform(), false);
            models.push_back(&model->transform());
            auto* sphere = model->AddComponent<SphereCollider>();
            sphere->SetRadius(kFistRadius);
            sphere->SetIsTrigger(triggerFists);
        }
        Physics::Simulate(0.02f);  // builds everything
    }
    ~EngineScene() { Engine::Reset(); }

    /// An enemy as it stands: dynamic root (upright) on the ground, a chain of kinematic limbs
    /// with disabled colliders, joints idle until the limbs turn dynamic.
    static void MakeEnemy(Vector3 at) {
        SceneObject* root = SceneObject::Create("Enemy");
        root->transform().SetPosition(at);
        root->AddComponent<PhysicsBody>()->SetFreezeRotation(true);
        auto* box = root->AddComponent<BoxCollider>();
        box->SetSize({0.6f, 1.8f, 0.6f});
        box->SetCenter({0, 0.9f, 0});
        Transform* parent = &root->transform();
        PhysicsBody* previous = nullptr;
        for (int i = 0; i < 11; ++i) {
            SceneObject* limb = SceneObject::Create(i == 0 ? "mixamorig:Hips" : "Limb");
            limb->transform().SetParent(parent, false);
            limb->transform().SetLocalPosition({0, i == 0 ? 0.9f : 0.15f, 0});
            auto* c = limb->AddComponent<CapsuleCollider>();
            c->SetRadius(0.08f);
            c->SetHeight(0.4f);
            c->SetEnabled(false);
            auto* b = limb->AddComponent<PhysicsBody>();
            b->SetIsKinematic(true);
            if (previous) limb->AddComponent<CharacterJoint>()->SetConnectedBody(Ref(previous));
            previous = b;
            parent = &limb->transform();
        }
    }

    void Step() {
        Transform& t = swarm->transform();
        Vector3 p = t.position();
        p.z = p.z + kStepMove > kLap ? 0 : p.z + kStepMove;
        t.SetPosition(p);
        Physics::Simulate(0.02f);
    }

    long Events() const {
        long e = 0;
        for (const GateCounter* g : gates) e += g->enters + g->exits;
        return e;
    }

    std::vector<Vector3> FistPositions() const {
        std::vector<Vector3> out;
        for (const Transform* t : models) out.push_back(t->position());
        return out;
    }
};

// ---- plain Bullet worlds -------------------------------------------------------------------------

/// A plain world's contact callback: what a game on bare Bullet calls for each trigger change.
struct BareListener {
    virtual ~BareListener() = default;
    virtual void OnEnter() { ++enters; }
    virtual void OnExit() { ++exits; }
    long enters = 0, exits = 0;
};

/// The same scene in a plain Bullet world, in one of two designs:
///  - PerFistBodies: every fist its own kinematic body in the default broadphase, each moved every
///    step (the naive design);
///  - Compound: the swarm as one kinematic body whose compound shape holds the fists' spheres in
///    the swarm's space, moved once a step (the strongest plain design for this job; a child's
///    local transform changes only when its fist moves inside the swarm, which none does here).
/// Both register Bullet's exact sphere-box test. Trigger overlaps are diffed into enters and exits
/// per (fist, gate) pair, and each is delivered to the gate's listener (a virtual call found
/// through the object's user pointer), as the engine delivers them to the gates' behaviours.
struct BareScene {
    enum class Design { PerFistBodies, Compound };
    enum : int { kGround = 1, kKinematic = 2, kTrigger = 4, kDynamic = 8, kLimb = 16 };
    Design design;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btSphereBoxCollisionAlgorithm::CreateFunc sphereBox, boxSphere;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btRigidBody*> fists;   // PerFistBodies
    btRigidBody* swarmBody = nullptr;  // Compound
    std::vector<btVector3> local;
    btVector3 swarm{0, 0, 0};
    std::vector<uint64_t> touching, previous, changed;
    std::vector<std::unique_ptr<BareListener>> listeners;  // the gates' (by the objects' user pointers)
    long events = 0;

    BareScene(int n, bool game, Design d, bool triggerFists = false) : design(d) {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 16384;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 16384;
        config = std::make_unique<btDefaultCollisionConfiguration>(info);
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        boxSphere.m_swapped = true;
        dispatcher->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
        dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                          config.get());
        world->setGravity(btVector3(0, -9.81f, 0));
        const float r = DiscRadius(n, game);
        auto shape = [&](btCollisionShape* s) {
            shapes.emplace_back(s);
            return s;
        };
        auto place = [](btCollisionObject* o, btVector3 at) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(at);
            o->setWorldTransform(t);
            o->setInterpolationWorldTransform(t);
        };
        auto* ground = new btCollisionObject();
        ground->setCollisionShape(shape(new btBoxShape(btVector3(r + 20, 0.5f, kLap / 2 + 10))));
        place(ground, btVector3(0, -0.5f, kLap / 2));
        world->addCollisionObject(ground, kGround, kDynamic);
        objects.emplace_back(ground);
        btCollisionShape* gateShape = shape(new btBoxShape(btVector3(r + 1, (r + 3) / 2, 0.25f)));
        for (int g = 0; g < kGates; ++g) {
            auto* o = new btCollisionObject();
            o->setCollisionShape(gateShape);
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            place(o, btVector3(0, 1.5f, 5 + g * kGateSpacing));
            listeners.push_back(std::make_unique<BareListener>());
            o->setUserPointer(listeners.back().get());
            world->addCollisionObject(o, kTrigger, kKinematic | kDynamic);
            objects.emplace_back(o);
        }
        btCollisionShape* enemyShape = shape(new btBoxShape(btVector3(0.3f, 0.9f, 0.3f)));
        btCollisionShape* empty = shape(new btEmptyShape());
        for (int e = 0; e < 10; ++e) {
            btVector3 at((e % 2 ? 1 : -1) * (r + 4), 0.9f, 10.0f + e * 18);
            btVector3 inertia;
            enemyShape->calculateLocalInertia(1, inertia);
            auto* root =
                new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, enemyShape, inertia));
            root->setAngularFactor(0);
            place(root, at);
            world->addRigidBody(root, kDynamic, -1);
            objects.emplace_back(root);
            for (int i = 0; i < 11; ++i) {
                auto* limb = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, empty));
                limb->setCollisionFlags(limb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                limb->setActivationState(DISABLE_DEACTIVATION);
                place(limb, at + btVector3(0, 0.3f * float(i), 0));
                world->addRigidBody(limb, kLimb, 0);
                objects.emplace_back(limb);
            }
        }
        btCollisionShape* sphere = shape(new btSphereShape(kFistRadius));
        auto kinematic = [&](btCollisionShape* s, btVector3 at) {
            auto* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, s));
            int flags = b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT;
            if (triggerFists) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            b->setCollisionFlags(flags);
            b->setActivationState(DISABLE_DEACTIVATION);
            place(b, at);
            // Kinematic bodies default to the static group and never meet static triggers.
            world->addRigidBody(b, kKinematic, kTrigger | kDynamic);
            objects.emplace_back(b);
            return b;
        };
        for (const Vector3& p : FistLayout(n, game)) local.emplace_back(p.x, p.y, p.z);
        if (design == Design::Compound) {
            auto* compound = new btCompoundShape(true, n);
            shapes.emplace_back(compound);
            for (const btVector3& p : local) {
                btTransform t;
                t.setIdentity();
                t.setOrigin(p);
                compound->addChildShape(t, sphere);
            }
            swarmBody = kinematic(compound, swarm);
        } else {
            for (const btVector3& p : local) fists.push_back(kinematic(sphere, p));
        }
    }

    void Step() {
        swarm.setZ(swarm.z() + kStepMove > kLap ? 0 : swarm.z() + kStepMove);
        btTransform t;
        t.setIdentity();
        if (design == Design::Compound) {
            t.setOrigin(swarm);
            swarmBody->setWorldTransform(t);
            swarmBody->setInterpolationWorldTransform(t);
        } else {
            for (std::size_t i = 0; i < fists.size(); ++i) {
                t.setOrigin(local[i] + swarm);
                fists[i]->setWorldTransform(t);
                fists[i]->setInterpolationWorldTransform(t);
            }
        }
        // A manifold keeps a point that only grows deeper while a sphere passes through a box, so a
        // trigger overlap must be this step's finding.
        for (int k = 0; k < dispatcher->getNumManifolds(); ++k) {
            btPersistentManifold* mf = dispatcher->getManifoldByIndexInternal(k);
            if (!mf->getBody0()->hasContactResponse() || !mf->getBody1()->hasContactResponse())
                mf->clearManifold();
        }
        world->stepSimulation(0.02f, 0);
        touching.clear();
        const int m = dispatcher->getNumManifolds();
        for (int k = 0; k < m; ++k) {
            const btPersistentManifold* mf = dispatcher->getManifoldByIndexInternal(k);
            // The enemies standing on the ground are not trigger events.
            if (mf->getBody0()->hasContactResponse() && mf->getBody1()->hasContactResponse()) continue;
            const bool compound0 = mf->getBody0() == swarmBody, compound1 = mf->getBody1() == swarmBody;
            for (int p = 0; p < mf->getNumContacts(); ++p) {
                const btManifoldPoint& cp = mf->getContactPoint(p);
                if (cp.getDistance() > 0) continue;
                // A fist is named by its world index or, inside the compound, by its child index
                // (above every world index).
                const uint64_t base = uint64_t(world->getNumCollisionObjects());
                const auto a = compound0 ? base + uint64_t(cp.m_index0)
                                         : uint64_t(mf->getBody0()->getWorldArrayIndex()),
                           b = compound1 ? base + uint64_t(cp.m_index1)
                                         : uint64_t(mf->getBody1()->getWorldArrayIndex());
                touching.push_back(std::min(a, b) << 32 | std::max(a, b));
                if (!compound0 && !compound1) break;
            }
        }
        std::sort(touching.begin(), touching.end());
        touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
        changed.clear();
        std::set_symmetric_difference(touching.begin(), touching.end(), previous.begin(), previous.end(),
                                      std::back_inserter(changed));
        events += long(changed.size());
        // Each change goes to the listeners of both sides, as a game's contact callbacks would.
        const uint64_t base = uint64_t(world->getNumCollisionObjects());
        for (const uint64_t key : changed) {
            const bool enter = std::binary_search(touching.begin(), touching.end(), key);
            for (const uint64_t side : {key >> 32, key & 0xffffffffu}) {
                if (side >= base) continue;  // a compound child: a fist, which has no listener
                auto* l =
                    static_cast<BareListener*>(world->getCollisionObjectArray()[int(side)]->getUserPointer());
                if (!l) continue;
                if (enter)
                    l->OnEnter();
                else
                    l->OnExit();
            }
        }
        previous.swap(touching);
    }

    long Delivered() const {
        long n = 0;
        for (const auto& l : listeners) n += l->enters + l->exits;
        return n;
    }

    /// World positions of the fists' centres, in layout order.
    std::vector<Vector3> FistPositions() const {
        std::vector<Vector3> out;
        for (std::size_t i = 0; i < local.size(); ++i) {
            const btVector3 p = design == Design::Compound ? swarmBody->getWorldTransform() * local[i]
                                                           : fists[i]->getWorldTransform().getOrigin();
            out.push_back({p.x(), p.y(), p.z()});
        }
        return out;
    }
};

float MaxDistance(const std::vector<Vector3>& a, const std::vector<Vector3>& b) {
    if (a.size() != b.size()) return INFINITY;
    float d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, (a[i] - b[i]).magnitude());
    return d;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void Report(benchmark::State& state, long events, int n) {
    state.counters["events/step"] = benchmark::Counter(double(events) / double(state.iterations()));
    state.counters["fists"] = n;
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_EngineStep(benchmark::State& state) {
    const int n = int(state.range(0));
    EngineScene scene(n, state.range(1) != 0, state.range(2) != 0);
    const long before = scene.Events();
    for (auto _ : state) scene.Step();
    const PhysicsWorld::Stats s = PhysicsWorld::Get().GetStats();
    state.counters["pairsAtEnd"] = double(s.broadphasePairs);
    Report(state, scene.Events() - before, n);
}

template <BareScene::Design D>
void BM_BulletStep(benchmark::State& state) {
    const int n = int(state.range(0));
    BareScene scene(n, state.range(1) != 0, D, state.range(2) != 0);
    for (auto _ : state) scene.Step();
    state.counters["pairsAtEnd"] =
        double(scene.broadphase->getOverlappingPairCache()->getNumOverlappingPairs());
    Report(state, scene.events, n);
}
void BM_PerFistBodiesBulletStep(benchmark::State& state) {
    BM_BulletStep<BareScene::Design::PerFistBodies>(state);
}
void BM_CompoundBulletStep(benchmark::State& state) { BM_BulletStep<BareScene::Design::Compound>(state); }

/// The engine and the compound Bullet world stepped in turn, each step timed on its own, so a
/// loaded machine slows both alike. The ratio is the engine's time over the baseline's (mean and
/// median of the steps); `same_work` is 1 when both counted the same trigger events
/// (`events/step` and `compound_events/step`) and left every fist at the same place (the largest
/// distance between the two worlds' fists is `fists_apart_m`).
void BM_EngineVsCompound(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int n = int(state.range(0));
    const bool game = state.range(1) != 0, trigger = state.range(2) != 0;
    EngineScene engine(n, game, trigger);
    BareScene bare(n, game, BareScene::Design::Compound, trigger);
    const long before = engine.Events();
    std::vector<double> engineMs, bareMs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        engine.Step();
        const auto t1 = Clock::now();
        bare.Step();
        const auto t2 = Clock::now();
        engineMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bareMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const long engineEvents = engine.Events() - before;
    const float apart = MaxDistance(engine.FistPositions(), bare.FistPositions());
    // Every gate event reached a listener on both sides.
    const bool same = engineEvents == bare.events && bare.Delivered() == bare.events && apart < 1e-3f;
    if (!same)
        state.SkipWithError(("different work: events " + std::to_string(engineEvents) + " vs " +
                             std::to_string(bare.events) + ", fists up to " + std::to_string(apart) +
                             " m apart")
                                .c_str());
    double engineSum = 0, bareSum = 0;
    for (double v : engineMs) engineSum += v;
    for (double v : bareMs) bareSum += v;
    state.counters["engine_ms"] = engineSum / double(engineMs.size());
    state.counters["compound_ms"] = bareSum / double(bareMs.size());
    state.counters["ratio"] = bareSum > 0 ? engineSum / bareSum : 0;
    state.counters["ratio_median"] = Median(bareMs) > 0 ? Median(engineMs) / Median(bareMs) : 0;
    state.counters["engine_median_ms"] = Median(engineMs);
    state.counters["compound_median_ms"] = Median(bareMs);
    state.counters["same_work"] = same ? 1 : 0;
    state.counters["compound_events/step"] =
        benchmark::Counter(double(bare.events) / double(state.iterations()));
    state.counters["fists_apart_m"] = apart;
    Report(state, engineEvents, n);
}

// A full lap (1,050 steps) passes every gate once; the arguments are the fist count, the layout
// (1 game, 0 spread) and whether the fists' colliders are triggers themselves.
BENCHMARK(BM_EngineVsCompound)
    ->ArgsProduct({{200, 2000, 10000}, {1, 0}, {0}})
    ->ArgsProduct({{2000, 10000}, {1}, {1}})
    ->ArgNames({"fists", "game", "trigger"})
    ->Iterations(1050)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStep)
    ->ArgsProduct({{200, 2000, 10000}, {1, 0}, {0}})
    ->ArgsProduct({{200, 2000, 10000}, {1}, {1}})
    ->ArgNames({"fists", "game", "trigger"})
    ->Iterations(1050)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompoundBulletStep)
    ->ArgsProduct({{200, 2000, 10000}, {1, 0}, {0}})
    ->ArgNames({"fists", "game", "trigger"})
    ->Iterations(1050)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerFistBodiesBulletStep)
    ->ArgsProduct({{200, 2000}, {1, 0}, {0}})
    ->ArgNames({"fists", "game", "trigger"})
    ->Iterations(1050)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerFistBodiesBulletStep)
    ->Args({10000, 0, 0})
    ->ArgNames({"fists", "game", "trigger"})
    ->Iterations(1050)
    ->Unit(benchmark::kMillisecond);
// The dense 10,000 cloud is quadratic for Bullet's own broadphase with a body per fist: a short
// run is enough.
BENCHMARK(BM_PerFistBodiesBulletStep)
    ->Args({10000, 1, 0})
    ->ArgNames({"fists", "game", "trigger"})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
