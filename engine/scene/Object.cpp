/*
 * Constructing an object takes a slot in the shared table. Its destructor, or an earlier
 * ReleaseHandle, gives the slot back. Release advances the generation, so older handles stop
 * matching even after reuse.
 */
#include "scene/Object.h"

#include <string>
#include <typeinfo>

#include "base/TypeName.h"

namespace platform {

uint32_t ObjectTable::Allocate(Object* o, uint32_t& generation) {
    uint32_t index;
    // The slot freed last is reused first: slot 5 released at generation 1 goes to the next object
    // at generation 2.
    if (!_free.empty()) {
        index = _free.back();
        _free.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.push_back(Slot{});
    }
    slots[index].object = o;
    generation = slots[index].generation;
    ++_live;
    return index;
}

void ObjectTable::Release(uint32_t index) {
    if (index == 0 || index >= slots.size() || !slots[index].object) return;
    Slot& s = slots[index];
    s.object = nullptr;
    // Generation 0 is what an empty handle carries; skip it on wrap-around.
    if (++s.generation == 0) s.generation = 1;
    _free.push_back(index);
    --_live;
}

std::size_t ObjectTable::LiveCount() { return _live; }

void RefBase::ThrowMissing(uint32_t index, const std::type_info& type) {
    // Only index 0 means never set.
    std::string what = index == 0 ? "The variable of type " : "The object of type ";
    what += DemangledTypeName(type);
    what +=
        index == 0 ? " has not been assigned." : " has been destroyed but you are still trying to access it.";
    throw MissingReferenceError(what);
}

Object::Object() { _slot = ObjectTable::Allocate(this, _generation); }

Object::~Object() { ReleaseHandle(); }

void Object::ReleaseHandle() {
    // After an early release the slot may hold another object; this check keeps the destructor
    // from ending that object's generation.
    if (_slot != 0 && ObjectTable::slots[_slot].object == this) ObjectTable::Release(_slot);
}

const std::string& Object::name() const {
    static const std::string empty;
    return empty;
}

}  // namespace platform
