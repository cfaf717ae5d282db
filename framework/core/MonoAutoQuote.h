#pragma once
#include "core/FieldAttributes.h"
#include "scene/Behaviour.h"

/// Marker behaviour with no fields and no callbacks; it carries the AAutoQuote class marker for
/// editor tooling, and the running game never reads it.
class MonoAutoQuote : public platform::Behaviour {
public:
    static constexpr AAutoQuote AutoQuoteMark{};
};
