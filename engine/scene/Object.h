#pragma once
// Engine objects and generational handles.
//
// Every scene object, component and loaded asset is an Object with a slot in one process-wide
// table. A Ref<T> names a slot and the generation it had when the Ref was taken; the Ref reads
// false as soon as the object is destroyed (the slot's generation moves on), even while its memory
// is still around. Dereferencing a Ref that reads false throws MissingReferenceError, which the
// frame loop's callback guard logs.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

class Object;

/// Thrown when a destroyed or empty handle is dereferenced.
class MissingReferenceError : public std::runtime_error {
public:
    explicit MissingReferenceError(const std::string& what) : std::runtime_error(what) {}
};

struct ObjectSlot {
    Object* object = nullptr;
    uint32_t generation = 1;
};

/// Slot table behind every handle. Slot 0 never holds an object, so a zero handle reads null.
class ObjectTable {
public:
    using Slot = ObjectSlot;
    /// Gives `o` a slot; returns its index and writes its generation.
    static uint32_t Allocate(Object* o, uint32_t& generation);
    /// Ends the slot's current generation; every handle to it reads null from now on.
    static void Release(uint32_t index);
    /// Number of live objects (for tests and leak checks).
    static std::size_t LiveCount();

    /// The object in slot `index` if that slot is in its generation `generation`, else nullptr.
    /// Slot 0 and indices past the table hold nothing: a forged handle reads null, never out of bounds.
    static Object* Find(uint32_t index, uint32_t generation) noexcept {
        if (index == 0 || index >= slots.size()) return nullptr;
        const Slot& s = slots[index];
        return s.generation == generation ? s.object : nullptr;
    }

    static inline std::vector<Slot> slots{Slot{}};

private:
    static inline std::vector<uint32_t> _free;
    static inline std::size_t _live = 0;
};

/// Type-erased handle: slot index plus generation, zero meaning none.
class RefBase {
public:
    constexpr RefBase() = default;
    RefBase(uint32_t index, uint32_t generation) : _index(index), _generation(generation) {}
    explicit RefBase(const Object* o);

    /// The engine's null test: false for an empty handle and once the object is destroyed.
    explicit operator bool() const noexcept { return ObjectTable::Find(_index, _generation) != nullptr; }
    /// The object, or nullptr when the handle reads null.
    Object* TryObject() const noexcept { return ObjectTable::Find(_index, _generation); }
    /// True when both name the same slot generation (two dead handles to one object compare equal).
    bool SameAs(const RefBase& o) const noexcept {
        return _index == o._index && _generation == o._generation;
    }
    /// True when the handle was never set (as opposed to set and since destroyed).
    bool IsEmpty() const noexcept { return _index == 0; }
    uint32_t Index() const noexcept { return _index; }
    uint32_t Generation() const noexcept { return _generation; }
    void Reset() noexcept { _index = 0, _generation = 0; }

protected:
    [[noreturn]] static void ThrowMissing(uint32_t index, const std::type_info& type);

    uint32_t _index = 0;
    uint32_t _generation = 0;
};

/// Base of everything a handle can name. Not copyable: objects are cloned through their fields.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// Unique per live object for this run (slot index and generation folded together).
    int64_t GetInstanceID() const noexcept { return (int64_t(_generation) << 32) | _slot; }
    uint32_t SlotIndex() const noexcept { return _slot; }
    uint32_t SlotGeneration() const noexcept { return _generation; }
    /// True once Destroy has run its callbacks (or was queued and flushed).
    bool IsDestroyed() const noexcept { return _destroyed; }
    /// Display name (a component shows its scene object's name).
    virtual const std::string& name() const;

protected:
    friend class Engine;
    /// Releases the slot now: every handle reads null from here on.
    void ReleaseHandle();

    uint32_t _slot = 0;
    uint32_t _generation = 0;
    bool _destroyed = false;
};

inline RefBase::RefBase(const Object* o) {
    if (o) _index = o->SlotIndex(), _generation = o->SlotGeneration();
}

/// Typed handle to an Object of class T (or derived).
template <class T>
class Ref : public RefBase {
public:
    constexpr Ref() = default;
    constexpr Ref(std::nullptr_t) {}
    /// Explicit, so that a pointer or reference never turns into a handle by accident.
    explicit Ref(T* p) : RefBase(static_cast<const Object*>(p)) {}
    explicit Ref(T& p) : RefBase(static_cast<const Object*>(&p)) {}
    template <class U>
    requires std::is_base_of_v<T, U> Ref(const Ref<U>& o) : RefBase(o) {}

    /// The object; throws MissingReferenceError when the handle reads null.
    T* Get() const {
        Object* o = ObjectTable::Find(_index, _generation);
        if (!o) ThrowMissing(_index, typeid(T));
        return static_cast<T*>(o);
    }
    /// The object or nullptr.
    T* TryGet() const noexcept { return static_cast<T*>(TryObject()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    /// Handle to the same object as U when it is one (dynamic type test), else an empty handle.
    template <class U>
    Ref<U> As() const {
        if (auto* u = dynamic_cast<U*>(TryObject())) return Ref<U>(u);
        return {};
    }

    /// The engine's equality: two handles are equal when they name the same live object, or both read null.
    friend bool operator==(const Ref& a, const Ref& b) noexcept {
        bool la = bool(a), lb = bool(b);
        if (!la || !lb) return la == lb;
        return a.SameAs(b);
    }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return !a; }
};

template <class T>
inline bool operator==(const Ref<T>& a, const T* p) noexcept {
    return p ? a.TryGet() == p : !a;
}

}  // namespace platform
