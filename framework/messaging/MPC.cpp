#include "messaging/MPC.h"

#include <algorithm>
#include <exception>

#include "base/Log.h"

MPC& MPC::Hub() {
    MPC& hub = Ins();
    // Remembered only when its OnDestroy is sure to come (it woke) and has not begun: Ins still
    // hands out a hub whose destruction is under way.
    if (hub._awake && !hub._dying) {
        _hub = &hub;
        if (_lane != hub._postLane) Attach(hub._postLane);
    }
    return hub;
}

void MPC::SetPostLane(Lane& lane) {
    _postLane = &lane;
    if (_hub == this && _lane != &lane) Attach(&lane);
}

void MPC::Attach(Lane* lane) {
    if (_lane) _lane->parked = _hot;
    _lane = lane;
    _hot = lane ? lane->parked : Cursor{};
}

void MPC::Awake() { _awake = true; }

void MPC::OnDestroy() {
    _dying = true;
    if (_hub == this) _hub = nullptr, Attach(nullptr);
}

MPC::~MPC() {
    if (_hub == this) _hub = nullptr, Attach(nullptr);
}

// Keeps a receiver list alive and countable while a delivery walks it.
class MPC::WalkGuard {
public:
    WalkGuard(MPC& hub, ReceiverList& list) : _hub(hub), _list(list) { ++_list.walkers; }
    ~WalkGuard() {
        if (--_list.walkers == 0 && !_hub._orphans.empty()) [[unlikely]]
            Release();
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    void Release() {
        auto& o = _hub._orphans;
        o.erase(std::remove_if(o.begin(), o.end(), [&](const auto& p) { return p.get() == &_list; }),
                o.end());
    }
    MPC& _hub;
    ReceiverList& _list;
};

// -- registration ---------------------------------------------------------------------------------

void MPC::Register(const std::string& key, IMessage& command) {
    Receiver r;
    r.target = &command;
    if (auto* o = dynamic_cast<platform::Object*>(&command)) {
        r.object = platform::RefBase(o);
        r.kind = Receiver::Kind::Object;
    }
    Ins().Add(key, std::move(r));
}

void MPC::Register(const std::string& key, std::shared_ptr<IMessage> command) {
    if (!command) {
        // A null receiver would fail at every delivery; refuse it where the mistake is made.
        platform::Log::Error("MPC.Register: null receiver for " + key);
        return;
    }
    Receiver r;
    r.target = command.get();
    if (auto* o = dynamic_cast<platform::Object*>(command.get())) {
        r.object = platform::RefBase(o);
        r.kind = Receiver::Kind::Object;
    }
    r.owned = std::move(command);
    Ins().Add(key, std::move(r));
}

void MPC::Register(const std::string& key, EventMessage::Notiification notiification) {
    auto adapter = std::make_shared<EventMessage>(std::move(notiification));
    Receiver r;
    r.target = adapter.get();
    r.kind = Receiver::Kind::Adapter;
    r.owned = std::move(adapter);
    Ins().Add(key, std::move(r));
}

void MPC::Register(EventMessage::Notiification notiification) {
    const std::string key = notiification.Method();
    Register(key, std::move(notiification));
}

void MPC::UnRegister(const std::string& key) { Ins().Remove(key); }

void MPC::UnRegister(const EventMessage::Notiification& notiification) { UnRegister(notiification.Method()); }

void MPC::Add(const std::string& key, Receiver r) {
    std::string text = "注册消息： ";
    text += key;
    platform::Log::Warning(text);
    auto [it, added] = _dicCommand.try_emplace(key);
    Entry& e = it->second;
    if (added) e.key = &it->first;
    if (!e.list) e.list = std::make_unique<ReceiverList>();
    e.list->items.push_back(std::move(r));
    ++e.list->stamp;
    _view._last = _view._at;  // a run being handed to one callable stops to look
}

void MPC::Remove(const std::string& key) {
    auto it = _dicCommand.find(key);
    if (it == _dicCommand.end() || !it->second.list) return;
    Entry& e = it->second;
    // A delivery walking this list goes on over it as it was; it is freed when that walk ends.
    e.list->stamp |= kDetached;
    _view._last = _view._at;  // a run being handed to one callable stops to look
    if (e.list->walkers > 0) _orphans.push_back(std::move(e.list));
    e.list.reset();
    if (e.runs == 0) Drop(e);
}

void MPC::Drop(Entry& e) {
    if (_lastFind == &e) _lastFind = nullptr;
    for (Lane* lane : {&_QueueMessage, &_pending}) {
        RunName& last = CursorOf(*lane).last;
        if (last.chars == e.key->data()) last = RunName{};
    }
    _dicCommand.erase(_dicCommand.find(*e.key));
}

// -- posting ----------------------------------------------------------------------------------------

MPC::Spot MPC::Claim(std::string_view key) {
    // No hub known: find it. One that cannot be remembered (it has not woken, or it is being
    // destroyed) still takes the post, on its own lane's cursor.
    Lane* lane = _lane ? _lane : Hub()._postLane;
    MPC& hub = *lane->hub;
    Cursor& c = CursorOf(*lane);
    if (c.tail == c.end) hub.Grow(*lane);
    if (!SameName(c.last, key)) hub.StartRun(*lane, key);
    return {lane, &c, c.tail};
}

void MPC::Grow(Lane& lane) {
    Cursor& c = CursorOf(lane);
    const std::size_t count = Count(lane);
    const std::size_t delivered = static_cast<std::size_t>(_cursor - _QueueMessage.items.data());
    const std::size_t room = lane.items.empty() ? 64 : 2 * (lane.items.size() - 1);
    if (!lane.items.empty()) lane.items.back().body.reset();  // the old end is a slot like the others
    lane.items.resize(room + 1);
    lane.items.back().body.emplace<NoRoom>();
    c.tail = lane.items.data() + count;
    c.end = lane.items.data() + room;
    // Outside a pass posts go to the queue itself, whose delivery may have stopped half way.
    if (&lane == &_QueueMessage) _cursor = lane.items.data() + delivered;
}

void MPC::StartRun(Lane& lane, std::string_view key) {
    auto it = _dicCommand.find(key);
    if (it == _dicCommand.end()) {
        it = _dicCommand.try_emplace(std::string(key)).first;
        it->second.key = &it->first;
    }
    Entry& e = it->second;
    lane.runs.push_back(Run{&e, Count(lane)});
    CursorOf(lane).last = MakeRunName(*e.key);
    ++e.runs;
}

void MPC::ResetQueue() {
    Lane& lane = _QueueMessage;
    // Runs not reached are empty (left by posts that failed half way); they let go of their entry.
    for (std::size_t i = _runAt; i < lane.runs.size(); ++i) {
        Entry& e = *lane.runs[i].entry;
        if (--e.runs == 0 && !e.list) Drop(e);
    }
    Cursor& c = CursorOf(lane);
    c.tail = lane.items.data();
    c.last = RunName{};
    lane.runs.clear();
    lane.extras.clear();
    _cursor = lane.items.data();
    _runAt = 0;
}

void MPC::TakePending() {
    // The hot cursor stays with the lane object it belongs to (posts during a pass go to _pending):
    // it is parked for the swap and taken up again from what that object holds then.
    Lane* const hot = _lane == &_QueueMessage || _lane == &_pending ? _lane : nullptr;
    if (hot) hot->parked = _hot;
    std::swap(_QueueMessage, _pending);
    if (hot) _hot = hot->parked;
    _cursor = _QueueMessage.items.data();
    _runAt = 0;
}

void MPC::PostAny(std::string_view key, std::any&& body, SceneRef source) {
    const Spot at = Claim(key);
    Queued& q = *at.q;
    q.body = std::move(body);
    q.source = source;
    q.flags = kRelease;
    at.lane->runs.back().mixed = true;
    at.cursor->tail = &q + 1;
}

void MPC::PostExtra(std::string_view key, std::any&& body, SceneRef source, Extra&& extra) {
    const Spot at = Claim(key);
    Queued& q = *at.q;
    at.lane->extras.push_back(std::move(extra));
    q.body = std::move(body);
    q.source = source;
    q.extra = static_cast<uint32_t>(at.lane->extras.size() - 1);
    q.flags = kRelease | kExtra;
    at.lane->runs.back().mixed = true;
    at.cursor->tail = &q + 1;
}

void MPC::NotificationMessage(const std::string& key, std::any notification, SceneRef souerce) {
    PostAny(key, std::move(notification), souerce);
}

void MPC::NotificationMessage(const std::string& key, std::any notification, std::optional<std::string> type,
                              SceneRef souerce) {
    if (type && type->empty())
        PostAny(key, std::move(notification), souerce);
    else
        PostExtra(key, std::move(notification), souerce, Extra{std::move(type), nullptr});
}

void MPC::NotificationMessage(const std::string& key, std::any notification, std::optional<std::string> type,
                              Notification::MessageCallBrack call, SceneRef souerce) {
    if (!call && type && type->empty())
        PostAny(key, std::move(notification), souerce);
    else
        PostExtra(key, std::move(notification), souerce, Extra{std::move(type), std::move(call)});
}

// -- delivery ---------------------------------------------------------------------------------------

void MPC::WarnMissing(const std::string& name) {
    std::string text = "不存在这个 通知消息:";
    text += name;
    platform::Log::Warning(text);
}

void MPC::ThrowModified() {
    throw InvalidOperationError("Collection was modified; enumeration operation may not execute.");
}

// After a call that changed the stamp of the list a pass walks: a change of the view is taken off
// the stamp and reported in `changed`; a registration under the name ends the walk with an error;
// an unregistration lets the walk go on, and the result says so.
bool MPC::CheckWalk(ReceiverList& list, uint64_t stamp, bool& changed) {
    if (list.stamp & kChanged) {
        list.stamp &= ~kChanged;
        changed = true;
    }
    const uint64_t now = list.stamp;
    if (now == stamp) return false;
    if ((now & ~kDetached) != stamp) ThrowModified();
    return true;
}

inline void MPC::CallReceiver(const Receiver& r, INotification& noti) {
    switch (r.kind) {
        case Receiver::Kind::Adapter:
            // The hub made this adapter, so it is exactly an EventMessage: no virtual dispatch.
            static_cast<EventMessage*>(r.target)->EventMessage::HandleNotification(noti);
            break;
        case Receiver::Kind::Object:
            // A destroyed component's memory may already be gone: its handle is the only safe test.
            if (!r.object) break;
            [[fallthrough]];
        case Receiver::Kind::Plain:
            r.target->HandleNotification(noti);
            break;
    }
}

MPC::Entry* MPC::Find(const std::string& name) {
    if (_lastFind && *_lastFind->key == name) return _lastFind;
    auto it = _dicCommand.find(name);
    if (it == _dicCommand.end()) return nullptr;
    _lastFind = &it->second;
    return _lastFind;
}

void MPC::Deliver(Entry& entry, INotification& noti) {
    ReceiverList* found = entry.list.get();
    if (!found) {
        WarnMissing(*entry.key);
        return;
    }
    ReceiverList& list = *found;
    WalkGuard walk(*this, list);
    // A pass may be walking this list too: its mark of a change is left to it.
    const uint64_t stamp = list.stamp & ~kChanged;
    const std::size_t n = list.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Read afresh each time: a registration during the call may move the items (and then ends
        // the walk before they are read again).
        CallReceiver(list.items[i], noti);
        if ((list.stamp & ~(kChanged | kDetached)) != stamp) ThrowModified();
    }
}

void MPC::Notifcation(Notification& noti) {
    Entry* e = Find(noti.Name());
    if (!e) {
        WarnMissing(noti.Name());
        return;
    }
    Deliver(*e, noti);
}

void MPC::BindExtra(Notification& view, Queued& q, Lane& lane) {
    Extra& x = lane.extras[q.extra];
    view._type = std::move(x.type);
    view._callBrack = std::move(x.call);
}

// Releases the body, frees the slot of everything a post may leave out (source, flags, extra), and
// leaves the view as the next notification under `name` expects it (type "", no reply). Doing it
// twice does no harm.
void MPC::Release(Notification& view, Queued& q, const std::string* name) {
    q.body.reset();
    q.source = nullptr;
    q.extra = 0;
    q.flags = 0;
    view._nameAt = name;
    if (view._callBrack) view._callBrack = nullptr;
    if (!view._type || !view._type->empty()) view._type.emplace();
}

// Ends a stretch of deliveries within one run, also when a receiver fails: the last notification
// taken is released, the view stops marking changes (a mark left on the list is taken off when a
// pass walks it next), and a finished run lets go of its entry.
struct MPC::RunEnd {
    MPC& hub;
    Entry& e;
    Queued* end;
    int unwinding = std::uncaught_exceptions();
    ~RunEnd() {
        // Without a failure the walk released what it had to; a plain body stays for reuse.
        Queued& last = hub._cursor[-1];
        if (last.flags != 0 || std::uncaught_exceptions() > unwinding) Release(hub._view, last, e.key);
        hub._view._mark = nullptr;
        hub._walking = false;
        if (hub._cursor != end) return;
        ++hub._runAt;
        if (--e.runs == 0 && !e.list) hub.Drop(e);
    }
};

// Hands the slots from `q` to the view's last one to `fn`, one at a time through the view, and
// returns the slot after the last one handed on. The loop tests nothing but the view's last slot: a
// registration, an unregistration, or a change of the view during a call brings that down to the
// slot being delivered, and the caller looks at what happened. A call that fails counts its slot
// as taken in `cursor`.
MPC::Queued* MPC::CallEach(const std::function<void(INotification&)>& fn, Notification& view, Queued* q,
                           Queued*& cursor) {
    try {
        do {
            view._at = q;
            fn(view);
        } while (q++ != view._last);
    } catch (...) {
        cursor = q + 1;
        throw;
    }
    return q;
}

// Delivers from _cursor on within the current run, while its name keeps the same receiver list.
// Each notification counts as taken before its delivery: a receiver that fails consumes it.
void MPC::DeliverRun() {
    Lane& lane = _QueueMessage;
    const std::size_t runAt = _runAt;
    Queued* const end =
        runAt + 1 < lane.runs.size() ? lane.items.data() + lane.runs[runAt + 1].start : CursorOf(lane).tail;
    Entry& e = *lane.runs[runAt].entry;
    _view._nameAt = e.key;
    Queued* q = _cursor;
    if (q == end) [[unlikely]] {
        // A run left empty by a post that failed after it began the run.
        ++_runAt;
        if (--e.runs == 0 && !e.list) Drop(e);
        return;
    }
    RunEnd done{*this, e, end};

    ReceiverList* const list = e.list.get();
    if (!list) [[unlikely]] {
        for (;;) {
            _cursor = q + 1;
            _view._at = q;
            if (q->flags & kExtra) BindExtra(_view, *q, lane);
            WarnMissing(*e.key);
            Release(_view, *q, e.key);
            if (++q == end || e.list) return;
        }
    }

    WalkGuard walk(*this, *list);
    list->stamp &= ~kChanged;
    const uint64_t stamp = list->stamp;
    _view._mark = &list->stamp;
    // A registration under this name changes the stamp and ends the walk before the receivers are
    // read again, so their address holds for the whole stretch. An unregistration lets the
    // notification being delivered finish its walk; the next one looks the name up again.
    const Receiver* const first = list->items.data();
    const Receiver* const last = first + list->items.size();
    Queued* stop = end;
    if (last - first == 1 && first->kind == Receiver::Kind::Adapter) {
        // One callable, the usual case: no walk over the list.
        const EventMessage::Notiification& fn = static_cast<EventMessage*>(first->target)->_notiification;
        if (!lane.runs[runAt].mixed && fn) {
            // Plain bodies only, which need nothing done after their delivery: the slots go to the
            // callable back to back, and whatever stopped the loop is looked at here.
            for (;;) {
                _view._last = end - 1;
                _walking = true;
                q = CallEach(fn.Function(), _view, q, _cursor);
                _walking = false;
                _cursor = q;
                if (list->stamp != stamp) [[unlikely]] {
                    bool changed = false;
                    const bool detached = CheckWalk(*list, stamp, changed);
                    if (changed) Release(_view, q[-1], e.key);
                    if (detached) return;
                }
                if (q == end) return;
            }
        }
        do {
            _cursor = q + 1;
            _view._at = q;
            bool changed = false;
            if (q->flags == 0) [[likely]] {
                if (fn) fn(_view);
                if (list->stamp != stamp) [[unlikely]] {
                    if (CheckWalk(*list, stamp, changed)) stop = q + 1;
                    if (changed) Release(_view, *q, e.key);
                }
            } else {
                if (q->flags & kExtra) BindExtra(_view, *q, lane);
                if (fn) fn(_view);
                if (list->stamp != stamp && CheckWalk(*list, stamp, changed)) stop = q + 1;
                Release(_view, *q, e.key);
            }
        } while (++q != stop);
        return;
    }
    do {
        _cursor = q + 1;
        _view._at = q;
        if (q->flags & kExtra) [[unlikely]]
            BindExtra(_view, *q, lane);
        // The receivers after one that changed the body or the type see the change: the view is
        // put right only once they all had it.
        bool changed = false;
        for (const Receiver* r = first; r != last; ++r) {
            CallReceiver(*r, _view);
            if (list->stamp != stamp && CheckWalk(*list, stamp, changed)) stop = q + 1;
        }
        if (q->flags != 0 || changed) [[unlikely]]
            Release(_view, *q, e.key);
    } while (++q != stop);
}

void MPC::Update() {
    // A receiver that calls Update itself would restart the pass under its own feet; the pass
    // already running delivers everything anyway.
    if (_inPass) return;
    if (_cursor == CursorOf(_QueueMessage).tail && Count(_pending) == 0) return;  // nothing queued
    _inPass = true;
    SetPostLane(_pending);
    struct PassEnd {
        MPC& hub;
        ~PassEnd() {
            hub._inPass = false;
            if (hub._cursor == CursorOf(hub._QueueMessage).tail) {
                hub.ResetQueue();
                if (Count(hub._pending) != 0) hub.TakePending();
            }
            // After a failure, later posts queue behind the ones made during this pass.
            hub.SetPostLane(Count(hub._pending) != 0 ? hub._pending : hub._QueueMessage);
        }
    } end{*this};
    for (;;) {
        if (_cursor == CursorOf(_QueueMessage).tail) {
            ResetQueue();
            if (Count(_pending) == 0) return;
            TakePending();
        }
        DeliverRun();
    }
}
