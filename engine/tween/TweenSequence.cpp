// Sequences: a timeline that places its tweens and fires its callbacks as its own clock moves.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/Log.h"
#include "tween/Tween.h"
#include "tween/TweenCore.h"

namespace platform {
namespace tween_detail {

SequenceCore::SequenceCore() = default;

bool SequenceCore::Editable(const char* what) const {
    if (killed) return false;
    if (started || nested) {
        Log::Warning(std::string("Sequence.") + what +
                     ": the sequence has started or is inside another sequence; the call is ignored");
        return false;
    }
    return true;
}

bool SequenceCore::Contains(const Core* c) const {
    // Walk up from this sequence: adding an ancestor (or itself) would make a cycle.
    if (c == this) return true;
    for (auto up = parent.lock(); up; up = up->parent.lock())
        if (up.get() == c) return true;
    return false;
}

bool SequenceCore::Add(double at, const std::shared_ptr<Core>& t, bool prepend) {
    if (!Editable(prepend ? "Prepend" : "Insert")) return false;
    if (!t || t->killed) return false;
    if (Contains(t.get()) || t->nested || t->started) {
        Log::Warning("Sequence: a tween that has started or already belongs to a sequence cannot be added");
        return false;
    }
    if (t->loops < 0) {
        Log::Warning("Sequence: an endless tween inside a sequence plays once");
        t->loops = 1;
    }
    t->nested = true;
    t->paused = false;
    t->parent = weak_from_this();
    Unregister(t.get());
    // Lets a sequence of an object's tweens die with that object.
    if (target.IsEmpty() && !t->target.IsEmpty()) target = t->target;

    double span = t->Span();
    SequenceItem item;
    item.tween = t;
    if (prepend) {
        for (auto& it : _items) it.at += span;
        _length += span;
        item.at = 0;
        _items.insert(_items.begin(), std::move(item));
        lastStart = 0;
        return true;
    }
    item.at = at;
    auto pos = std::upper_bound(_items.begin(), _items.end(), at,
                                [](double a, const SequenceItem& it) { return a < it.at; });
    _items.insert(pos, std::move(item));
    _length = std::max(_length, at + span);
    lastStart = at;
    return true;
}

void SequenceCore::AddCallback(double at, std::function<void()> fn) {
    if (!Editable("InsertCallback") || !fn) return;
    SequenceItem item;
    item.at = at;
    item.callback = std::move(fn);
    auto pos = std::upper_bound(_items.begin(), _items.end(), at,
                                [](double a, const SequenceItem& it) { return a < it.at; });
    _items.insert(pos, std::move(item));
    _length = std::max(_length, at);
}

void SequenceCore::AddInterval(double seconds) {
    if (!Editable("AppendInterval")) return;
    if (seconds > 0) _length += seconds;
}

bool SequenceCore::DriveTo(double local) {
    if (local == _time) return !killed;
    bool forward = local > _time;
    _time = local;
    // The list cannot change underneath: a started sequence refuses additions, and Release waits
    // until nothing of the sequence is running.
    if (forward) {
        for (std::size_t i = 0; i < _items.size(); ++i) {
            SequenceItem& it = _items[i];
            if (it.tween) {
                it.tween->DriveLocal(local - it.at);
            } else if (!it.fired && local >= it.at - kTimeEpsilon) {
                it.fired = true;
                if (!Fire(it.callback, "sequence callback")) return false;
            }
            if (killed) return false;
        }
    } else {
        for (std::size_t i = _items.size(); i-- > 0;) {
            SequenceItem& it = _items[i];
            if (it.tween && it.tween->started) it.tween->DriveLocal(local - it.at);
            if (killed) return false;
        }
    }
    return !killed;
}

void SequenceCore::Render(double loopPos, int loopIndex) {
    Busy keep(*this);
    double d = _length;
    float u = float(LoopProgress(loopPos, loopIndex));
    double local = double(Evaluate(ease == Ease::Unset ? Ease::Linear : ease, u)) * d;
    if (loopIndex != _loop) {
        // Finish the loop we were in at its far end, then enter the new one from its near end
        // (a restart puts every tween back to its start value; start values are not read again).
        bool wasBackward = loopType == LoopType::Yoyo && _loop % 2 == 1;
        if (!DriveTo(wasBackward ? 0 : d)) return;
        bool backward = loopType == LoopType::Yoyo && loopIndex % 2 == 1;
        double nearEnd = backward ? d : 0;
        if (_time != nearEnd && !DriveTo(nearEnd)) return;
        for (auto& it : _items) it.fired = false;
        // Just entered: the first move of the loop goes its way even if it does not move yet.
        _time = backward ? d + 1 : -1;
        _loop = loopIndex;
    }
    DriveTo(local);
}

void SequenceCore::Release() {
    auto items = std::move(_items);
    _items.clear();
    for (auto& it : items) {
        if (!it.tween) continue;
        it.tween->parent.reset();
        it.tween->DieQuietly();
    }
    Core::Release();
}

}  // namespace tween_detail

// ---- the handle ----------------------------------------------------------------------------------

using tween_detail::Access;

tween_detail::SequenceCore* Sequence::Seq() const {
    return static_cast<tween_detail::SequenceCore*>(_core.get());
}

Sequence& Sequence::Append(Tween t) {
    if (auto* s = Seq()) s->Add(s->Length(), Access::CoreOf(t));
    return *this;
}

Sequence& Sequence::Join(Tween t) {
    if (auto* s = Seq()) s->Add(s->lastStart, Access::CoreOf(t));
    return *this;
}

Sequence& Sequence::Insert(float atSeconds, Tween t) {
    if (auto* s = Seq()) s->Add(std::isfinite(atSeconds) && atSeconds > 0 ? atSeconds : 0, Access::CoreOf(t));
    return *this;
}

Sequence& Sequence::Prepend(Tween t) {
    if (auto* s = Seq()) s->Add(0, Access::CoreOf(t), true);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (auto* s = Seq()) s->AddInterval(std::isfinite(seconds) ? seconds : 0);
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    if (auto* s = Seq()) s->AddCallback(s->Length(), std::move(fn));
    return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> fn) {
    if (auto* s = Seq())
        s->AddCallback(std::isfinite(atSeconds) && atSeconds > 0 ? atSeconds : 0, std::move(fn));
    return *this;
}

}  // namespace platform
