#pragma once
// The message hub: receivers register under a name, senders post notifications under a name, and
// the hub delivers its queue once per frame to the receivers of each name in registration order.
//
// Posting never delivers at once. A notification posted by a receiver during a pass is delivered
// in that same pass, after everything queued before it. Names are case-sensitive; a type argument
// stands for its dotted full name ("UI_Game", "Replay.ReplayManager").
//
// Receiver lifetime: the hub holds a receiver registered by reference without owning it. When
// that receiver is an engine object (a component), the hub keeps its handle and passes it by once
// it has been destroyed (its registration stays until its name is unregistered); any other
// receiver registered by reference must outlive its registration. Receivers handed over as
// shared_ptr, and the adapters made for callables, are kept alive by the hub.
//
// Cost: posting and delivering a notification is meant to cost well under two calls of its
// receiver's callable. A common post writes only its body, in place, into a slot of the queue (the
// slots are reused from frame to frame; a trivially copyable body given as a value needs no
// type-erased call), through a cursor kept at a fixed address; consecutive posts under one name
// form a run whose receivers are found once. Delivery hands every notification of a run to the
// receivers through one reused notification object (the view), which reads body and source where
// the queue keeps them. The receiver table still rules every notification: a registration, an
// unregistration or a change a receiver makes takes effect from the next notification on, exactly
// as if each one were looked up by name (a run to one callable goes through a loop that any of
// them stops).
//
// The notification a receiver gets is valid for the call; copy it (Notification's copy holds its
// own members) to keep it.
#include <any>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/SingleMono.h"
#include "messaging/IMessage.h"
#include "messaging/Notification.h"
#include "base/TypeName.h"

/// Thrown when a receiver list changes while it is being walked (a receiver registered under the
/// name being delivered). The walk ends; the error leaves the hub's frame callback and is logged.
class InvalidOperationError : public std::logic_error {
public:
    explicit InvalidOperationError(const std::string& what) : std::logic_error(what) {}
};

namespace mpc_detail {
template <class T>
inline constexpr bool kInPlaceType = false;
template <class T>
inline constexpr bool kInPlaceType<std::in_place_type_t<T>> = true;
}  // namespace mpc_detail

/// A body given as a value rather than as a std::any: stored as std::any would store it (its decayed
/// type), built directly in the queue.
template <class B>
concept NotificationBody =
    !std::is_same_v<std::decay_t<B>, std::any> && !mpc_detail::kInPlaceType<std::decay_t<B>> &&
    std::is_copy_constructible_v<std::decay_t<B>> && std::is_constructible_v<std::decay_t<B>, B>;

/// A message name given as anything a string view is made from.
template <class K>
concept NotificationKey = std::is_convertible_v<const K&, std::string_view>;

class MPC : public SingleMono<MPC> {
public:
    using SceneRef = platform::Ref<platform::SceneObject>;

    /// The message name of a type argument: its dotted full name.
    template <class T>
    static const std::string& MessageName() {
        static const std::string name = platform::DottedTypeName(typeid(T));
        return name;
    }

    // -- registration (each logs "注册消息： " + key as a warning, also for a known key) ------------

    /// Adds `command` as the last receiver of `key`, not owned (see receiver lifetime above). A
    /// receiver registered twice receives each notification twice.
    static void Register(const std::string& key, IMessage& command);
    /// Adds `command` as the last receiver of `key`; the hub keeps it alive while registered.
    static void Register(const std::string& key, std::shared_ptr<IMessage> command);
    /// Registers `command` under the full name of T.
    template <class T>
    static void Register(IMessage& command) {
        Register(MessageName<T>(), command);
    }
    template <class T>
    static void Register(std::shared_ptr<IMessage> command) {
        Register(MessageName<T>(), std::move(command));
    }
    /// Wraps the callable in a new EventMessage and registers that under `key`.
    static void Register(const std::string& key, EventMessage::Notiification notiification);
    /// Wraps the callable in a new EventMessage and registers it under the name of its method.
    static void Register(EventMessage::Notiification notiification);

    /// Removes the entry of `key` with all its receivers; an absent key is ignored. During the
    /// delivery of `key` the walk goes on over the list as it was.
    static void UnRegister(const std::string& key);
    /// Unregisters the full name of T.
    template <class T>
    static void UnRegister() {
        UnRegister(MessageName<T>());
    }
    /// Unregisters the name of the callable's method: every receiver under it, not only this one.
    static void UnRegister(const EventMessage::Notiification& notiification);

    // -- posting (queued; delivered by the hub's next frame callback) ------------------------------

    /// Posts name `key`, body `notification`, type "", no reply, source `souerce`.
    static void NotificationMessage(const std::string& key, std::any notification, SceneRef souerce);
    /// As above for a body given as a value (the common case): the same notification, queued
    /// without a type-erased move.
    template <NotificationKey K, NotificationBody B>
    static void NotificationMessage(const K& key, B&& notification, SceneRef souerce) {
        PostValue(std::string_view(key), std::forward<B>(notification), souerce);
    }
    /// Posts with sub-type `type`.
    static void NotificationMessage(const std::string& key, std::any notification,
                                    std::optional<std::string> type, SceneRef souerce);
    /// Posts with sub-type `type` and the reply callable `call`.
    static void NotificationMessage(const std::string& key, std::any notification,
                                    std::optional<std::string> type, Notification::MessageCallBrack call,
                                    SceneRef souerce);

    /// Posts under the full name of T, type "", no reply.
    template <class T>
    static void SendMessage(std::any notification, SceneRef source) {
        NotificationMessage(MessageName<T>(), std::move(notification), source);
    }
    /// As above for a body given as a value.
    template <class T, NotificationBody B>
    static void SendMessage(B&& notification, SceneRef source) {
        PostValue(std::string_view(MessageName<T>()), std::forward<B>(notification), source);
    }
    /// Posts under the full name of T with sub-type `type`, no reply.
    template <class T>
    static void SendMessage(std::any notification, std::optional<std::string> type, SceneRef source) {
        NotificationMessage(MessageName<T>(), std::move(notification), std::move(type), nullptr, source);
    }
    /// Posts under the full name of T, type "", with the reply callable `call`.
    template <class T>
    static void SendMessage(std::any notification, Notification::MessageCallBrack call, SceneRef source) {
        NotificationMessage(MessageName<T>(), std::move(notification), std::string(), std::move(call),
                            source);
    }
    /// Posts under the full name of T with sub-type and reply callable.
    template <class T>
    static void SendMessage(std::any notification, std::optional<std::string> type,
                            Notification::MessageCallBrack call, SceneRef source) {
        NotificationMessage(MessageName<T>(), std::move(notification), std::move(type), std::move(call),
                            source);
    }

    // -- delivery --------------------------------------------------------------------------------

    /// Delivers `noti` now to the receivers of its name, first registered first; warns
    /// "不存在这个 通知消息:" + name when the name has none. Throws InvalidOperationError when a
    /// receiver registers under the name being delivered (the receivers after it miss `noti`).
    void Notifcation(Notification& noti);

    /// Drains the queue, oldest first, until it is empty. When a receiver fails, the error leaves
    /// this callback and the notifications still queued wait for the next frame.
    void Update() override;

    /// From here on posts may find this hub without asking Ins.
    void Awake() override;
    /// Forgets this hub as the one posts go to (a later post creates a new hub).
    void OnDestroy() override;
    /// Also forgets this hub, for a hub deleted without being destroyed first (an application reset).
    ~MPC() override;

    /// Notifications posted and not yet delivered.
    std::size_t QueuedCount() const {
        // While a run is handed to one callable, the slot being delivered is the one the view reads.
        const Queued* next = _walking ? static_cast<const Queued*>(_view._at) + 1 : _cursor;
        return static_cast<std::size_t>(CursorOf(_QueueMessage).tail - next) + Count(_pending);
    }

private:
    struct Receiver {
        enum class Kind : uint8_t {
            Plain,    // any receiver: a virtual call
            Object,   // an engine object: passed by once its handle reads null
            Adapter,  // an EventMessage the hub made itself: its callable is called directly
        };
        IMessage* target = nullptr;
        Kind kind = Kind::Plain;
        platform::RefBase object;         // Kind::Object: the receiver's handle
        std::shared_ptr<IMessage> owned;  // set for shared receivers and callable adapters
    };
    struct ReceiverList {
        std::vector<Receiver> items;
        // Bumped by every registration; kDetached is added when the name is unregistered (walks go
        // on over the list as it was), and Notification::kChanged while the hub's view, delivered
        // over this list, had its body, type or source set or was assigned. A walk compares it with
        // its value at the start: one test after each call covers all three.
        uint64_t stamp = 0;
        int walkers = 0;  // deliveries walking this list now
    };
    static constexpr uint64_t kDetached = uint64_t(1) << 63;
    static constexpr uint64_t kChanged = Notification::kChanged;
    // A name the hub knows: registered (it has a list), or only the name of queued notifications.
    // Queued runs point at their entry, so delivery needs no lookup; the entry stays while a run
    // names it, and goes once it has neither a list nor a queued run.
    struct Entry {
        const std::string* key = nullptr;    // the table's own key
        std::unique_ptr<ReceiverList> list;  // null: the name has no receivers
        std::size_t runs = 0;                // queued runs under this name
    };
    // The name of a lane's last run, kept ready for the test on posting. A name of up to 15
    // characters is the two words `a` and `b`, which hold its characters and, in the top byte of
    // `b`, its length; a longer one has kLong there and is told by its length, its first and last
    // words and the characters between. The default matches no name.
    static constexpr uint64_t kLong = uint64_t(0xFE) << 56;
    static constexpr uint64_t kNone = uint64_t(0xFF) << 56;
    struct RunName {
        uint64_t a = 0;
        uint64_t b = kNone;
        uint64_t tail = 0;  // a long name's last word
        std::size_t size = 0;
        const char* chars = nullptr;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    // The rarely used members of a posted notification.
    struct Extra {
        std::optional<std::string> type;
        Notification::MessageCallBrack call;
    };
    enum : uint32_t {
        // None of them: a trivially copyable body, left in its slot after delivery for reuse.
        kRelease = 1,  // the body is released after delivery (and the source with the flags reset)
        kExtra = 2,    // type other than "" or a reply: see the lane's extras
    };
    // Body and source (read in place by the view) and what delivery must do besides. A free slot
    // (at or past its lane's tail) has no source, no flags and extra 0, so that the common post
    // writes only its body.
    struct Queued : Notification::Slot {
        uint32_t extra = 0;  // with kExtra: index into the lane's extras
        uint32_t flags = 0;
    };
    // Consecutive notifications under one name: the slots from `start` to the next run's start.
    struct Run {
        Entry* entry;
        std::size_t start;
        bool mixed = false;  // some slot of the run has flags: delivery reads them one by one
    };
    // The body of the slot past a lane's last one: no post has a body of this type.
    struct NoRoom {};
    // Where a lane's next post goes, and the name of its last run.
    struct Cursor {
        Queued* tail = nullptr;  // the next slot to fill
        Queued* end = nullptr;   // past the last slot (that slot holds a NoRoom)
        RunName last;            // a post under this name extends the last run
    };
    // Queued notifications in posting order. Slots past the tail stay constructed so that posting
    // reuses them (and the storage of their bodies) without allocating.
    struct Lane {
        explicit Lane(MPC* owner) : hub(owner) {}
        MPC* hub;  // the owner
        std::vector<Queued> items;
        Cursor parked;  // the lane's cursor, except while it is the hot one (see _hot)
        std::vector<Run> runs;
        std::vector<Extra> extras;
    };
    class WalkGuard;
    struct RunEnd;

    static MPC& Hub();
    void SetPostLane(Lane& lane);
    static void Attach(Lane* lane);
    static Cursor& CursorOf(Lane& lane) noexcept { return &lane == _lane ? _hot : lane.parked; }
    static const Cursor& CursorOf(const Lane& lane) noexcept { return &lane == _lane ? _hot : lane.parked; }
    static std::size_t Count(const Lane& lane) noexcept {
        return static_cast<std::size_t>(CursorOf(lane).tail - lane.items.data());
    }

    // Name equality, inline for the short names messages use (a call to memcmp costs more than the
    // comparison itself): a name of up to 15 characters is two words with its length folded in.
    struct Words {
        uint64_t a, b;
    };
    static Words ShortWords(const char* q, std::size_t n) noexcept {
        const uint64_t length = uint64_t(n) << 56;
        if (n >= 8) {
            // The characters past the first word, from the top of the overlapping last word.
            const uint64_t rest = n == 8 ? 0 : Load<uint64_t>(q + n - 8) >> (8 * (16 - n));
            return {Load<uint64_t>(q), rest | length};
        }
        if (n >= 4) return {Load<uint32_t>(q) | uint64_t(Load<uint32_t>(q + n - 4)) << 32, length};
        return {Short(q, n), length};
    }
    static bool SameName(const RunName& r, std::string_view k) noexcept {
        const std::size_t n = k.size();
        const char* q = k.data();
        if (n < 16) {
            const Words w = ShortWords(q, n);
            return ((w.a ^ r.a) | (w.b ^ r.b)) == 0;
        }
        return r.b == kLong && r.size == n && Load<uint64_t>(q) == r.a &&
               Load<uint64_t>(q + n - 8) == r.tail && std::memcmp(r.chars + 8, q + 8, n - 16) == 0;
    }
    static RunName MakeRunName(const std::string& s) noexcept {
        RunName r;
        const std::size_t n = s.size();
        const char* p = s.data();
        r.size = n;
        r.chars = p;
        if (n < 16) {
            const Words w = ShortWords(p, n);
            r.a = w.a, r.b = w.b;
        } else {
            r.a = Load<uint64_t>(p), r.b = kLong, r.tail = Load<uint64_t>(p + n - 8);
        }
        return r;
    }
    static uint64_t Short(const char* p, std::size_t n) noexcept {
        uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        return v;
    }
    template <class U>
    static U Load(const char* p) noexcept {
        U u;
        std::memcpy(&u, p, sizeof u);
        return u;
    }

    // The slot a post fills, with its lane and the cursor that counts it as queued once its tail
    // moves past it. Claiming makes room and starts a run under `key` when the lane's last run has
    // another name, and finds the hub when none is known.
    struct Spot {
        Lane* lane;
        Cursor* cursor;
        Queued* q;
    };
    static Spot Claim(std::string_view key);
    template <class B>
    static void Fill(Queued& q, Lane& lane, B&& body, SceneRef source) {
        using T = std::decay_t<B>;
        if constexpr (kInPlace<T, B>) {
            if (T* held = std::any_cast<T>(&q.body))
                *held = std::forward<B>(body);
            else
                q.body.template emplace<T>(std::forward<B>(body));
            if (!source.IsEmpty()) Sourced(q, lane, source);
        } else {
            q.body.template emplace<T>(std::forward<B>(body));
            q.flags = kRelease;
            q.source = source;
            lane.runs.back().mixed = true;
        }
    }
    // A source is left out of a slot's common case: the slot is freed of it after delivery.
    static void Sourced(Queued& q, Lane& lane, SceneRef source) {
        q.source = source;
        q.flags = kRelease;
        lane.runs.back().mixed = true;
    }
    // Bodies written into a slot's std::any in place: small trivially copyable values.
    template <class T, class B>
    static constexpr bool kInPlace = std::is_trivially_copyable_v<T>&& std::is_assignable_v<T&, B&&>;
    template <class B>
    static void PostValue(std::string_view key, B&& body, SceneRef source) {
        using T = std::decay_t<B>;
        // The hot cursor is read at its own address, not through a lane: one post's tail reaches
        // the next post without a pointer to follow.
        Queued* const q = _hot.tail;
        if constexpr (kInPlace<T, B>) {
            // A slot that held a body of this type last time takes the new value in place. The
            // slot at a lane's end holds a NoRoom, so this one test also finds a full lane.
            // (Written so that the common case is one straight line of code.)
            const bool same = SameName(_hot.last, key);
            T* const held = same ? std::any_cast<T>(&q->body) : nullptr;
            if (__builtin_expect(held != nullptr, 1)) {
                *held = std::forward<B>(body);
                if (!source.IsEmpty()) [[unlikely]]
                    Sourced(*q, *_lane, source);
                _hot.tail = q + 1;
                return;
            }
            // By copy: a reference would keep the caller's variable in memory.
            PostValueSlow(key, T(body), source);
        } else {
            if (q == _hot.end || !SameName(_hot.last, key)) [[unlikely]] {
                PostValueSlow(key, std::forward<B>(body), source);
                return;
            }
            Fill(*q, *_lane, std::forward<B>(body), source);
            _hot.tail = q + 1;
        }
    }
    template <class B>
    [[gnu::noinline]] static void PostValueSlow(std::string_view key, B&& body, SceneRef source) {
        const Spot at = Claim(key);
        Fill(*at.q, *at.lane, std::forward<B>(body), source);
        at.cursor->tail = at.q + 1;
    }
    static void PostAny(std::string_view key, std::any&& body, SceneRef source);
    static void PostExtra(std::string_view key, std::any&& body, SceneRef source, Extra&& extra);
    void Grow(Lane& lane);
    void StartRun(Lane& lane, std::string_view key);
    void ResetQueue();
    void TakePending();

    void Add(const std::string& key, Receiver r);
    void Remove(const std::string& key);
    void Drop(Entry& entry);
    Entry* Find(const std::string& name);
    void Deliver(Entry& entry, INotification& noti);
    void DeliverRun();
    static Queued* CallEach(const std::function<void(INotification&)>& fn, Notification& view, Queued* q,
                            Queued*& cursor);
    static void CallReceiver(const Receiver& r, INotification& noti);
    static void BindExtra(Notification& view, Queued& q, Lane& lane);
    static void Release(Notification& view, Queued& q, const std::string* name);
    static void WarnMissing(const std::string& name);
    [[noreturn]] static void ThrowModified();
    static bool CheckWalk(ReceiverList& list, uint64_t stamp, bool& changed);

    // The hub found last and the lane posts go to on it, while it lives (it forgets itself here
    // when it is destroyed); null otherwise. That lane's cursor is _hot, at a fixed address; with
    // no lane _hot has no room, so the next post looks for the hub.
    static inline MPC* _hub = nullptr;
    static inline Lane* _lane = nullptr;
    static Cursor _hot;

    // Posted notifications, oldest first; a pass delivers them from `_cursor` on.
    Lane _QueueMessage{this};
    // Receivers by name (entries without a list stand for absent names).
    std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> _dicCommand;
    // Posts made while a pass delivers _QueueMessage wait here (the slot being delivered must not
    // move); the pass takes them over once _QueueMessage is done.
    Lane _pending{this};
    Lane* _postLane = &_QueueMessage;
    Queued* _cursor = nullptr;  // the next slot of _QueueMessage to deliver
    std::size_t _runAt = 0;     // the run of _QueueMessage that holds _cursor
    // What receivers see of each queued notification in turn: the name and body stay where the
    // hub keeps them; type and reply are set only for the notifications that have them.
    Notification _view{Notification::View{}};
    // The entry found last by Notifcation: a run of one name skips the hashing.
    Entry* _lastFind = nullptr;
    // Lists unregistered while a delivery walked them; freed when the last walk ends.
    std::vector<std::unique_ptr<ReceiverList>> _orphans;
    bool _inPass = false;
    bool _walking = false;  // a run is being handed to one callable (_cursor lags behind the view)
    bool _awake = false;    // Awake ran, so OnDestroy will
    bool _dying = false;    // OnDestroy ran
};

inline MPC::Cursor MPC::_hot;

/// The posting operations as extensions on any object; the object is not used.
class MPCExtents {
public:
    using SceneRef = platform::Ref<platform::SceneObject>;

    template <class O>
    static void NotificationMessage(const O&, const std::string& key, std::any notification,
                                    SceneRef souerce) {
        MPC::NotificationMessage(key, std::move(notification), souerce);
    }
    template <class O, NotificationKey K, NotificationBody B>
    static void NotificationMessage(const O&, const K& key, B&& notification, SceneRef souerce) {
        MPC::NotificationMessage(key, std::forward<B>(notification), souerce);
    }
    template <class O>
    static void NotificationMessage(const O&, const std::string& key, std::any notification,
                                    std::optional<std::string> type, SceneRef souerce) {
        MPC::NotificationMessage(key, std::move(notification), std::move(type), souerce);
    }
    template <class O>
    static void NotificationMessage(const O&, const std::string& key, std::any notification,
                                    std::optional<std::string> type, Notification::MessageCallBrack call,
                                    SceneRef souerce) {
        MPC::NotificationMessage(key, std::move(notification), std::move(type), std::move(call), souerce);
    }

    template <class T, class O>
    static void SendMessage(const O&, std::any notification, SceneRef source) {
        MPC::SendMessage<T>(std::move(notification), source);
    }
    template <class T, class O, NotificationBody B>
    static void SendMessage(const O&, B&& notification, SceneRef source) {
        MPC::SendMessage<T>(std::forward<B>(notification), source);
    }
    template <class T, class O>
    static void SendMessage(const O&, std::any notification, std::optional<std::string> type,
                            SceneRef source) {
        MPC::SendMessage<T>(std::move(notification), std::move(type), source);
    }
    template <class T, class O>
    static void SendMessage(const O&, std::any notification, Notification::MessageCallBrack call,
                            SceneRef source) {
        MPC::SendMessage<T>(std::move(notification), std::move(call), source);
    }
    template <class T, class O>
    static void SendMessage(const O&, std::any notification, std::optional<std::string> type,
                            Notification::MessageCallBrack call, SceneRef source) {
        MPC::SendMessage<T>(std::move(notification), std::move(type), std::move(call), source);
    }
};

/// A behaviour component that declares no members.
class NotiConst : public platform::Behaviour {};
