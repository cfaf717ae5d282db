#pragma once
// The shop screen's class. It holds the parent of the item views and does nothing yet: no code of
// the game opens it.
#include "canvas/Image.h"
#include "core/FieldAttributes.h"
#include "scene/Object.h"
#include "ui/UI_Base.h"

class UI_Shop : public UI_Base {
public:
    static constexpr AAutoQuote AutoQuoteMark{};

    /// Parent of the shop's item views (set in the template).
    platform::Ref<platform::Image> mItemParent;

    /// Does nothing.
    void InitUIA() {}
    void Fields(platform::FieldVisitor& v) override { v("mItemParent", mItemParent); }
};
