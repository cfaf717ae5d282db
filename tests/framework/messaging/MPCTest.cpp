/*
 * These tests pin down a message hub that queues notifications by name and hands them to
 * registered receivers during the engine's frame. A post only queues; the next Frame() looks up
 * the name and walks its receivers in registration order, and posts made meanwhile join the same
 * pass. Receivers write what they get into a shared list, which the tests compare with the
 * expected order. Much of the code covers changes made during delivery: registering,
 * unregistering, throwing, posting again or delivering directly. The hub lives in the scene, so a
 * reset, a scene load or its destruction takes its table and queue with it.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "messaging/MPC.h"
#include "scene/Engine.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

using namespace platform;

// A class in the global namespace addresses its own messages by its bare name.
struct UI_Game {};
namespace Replay {
// The namespace gives this type a qualified name, which the hub writes with a dot:
// Replay.ReplayProbe.
struct ReplayProbe {};
}  // namespace Replay

namespace {

// What each receiver saw, in delivery order.
struct Seen {
    std::string who;
    std::string name;
    std::any body;
    // An absent type and an empty one are different: posts that name no type arrive with an empty
    // string, while an explicit empty optional arrives as no value.
    std::optional<std::string> type;
    // The source is kept as a Ref rather than a raw pointer, and the tests compare it through
    // TryGet().
    Ref<SceneObject> source;
};
// This list is shared by all receivers of a test, which is what makes the order between different
// receivers visible. The fixture clears it before and after each test.
std::vector<Seen> g_seen;

// Reduces the records to "receiver:name", so that one comparison checks who was called, for what
// and in which order.
std::vector<std::string> Who() {
    std::vector<std::string> out;
    for (auto& s : g_seen) out.push_back(s.who + ":" + s.name);
    return out;
}

// The recorder is registered by reference in most tests, so it has to live until the last frame
// that may call it.
struct Recorder : IMessage {
    explicit Recorder(std::string w) : who(std::move(w)) {}
    std::string who;
    // Optional behaviour run after the record is made. A test sets it to change the notification,
    // post, unregister or throw.
    std::function<void(INotification&)> extra;
    void HandleNotification(INotification& n) override {
        // The record is taken before extra runs. It therefore shows the notification as this
        // receiver got it, and it exists even when extra throws.
        g_seen.push_back({who, n.Name(), n.Body(), n.Type(), n.Source()});
        if (extra) extra(n);
    }
};

// A receiver that is an engine component, as the screens are.
struct ScreenReceiver : Behaviour, IMessage {
    // Records just the name; body, type and source stay empty because the tests using this
    // receiver look at who was called.
    void HandleNotification(INotification& n) override { g_seen.push_back({"screen", n.Name(), {}, {}, {}}); }
};

class MPCTest : public ::testing::Test {
protected:
    // The reset drops the hub of an earlier test along with its registrations and queue, and the
    // next use of the hub makes a new one.
    void SetUp() override {
        Engine::Reset();
        g_seen.clear();
    }
    void TearDown() override {
        Engine::Reset();
        g_seen.clear();
    }
    static void Frame() { Engine::Frame(1.0 / 60.0); }
};

TEST_F(MPCTest, PostIsDeliveredByTheNextFrameCallbackNotDuringThePost) {
    Recorder a("a");
    MPC::Register("X", a);
    SceneObject* src = SceneObject::Create("sender");
    MPC::NotificationMessage("X", std::string("payload"), Ref(src));
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(MPC::Ins().QueuedCount(), 1u);
    Frame();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].name, "X");
    EXPECT_EQ(std::any_cast<std::string>(g_seen[0].body), "payload");
    // The post named no type, which arrives as an empty string and not as an absent one.
    EXPECT_EQ(g_seen[0].type, std::optional<std::string>(""));
    EXPECT_EQ(g_seen[0].source.TryGet(), src);
    // A second frame with nothing posted shows that the delivered notification has left the queue.
    Frame();
    EXPECT_EQ(g_seen.size(), 1u) << "delivered once";
}

TEST_F(MPCTest, ReceiversShareOneNotificationInRegistrationOrder) {
    Recorder a("a"), b("b");
    // The changes are made on the one notification that the whole walk shares. The first record
    // still says 1 because it was copied before this ran, and b then gets 7 and "changed".
    a.extra = [](INotification& n) {
        n.SetBody(7);
        n.SetType(std::string("changed"));
    };
    MPC::Register("X", a);
    MPC::Register("X", b);
    MPC::Register("X", a);  // no duplicate check: a hears it twice
    MPC::NotificationMessage("X", 1, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X", "b:X", "a:X"}));
    EXPECT_EQ(std::any_cast<int>(g_seen[0].body), 1);
    EXPECT_EQ(std::any_cast<int>(g_seen[1].body), 7) << "b sees what a wrote";
    EXPECT_EQ(g_seen[1].type, std::optional<std::string>("changed"));
}

TEST_F(MPCTest, PostsMadeDuringAPassArriveInThatPassAfterEarlierOnes) {
    Recorder a("a"), b("b"), c("c");
    // When a runs, B is still queued, so C goes behind it. The pass keeps going until the queue is
    // empty, which is why C arrives in this frame as well.
    a.extra = [](INotification&) { MPC::NotificationMessage("C", {}, nullptr); };
    MPC::Register("A", a);
    MPC::Register("B", b);
    MPC::Register("C", c);
    MPC::NotificationMessage("A", {}, nullptr);
    MPC::NotificationMessage("B", {}, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:A", "b:B", "c:C"}));
    EXPECT_EQ(MPC::Ins().QueuedCount(), 0u);
}

TEST_F(MPCTest, NameWithoutReceiversWarnsOnceAndNothingElse) {
    MPC::Ins();  // the hub exists before the capture starts
    LogCapture log;
    MPC::NotificationMessage("Nobody", 3, nullptr);
    Frame();
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:Nobody"));
}

// Registrations log at warning level, duplicates included. Tests that count warnings either start
// their capture after registering or include these lines in the count.
TEST_F(MPCTest, EveryRegistrationLogsItsKey) {
    Recorder a("a");
    LogCapture log;
    MPC::Register("X", a);
    MPC::Register("X", a);
    MPC::Register<UI_Game>(a);
    EXPECT_EQ(log.Count(LogLevel::Warning), 3u);
    EXPECT_EQ(log.Entries()[0].text, "注册消息： X");
    EXPECT_EQ(log.Entries()[1].text, "注册消息： X");
    EXPECT_EQ(log.Entries()[2].text, "注册消息： UI_Game");
}

TEST_F(MPCTest, UnRegisterDropsEveryReceiverOfTheName) {
    Recorder a("a"), b("b"), y("y");
    MPC::Register("X", a);
    MPC::Register("X", b);
    MPC::Register("Y", y);
    // The capture starts after the three registrations, since their warnings would otherwise make
    // the empty-log check fail.
    LogCapture log;
    MPC::UnRegister("absent");
    EXPECT_TRUE(log.Entries().empty()) << "an absent key logs nothing";
    // Unregistering goes by name and not by receiver, so both a and b are dropped while Y keeps
    // its own list. The post to X below then finds no entry.
    MPC::UnRegister("X");
    MPC::NotificationMessage("X", {}, nullptr);
    MPC::NotificationMessage("Y", {}, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"y:Y"}));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X"));
}

TEST_F(MPCTest, TypeArgumentsAddressTheirDottedFullName) {
    Recorder a("a"), r("r");
    MPC::Register<UI_Game>(a);
    MPC::Register<Replay::ReplayProbe>(r);
    // The C++ scope separator becomes a dot in the key, and the typed calls and the name used at
    // delivery have to agree on that form.
    EXPECT_EQ(MPC::MessageName<Replay::ReplayProbe>(), "Replay.ReplayProbe");
    SceneObject* src = SceneObject::Create("s");
    MPC::SendMessage<UI_Game>(std::string("hi"), Ref(src));
    MPC::SendMessage<Replay::ReplayProbe>(5, std::string("kind"), nullptr);
    Frame();
    ASSERT_EQ(Who(), (std::vector<std::string>{"a:UI_Game", "r:Replay.ReplayProbe"}));
    EXPECT_EQ(g_seen[0].type, std::optional<std::string>(""));
    EXPECT_EQ(g_seen[0].source.TryGet(), src);
    EXPECT_EQ(g_seen[1].type, std::optional<std::string>("kind"));
    // The typed form removes the same key that the typed registration added, so the next typed
    // post ends in the warning for a missing name.
    MPC::UnRegister<UI_Game>();
    LogCapture log;
    MPC::SendMessage<UI_Game>({}, nullptr);
    Frame();
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:UI_Game"));
}

TEST_F(MPCTest, ReplyCallableReachesTheSender) {
    Recorder a("a");
    // The receiver answers through the notification itself, and the callable given with the post
    // runs inside the delivery.
    a.extra = [](INotification& n) { n.CallBrackEvent(std::string("pong")); };
    MPC::Register("Ping", a);
    std::vector<std::string> replies;
    MPC::NotificationMessage(
        "Ping", {}, std::string("t"),
        [&](std::any obj) { replies.push_back(std::any_cast<std::string>(obj)); }, nullptr);
    // This is posted before UI_Game has a receiver. It still arrives, because receivers are looked
    // up at delivery and the registration below comes before the frame.
    MPC::SendMessage<UI_Game>(
        {}, [&](std::any) { replies.push_back("typed"); }, nullptr);
    MPC::Register<UI_Game>(a);
    Frame();
    EXPECT_EQ(replies, (std::vector<std::string>{"pong", "typed"}));

    Notification silent("N");
    silent.CallBrackEvent(std::string("ignored"));  // no reply callable: nothing happens
    EXPECT_FALSE(silent.CallBrack());
}

TEST_F(MPCTest, ExtensionsForwardAndIgnoreTheirObject) {
    Recorder a("a");
    MPC::Register("X", a);
    MPC::Register<UI_Game>(a);
    // The first argument serves as the object the forwarding functions are called on. A plain int
    // does, since nothing of it reaches the notification.
    int anything = 0;
    MPCExtents::NotificationMessage(anything, "X", 1, nullptr);
    MPCExtents::NotificationMessage(anything, "X", 2, std::string("t2"), nullptr);
    MPCExtents::SendMessage<UI_Game>(anything, 3, std::string("t3"), nullptr);
    Frame();
    ASSERT_EQ(Who(), (std::vector<std::string>{"a:X", "a:X", "a:UI_Game"}));
    EXPECT_EQ(g_seen[1].type, std::optional<std::string>("t2"));
    EXPECT_EQ(std::any_cast<int>(g_seen[2].body), 3);
}

TEST_F(MPCTest, BareCallableRegistersUnderItsMethodName) {
    std::vector<std::string> calls;
    // A callable carries the name given here, and registering it without a key uses that name.
    // Both callables share one name and so end up in the same list.
    EventMessage::Notiification first("HandleNotification",
                                      [&](INotification& n) { calls.push_back("1:" + n.Name()); });
    EventMessage::Notiification second("HandleNotification", [&](INotification&) { calls.push_back("2"); });
    MPC::Register(first);
    MPC::Register(second);
    // An explicit key takes the place of the callable's own name, so the same callable is now
    // reachable under two names.
    MPC::Register("Keyed", first);
    MPC::NotificationMessage("HandleNotification", {}, nullptr);
    MPC::NotificationMessage("Keyed", {}, nullptr);
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"1:HandleNotification", "2", "1:Keyed"}));
    calls.clear();
    // The callable passed in just supplies the name, so removing second takes first out too. The
    // entry under "Keyed" is a separate one.
    MPC::UnRegister(second);  // takes out every receiver under the method's name
    LogCapture log;
    MPC::NotificationMessage("HandleNotification", {}, nullptr);
    Frame();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:HandleNotification"));
}

TEST_F(MPCTest, EventMessageWithoutCallableDoesNothing) {
    // The empty callable is tried twice: by a direct call here, and through the hub below, where
    // an exception would show up as a logged error.
    EventMessage empty(nullptr);
    Notification n("N");
    empty.HandleNotification(n);  // must not throw
    auto shared = std::make_shared<EventMessage>(nullptr);
    MPC::Register("N", shared);
    MPC::NotificationMessage("N", {}, nullptr);
    LogCapture log;
    Frame();
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// The table fixes the text form of a notification, including the difference between an absent
// type, written as null, and an empty one, written as nothing.
TEST(NotificationText, ToStringWritesNameBodyAndType) {
    struct Case {
        Notification n;
        std::string text;
    };
    // A type the text form has no special case for, so it falls back to the type's name.
    struct Opaque {};
    std::vector<Case> cases;
    cases.push_back({Notification("X"), "Notification Name: X\nBody:null\nType:null"});
    cases.push_back(
        {Notification("X", std::string("abc"), std::string("t")), "Notification Name: X\nBody:abc\nType:t"});
    cases.push_back({Notification("X", 42, std::string("")), "Notification Name: X\nBody:42\nType:"});
    cases.push_back({Notification("X", 1.5f), "Notification Name: X\nBody:1.5\nType:null"});
    // Number bodies in the plain form.
    cases.push_back({Notification("X", 100000.0), "Notification Name: X\nBody:100000\nType:null"});
    // A float is written with the digits it needs as a float. Widened to double first, 0.0001f
    // would show further digits.
    cases.push_back({Notification("X", 0.0001f), "Notification Name: X\nBody:0.0001\nType:null"});
    // Large values switch to an exponent with a capital E and a sign, while 100000 above is still
    // written out in full.
    cases.push_back({Notification("X", 1e15), "Notification Name: X\nBody:1E+15\nType:null"});
    cases.push_back({Notification("X", true), "Notification Name: X\nBody:True\nType:null"});
    // A null pointer as the body reads the same as having no body at all.
    cases.push_back({Notification("X", nullptr), "Notification Name: X\nBody:null\nType:null"});
    cases.push_back({Notification("", "lit"), "Notification Name: \nBody:lit\nType:null"});
    for (auto& c : cases) EXPECT_EQ(c.n.ToString(), c.text);
    // Other types show their type name, as the object root's default text form does.
    Notification opaque("X", Opaque{});
    // Only the presence of the name is checked, not the text around it.
    EXPECT_NE(opaque.ToString().find("Opaque"), std::string::npos) << opaque.ToString();
}

// --- changes made while a list is walked -----------------------------------------------------

TEST_F(MPCTest, RegisteringUnderTheNameBeingDeliveredEndsTheWalkWithALoggedError) {
    Recorder a("a"), b("b"), late("late"), y("y");
    // The last part delivers X to a again. Without this flag a would register late a second time
    // and cut that walk short as well.
    bool once = true;
    a.extra = [&](INotification&) {
        if (once) MPC::Register("X", late);
        once = false;
    };
    MPC::Register("X", a);
    MPC::Register("X", b);
    MPC::Register("Y", y);
    MPC::NotificationMessage("X", {}, nullptr);
    MPC::NotificationMessage("Y", {}, nullptr);
    LogCapture log;
    Frame();
    // Registering changed the list under the walk, so the walk stops after a. X is used up all the
    // same, and the pass ends before it gets to Y.
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X"})) << "b misses it; Y waits for the next frame";
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "Collection was modified"));
    EXPECT_EQ(MPC::Ins().QueuedCount(), 1u);
    g_seen.clear();
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"y:Y"}));
    g_seen.clear();
    MPC::NotificationMessage("X", {}, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X", "b:X", "late:X"})) << "the registration itself stands";
}

TEST_F(MPCTest, UnregisteringDuringDeliveryLetsTheWalkFinishOverTheOldList) {
    Recorder a("a"), b("b"), c("c");
    bool once = true;
    // The first X finds the list a, b. While a runs, that list is dropped and c gets a new one,
    // yet the walk still reaches b. The second X looks the name up afresh and finds only c.
    a.extra = [&](INotification&) {
        if (!once) return;
        once = false;
        MPC::UnRegister("X");
        // A fresh list under the same name does not disturb the walk over the old one.
        MPC::Register("X", c);
    };
    MPC::Register("X", a);
    MPC::Register("X", b);
    MPC::NotificationMessage("X", {}, nullptr);
    MPC::NotificationMessage("X", {}, nullptr);
    LogCapture log;
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X", "b:X", "c:X"}));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(MPCTest, UnregisteringTheLastNameDuringItsDeliveryIsSafe) {
    // The walk's list is freed only when the walk ends (ASan would catch a use after free).
    auto self = std::make_shared<Recorder>("self");
    // The receiver removes its own name and with it the hub's last reference to itself, while its
    // callable is still running. The walk must still get to the second receiver afterwards.
    self->extra = [](INotification&) { MPC::UnRegister("X"); };
    MPC::Register("X", std::shared_ptr<IMessage>(self));
    MPC::Register("X", std::make_shared<Recorder>("owned"));
    self.reset();  // the hub holds the only reference now
    MPC::NotificationMessage("X", {}, nullptr);
    MPC::NotificationMessage("X", {}, nullptr);
    LogCapture log;
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"self:X", "owned:X"}));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X"));
}

// The notification whose receiver threw is not tried again, so b never hears X. The pass ends
// there and Y, still queued, is delivered one frame later.
TEST_F(MPCTest, AFailingReceiverStopsThatDeliveryAndTheRestWaitsAFrame) {
    Recorder a("a"), b("b"), y("y");
    a.extra = [](INotification&) { throw std::runtime_error("receiver failed"); };
    MPC::Register("X", a);
    MPC::Register("X", b);
    MPC::Register("Y", y);
    MPC::NotificationMessage("X", {}, nullptr);
    MPC::NotificationMessage("Y", {}, nullptr);
    LogCapture log;
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X"}));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "receiver failed"));
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X", "y:Y"}));
}

TEST_F(MPCTest, ADestroyedComponentReceiverIsPassedByButStaysRegistered) {
    SceneObject* go = SceneObject::Create("screen");
    // The receiver is a component, so its lifetime follows its object and not the registration,
    // which the hub keeps after the object has gone.
    auto* screen = go->AddComponent<ScreenReceiver>();
    Recorder after("after");
    MPC::Register("UI_X", *screen);
    MPC::Register("UI_X", after);
    MPC::NotificationMessage("UI_X", {}, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"screen:UI_X", "after:UI_X"}));
    g_seen.clear();
    Destroy(go);
    Frame();  // destroyed at the end of this frame; its memory goes at the end of the next
    Frame();
    // The capture starts after the registrations and the destruction frames, so an empty log
    // speaks for the last delivery alone.
    LogCapture log;
    MPC::NotificationMessage("UI_X", {}, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"after:UI_X"}));
    EXPECT_TRUE(log.Entries().empty()) << "the name still has an entry, so no missing-name warning";
}

TEST_F(MPCTest, ASceneLoadTakesTheHubAndItsTableAway) {
    SceneRegistry::Register("Empty", [](Scene&) {});
    Recorder a("a");
    MPC::Register("X", a);
    MPC::NotificationMessage("X", {}, nullptr);  // still queued when the scene goes
    // The hub's name is read through this pointer before the load; afterwards the old hub is gone
    // and the pointer is not used again.
    SceneObject* oldHub = &MPC::Ins().gameObject();
    EXPECT_EQ(oldHub->name(), "[MPC]");
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Empty"));
    EXPECT_FALSE(MPC::Exists());
    LogCapture log;
    MPC::NotificationMessage("X", {}, nullptr);
    Frame();
    EXPECT_TRUE(g_seen.empty()) << "the queued notification was lost with the old hub";
    // One warning belongs to the X posted after the load. If the earlier X had outlived the old
    // hub, there would be a second one.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X"));
}

TEST_F(MPCTest, NotifcationDeliversAtOnce) {
    Recorder a("a");
    MPC::Register("X", a);
    Notification n("X", 9);
    // A direct delivery runs the receivers inside this call, without the queue and without a
    // frame.
    MPC::Ins().Notifcation(n);
    ASSERT_EQ(Who(), (std::vector<std::string>{"a:X"}));
    EXPECT_EQ(std::any_cast<int>(g_seen[0].body), 9);
}

// During a frame this failure ends up in the log. In a direct call nothing stands between the walk
// and the caller, so the exception arrives here.
TEST_F(MPCTest, NotifcationThrowsWhenAReceiverRegistersUnderTheNameItDelivers) {
    Recorder a("a"), b("b"), late("late");
    // Each call to a registers again, but b is never reached: the walk notices the changed list as
    // soon as a returns.
    a.extra = [&](INotification&) { MPC::Register("X", late); };
    MPC::Register("X", a);
    MPC::Register("X", b);
    Notification n("X");
    try {
        MPC::Ins().Notifcation(n);
        ADD_FAILURE() << "the walk went on over a changed list";
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Collection was modified; enumeration operation may not execute.");
    }
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X"}));
}

TEST_F(MPCTest, AListUnregisteredInANestedDeliveryLivesUntilTheOuterWalkEnds) {
    // The hub holds the only references to both receivers: freeing the list early would free
    // them while they run (ASan would catch it).
    auto first = std::make_shared<Recorder>("first");
    auto second = std::make_shared<Recorder>("second");
    first->extra = [](INotification& n) {
        // Only the outer delivery with body 1 starts a nested one. The nested body is 2, so first
        // returns at once there and the nesting ends.
        if (std::any_cast<int>(n.Body()) != 1) return;
        Notification inner("X", 2);
        MPC::Ins().Notifcation(inner);
    };
    second->extra = [](INotification& n) {
        // This unregisters in the nested walk while the outer walk over the same list is still at
        // first. The list has to last until the outer walk has also called second.
        if (std::any_cast<int>(n.Body()) == 2) MPC::UnRegister("X");
    };
    MPC::Register("X", std::shared_ptr<IMessage>(first));
    MPC::Register("X", std::shared_ptr<IMessage>(second));
    first.reset();
    second.reset();
    MPC::NotificationMessage("X", 1, nullptr);
    MPC::NotificationMessage("X", 3, nullptr);
    LogCapture log;
    Frame();
    // X 1 reaches first, which delivers X 2 to both (second unregisters X); the outer walk then
    // goes on to second. X 3 finds the name gone.
    ASSERT_EQ(Who(), (std::vector<std::string>{"first:X", "first:X", "second:X", "second:X"}));
    std::vector<int> bodies;
    for (const auto& s : g_seen) bodies.push_back(std::any_cast<int>(s.body));
    // The outer 1 reaches first, the nested 2 reaches both receivers, and then the outer 1 goes on
    // to second. Body 3 is missing because X was gone by then.
    EXPECT_EQ(bodies, (std::vector<int>{1, 2, 2, 1}));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(MPCTest, UpdateCalledByAReceiverLeavesTheQueueToThePassUnderWay) {
    Recorder a("a"), b("b"), c("c");
    std::size_t seenAfterNestedUpdate = 0;
    a.extra = [&](INotification&) {
        MPC::NotificationMessage("C", {}, nullptr);
        // The call comes from inside a pass that is already running, with B and C still queued. It
        // must leave both alone, or C would be counted before a returns.
        MPC::Ins().Update();
        seenAfterNestedUpdate = g_seen.size();
    };
    MPC::Register("A", a);
    MPC::Register("B", b);
    MPC::Register("C", c);
    MPC::NotificationMessage("A", {}, nullptr);
    MPC::NotificationMessage("B", {}, nullptr);
    Frame();
    // The one record is that of a itself, written before extra ran.
    EXPECT_EQ(seenAfterNestedUpdate, 1u) << "the nested Update delivered nothing";
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:A", "b:B", "c:C"}));
    EXPECT_EQ(MPC::Ins().QueuedCount(), 0u);
}

TEST_F(MPCTest, ANullSharedReceiverIsRefusedWithAnError) {
    // The hub is made before the capture, so that the exact count of log entries below covers the
    // two refused registrations alone.
    MPC::Ins();
    LogCapture log;
    MPC::Register("X", std::shared_ptr<IMessage>());
    MPC::Register<UI_Game>(std::shared_ptr<IMessage>());
    ASSERT_EQ(log.Entries().size(), 2u) << "no registration was logged";
    EXPECT_TRUE(log.Has(LogLevel::Error, "MPC.Register: null receiver for X"));
    EXPECT_TRUE(log.Has(LogLevel::Error, "MPC.Register: null receiver for UI_Game"));
    MPC::NotificationMessage("X", {}, nullptr);
    Frame();
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X")) << "nothing was registered";
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

// Calling the reply must keep the callable alive until it returns, even when the reply assigns a
// new notification over the one that held it.
TEST(NotificationReply, AReplyMayReplaceTheNotificationItWasCalledOn) {
    // The reply's captures live on the heap; ASan would catch a read after the callable went.
    const std::string text(64, 'r');
    std::string heard;
    Notification n("X");
    n = Notification("X", {}, std::nullopt, [&n, &heard, text](std::any) {
        n = Notification("Other");  // destroys the callable n held
        // This reads a capture after the assignment above has replaced the callable inside n. It
        // works if the callable being run is still held for the length of the call.
        heard = text;
    });
    n.CallBrackEvent({});
    EXPECT_EQ(heard, text);
    EXPECT_EQ(n.Name(), "Other");
    EXPECT_FALSE(n.CallBrack());
}

}  // namespace

// --- many notifications: names told apart, order across frames and failures, bodies released ----

namespace {

// Counts what each name's receiver got, as "name=body" in delivery order.
struct Tally : IMessage {
    // This has to be set before the first delivery, since the handler writes through it without a
    // null check. It points at a list owned by the test.
    std::vector<std::string>* out = nullptr;
    void HandleNotification(INotification& n) override {
        // The body must be an int; std::any_cast throws for any other type, which would stop the
        // pass.
        out->push_back(n.Name() + "=" + std::to_string(std::any_cast<int>(n.Body())));
    }
};

}  // namespace

// The empty name is among the pairs, so it must work as a key like the others.
TEST_F(MPCTest, NamesOfEveryLengthAreToldApartInRunsAndAlternations) {
    // Pairs of one length that differ in a single character, at the start, the middle or the end,
    // and names that are prefixes of each other.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a", "b"},
        {"abc", "abd"},
        {"abcd", "xbcd"},
        {"UI_Game", "UI_Gamf"},
        {"UI_Menu1", "UI_Menu2"},
        {"BenchMessage", "BenchMessagf"},
        {"0123456789abcdef", "0123456789abcdeF"},
        {"0123456789abcdefg", "0123456789abcdefh"},
        {"Replay.ReplayManager.Long.Name", "Replay.ReplayManager.Lung.Name"},
        {"Ab", "Abc"},
        {"", "x"},
        {"1234567", "12345678"},
        {"12345678", "123456789"},
        {"0123456789abcde", "0123456789abcdef"},
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(a + " / " + b);
        // Each pair starts with a fresh hub. The receivers of the previous pair are locals that no
        // longer exist, so their registrations must not stay behind.
        Engine::Reset();
        std::vector<std::string> got;
        Tally ta, tb;
        ta.out = tb.out = &got;
        MPC::Register(a, ta);
        MPC::Register(b, tb);
        // The order mixes runs of one name with changes between the two. The position serves as
        // the body, so a lost, doubled or swapped delivery shows up as a wrong number.
        const std::vector<std::string> order = {a, a, b, a, b, b, b, a};
        std::vector<std::string> want;
        for (std::size_t i = 0; i < order.size(); ++i) {
            MPC::NotificationMessage(order[i], static_cast<int>(i), nullptr);
            want.push_back(order[i] + "=" + std::to_string(i));
        }
        Frame();
        EXPECT_EQ(got, want);
    }
}

TEST_F(MPCTest, EachNotificationOfARunLooksAtTheTableAsItIsThen) {
    Recorder a("a"), c("c"), y("y");
    a.extra = [&](INotification& n) {
        // Only X 1 swaps the receivers. X 2 and X 3 were queued before that, yet they go to c,
        // because the table is read for each notification.
        if (std::any_cast<int>(n.Body()) != 1) return;
        MPC::UnRegister("X");
        MPC::Register("X", c);
    };
    // The first Y removes its own name, so the second one, already queued, finds nobody and causes
    // a warning.
    y.extra = [](INotification&) { MPC::UnRegister("Y"); };
    MPC::Register("X", a);
    MPC::Register("Y", y);
    for (int i = 1; i <= 3; ++i) MPC::NotificationMessage("X", i, nullptr);
    MPC::NotificationMessage("Y", 1, nullptr);
    MPC::NotificationMessage("Y", 2, nullptr);
    LogCapture log;
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X", "c:X", "c:X", "y:Y"}));
    EXPECT_EQ(std::any_cast<int>(g_seen[2].body), 3);
    // The capture began after the first registrations, so it holds one warning for registering c
    // and one for Y 2. The later Y 3 raises the count to 3.
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u) << "registering c, and the second Y finding no receiver";
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:Y"));
    // The name Y is gone for good, and X keeps its new receiver.
    g_seen.clear();
    MPC::NotificationMessage("Y", 3, nullptr);
    MPC::NotificationMessage("X", 4, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"c:X"}));
    EXPECT_EQ(log.Count(LogLevel::Warning), 3u);
}

TEST_F(MPCTest, ARunToOneCallableFollowsTheTableToo) {
    // A name with a single callable is delivered without walking the list: the same rules hold.
    std::vector<std::string> calls;
    EventMessage::Notiification later("HandleNotification", [&](INotification& n) {
        calls.push_back("later" + std::to_string(std::any_cast<int>(n.Body())));
    });
    MPC::Register("Z", EventMessage::Notiification([&](INotification& n) {
                      const int v = std::any_cast<int>(n.Body());
                      calls.push_back("first" + std::to_string(v));
                      if (v == 1) {
                          // The order matters: unregistering first gives later a new list, so Z
                          // goes on without an error. R below registers without unregistering,
                          // which changes the list being walked.
                          MPC::UnRegister("Z");
                          MPC::Register("Z", later);
                      }
                  }));
    MPC::Register("R", EventMessage::Notiification([&](INotification& n) {
                      const int v = std::any_cast<int>(n.Body());
                      calls.push_back("r" + std::to_string(v));
                      if (v == 1) MPC::Register("R", later);  // under the name being delivered: the walk ends
                  }));
    for (int i = 1; i <= 3; ++i) MPC::NotificationMessage("Z", i, nullptr);
    for (int i = 1; i <= 2; ++i) MPC::NotificationMessage("R", i, nullptr);
    LogCapture log;
    Frame();
    // Z 1 swaps the callable, and Z 2 and Z 3 go to later. R 1 ends the pass with an error, so R 2
    // stays queued.
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "later2", "later3", "r1"}));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "Collection was modified"));
    Frame();
    // R 2 is delivered in the second frame to both callables now under R. The first does not
    // register again, as its value is not 1, so the walk goes through.
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "later2", "later3", "r1", "r2", "later2"}));
}

TEST_F(MPCTest, NothingOfOneNotificationReachesTheNext) {
    auto resource = std::make_shared<int>(7);
    std::weak_ptr<int> watch = resource;
    std::vector<std::string> seen;
    bool first = true;
    MPC::Register(
        "X", EventMessage::Notiification([&](INotification& n) {
            // The reply callable is read from the concrete type, hence the cast. The reference
            // form of dynamic_cast throws if the object is not a Notification.
            auto& record = dynamic_cast<Notification&>(n);
            // Each line reads body, type and whether there is a reply, so anything left over from
            // the notification before would show in the next line.
            seen.push_back(Notification::BodyText(n.Body()) + "|" + n.Type().value_or("null") + "|" +
                           (record.CallBrack() ? "reply" : "none"));
            if (first) {
                first = false;
                n.SetType(std::string("changed"));
                n.SetBody(resource);  // a body that holds something, set on a plain int notification
            }
        }));
    MPC::NotificationMessage("X", 1, nullptr);
    MPC::NotificationMessage("X", 2, nullptr);
    MPC::NotificationMessage(
        "X", 3, std::string("kind"), [](std::any) {}, nullptr);
    MPC::NotificationMessage("X", 4, nullptr);
    MPC::NotificationMessage("X", std::any(std::make_shared<int>(8)), nullptr);
    // An empty optional given as the type is kept as absent and reads as null, unlike the posts
    // that name no type and read as an empty text.
    MPC::NotificationMessage("X", 5, std::optional<std::string>(), nullptr);
    resource.reset();
    Frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"1||none", "2||none", "3|kind|reply", "4||none",
                                              "std.shared_ptr<int>||none", "5|null|none"}));
    EXPECT_TRUE(watch.expired()) << "a body set by a receiver is released after its delivery";
}

TEST_F(MPCTest, ChangesReachTheLaterReceiversOfThatNotificationOnly) {
    Recorder a("a"), b("b");
    a.extra = [&](INotification& n) {
        // This also ends the nesting: the direct delivery below has body 0, so a returns here when
        // it hears that one.
        if (std::any_cast<int>(n.Body()) != 1) return;
        n.SetType(std::string("changed"));
        n.SetBody(std::string("replaced"));
        // A delivery of its own under the same name, in the middle of the pass's walk.
        Notification direct("G", 0);
        MPC::Ins().Notifcation(direct);
    };
    MPC::Register("G", a);
    MPC::Register("G", b);
    MPC::NotificationMessage("G", 1, nullptr);
    MPC::NotificationMessage("G", 2, nullptr);
    LogCapture log;
    Frame();
    // a(1) delivers its own G 0 to a and b, then b gets G 1 as a left it.
    ASSERT_EQ(Who(), (std::vector<std::string>{"a:G", "a:G", "b:G", "b:G", "a:G", "b:G"}));
    // Index 2 is b hearing the nested G 0, untouched by the changes a made to G 1. Index 3 is b
    // hearing G 1 with those changes.
    EXPECT_EQ(std::any_cast<int>(g_seen[2].body), 0);
    EXPECT_EQ(std::any_cast<std::string>(g_seen[3].body), "replaced");
    EXPECT_EQ(g_seen[3].type, std::optional<std::string>("changed"));
    EXPECT_EQ(std::any_cast<int>(g_seen[4].body), 2);
    // The second queued notification starts out with its own empty type, not with the "changed"
    // set on the first.
    EXPECT_EQ(g_seen[4].type, std::optional<std::string>(""));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(MPCTest, AssigningToTheDeliveredNotificationChangesThatOneOnly) {
    Recorder a("a"), b("b");
    a.extra = [](INotification& n) {
        // The type is tested first because std::any_cast by value throws when the body holds
        // something other than an int.
        if (n.Body().type() == typeid(int) && std::any_cast<int>(n.Body()) == 1)
            dynamic_cast<Notification&>(n) = Notification("Other", std::string("nine"), std::string("t"));
    };
    MPC::Register("X", a);
    MPC::Register("X", b);
    MPC::NotificationMessage("X", 1, nullptr);
    MPC::NotificationMessage("X", 2, nullptr);
    Frame();
    // The assignment changes the name as well, but the walk goes on over the list found under X,
    // so b hears "Other" although it registered for X. The second X arrives unchanged.
    ASSERT_EQ(Who(), (std::vector<std::string>{"a:X", "b:Other", "a:X", "b:X"}));
    EXPECT_EQ(std::any_cast<std::string>(g_seen[1].body), "nine");
    EXPECT_EQ(std::any_cast<int>(g_seen[2].body), 2);
    EXPECT_EQ(g_seen[3].type, std::optional<std::string>(""));
}

TEST_F(MPCTest, QueuedBodiesAreReleasedOnceDelivered) {
    auto posted = std::make_shared<int>(1);
    std::weak_ptr<int> watch = posted;
    long countDuring = 0;
    MPC::Register("X", EventMessage::Notiification([&](INotification& n) {
                      // The pointer form of std::any_cast gives null instead of throwing when the
                      // body is of another type.
                      if (auto* p = std::any_cast<std::shared_ptr<int>>(&n.Body()))
                          countDuring = p->use_count();
                  }));
    MPC::NotificationMessage("X", posted, nullptr);            // as a value
    MPC::NotificationMessage("X", std::any(posted), nullptr);  // as a std::any
    MPC::SendMessage<UI_Game>(posted, nullptr);                // typed, no receiver: dropped
    // From here on the queued bodies are the only owners of the int, so the weak pointer expires
    // once the hub has let go of all three.
    posted.reset();
    Frame();
    // A count of at least 1 shows that the handler did get the shared pointer; with no delivery it
    // would have stayed 0.
    EXPECT_GE(countDuring, 1);
    EXPECT_TRUE(watch.expired());
}

// Bodies of different types are posted over several frames, with and without a source, so that a
// value or source left from an earlier notification would show in the text.
TEST_F(MPCTest, SlotsReusedAcrossFramesKeepEachBodyAndSource) {
    std::vector<std::string> seen;
    SceneObject* src = SceneObject::Create("src");
    MPC::Register(
        "X", EventMessage::Notiification([&](INotification& n) {
            seen.push_back(Notification::BodyText(n.Body()) + (n.Source().TryGet() == src ? "@src" : ""));
        }));
    // Frame after frame, bodies of other types follow each other, with and without a source.
    MPC::NotificationMessage("X", 1, Ref(src));
    MPC::NotificationMessage("X", 2.5, nullptr);
    Frame();
    MPC::NotificationMessage("X", std::string("two"), nullptr);
    MPC::NotificationMessage("X", 3, Ref(src));
    Frame();
    MPC::NotificationMessage("X", "lit", nullptr);
    // An empty body and the nullptr posted below both read as null; here the source alone tells
    // them apart.
    MPC::NotificationMessage("X", {}, Ref(src));
    MPC::NotificationMessage("X", nullptr, nullptr);
    MPC::NotificationMessage("X", true, nullptr);
    Frame();
    // Values with a source, then values of that type without one: no source carries over.
    MPC::NotificationMessage("X", 4, Ref(src));
    MPC::NotificationMessage("X", 5, Ref(src));
    Frame();
    MPC::NotificationMessage("X", 6, nullptr);
    MPC::NotificationMessage("X", 7, nullptr);
    Frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"1@src", "2.5", "two", "3@src", "lit", "null@src", "null",
                                              "True", "4@src", "5@src", "6", "7"}));
}

// Wrapping a value in std::any before posting must not add a layer: a body whose type was std::any
// itself would fail the type check on any of the six records.
TEST_F(MPCTest, ValueAndAnyBodiesAreTheSameNotification) {
    Recorder r("r");
    MPC::Register("X", r);
    MPC::Register<UI_Game>(r);
    int anything = 0;
    MPC::NotificationMessage("X", 5, nullptr);
    MPC::NotificationMessage("X", std::any(5), nullptr);
    MPC::SendMessage<UI_Game>(5, nullptr);
    MPC::SendMessage<UI_Game>(std::any(5), nullptr);
    MPCExtents::NotificationMessage(anything, std::string("X"), 5, nullptr);
    MPCExtents::SendMessage<UI_Game>(anything, 5, nullptr);
    Frame();
    ASSERT_EQ(g_seen.size(), 6u);
    for (const auto& s : g_seen) {
        EXPECT_EQ(s.body.type(), typeid(int)) << s.name;
        EXPECT_EQ(std::any_cast<int>(s.body), 5);
        EXPECT_EQ(s.type, std::optional<std::string>(""));
    }
}

TEST_F(MPCTest, AFailedPassKeepsThePostingOrder) {
    Recorder x("x"), y("y"), z("z"), w("w");
    x.extra = [](INotification&) {
        // Z is queued behind Y before the exception ends the pass. Y and Z therefore remain, which
        // gives the count of 2, and W joins as the third.
        MPC::NotificationMessage("Z", {}, nullptr);  // posted during the pass, before the failure
        throw std::runtime_error("x failed");
    };
    MPC::Register("X", x);
    MPC::Register("Y", y);
    MPC::Register("Z", z);
    MPC::Register("W", w);
    MPC::NotificationMessage("X", {}, nullptr);
    MPC::NotificationMessage("Y", {}, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"x:X"}));
    EXPECT_EQ(MPC::Ins().QueuedCount(), 2u);
    MPC::NotificationMessage("W", {}, nullptr);  // between the frames
    EXPECT_EQ(MPC::Ins().QueuedCount(), 3u);
    Frame();
    // What the failed pass left comes first, in the order it was posted, and the post made between
    // the frames comes last. X itself is not repeated.
    EXPECT_EQ(Who(), (std::vector<std::string>{"x:X", "y:Y", "z:Z", "w:W"}));
    EXPECT_EQ(MPC::Ins().QueuedCount(), 0u);
}

TEST_F(MPCTest, ALongRunStoppedHalfWayGrowsAndResumesInOrder) {
    std::vector<int> got;
    MPC::Register("X", EventMessage::Notiification([&](INotification& n) {
                      const int v = std::any_cast<int>(n.Body());
                      got.push_back(v);
                      // The value is recorded before the throw, so 0 to 10 make 11 entries. 10
                      // counts as delivered and does not come back in the next frame.
                      if (v == 10) throw std::runtime_error("stop");
                  }));
    for (int i = 0; i < 100; ++i) MPC::NotificationMessage("X", i, nullptr);
    Frame();
    ASSERT_EQ(got.size(), 11u);
    // Between frames, posts land behind the 89 left, past the queue's room.
    for (int i = 100; i < 1100; ++i) MPC::NotificationMessage("X", i, nullptr);
    // 100 posts less 11 delivered leave 89, and the 1000 new ones make 1089. After the next frame
    // 11 + 1089 gives all 1100.
    EXPECT_EQ(MPC::Ins().QueuedCount(), 1089u);
    Frame();
    ASSERT_EQ(got.size(), 1100u);
    for (int i = 0; i < 1100; ++i) ASSERT_EQ(got[i], i);
}

TEST_F(MPCTest, ACopyOfTheDeliveredNotificationStandsOnItsOwn) {
    std::vector<Notification> kept;
    std::vector<std::string> texts;
    SceneObject* src = SceneObject::Create("src");
    MPC::Register("X", EventMessage::Notiification([&](INotification& n) {
                      texts.push_back(n.ToString());
                      // The copy is made from the concrete type, since the interface reference
                      // alone would not give a whole Notification.
                      kept.push_back(dynamic_cast<Notification&>(n));
                  }));
    MPC::NotificationMessage("X", 1, Ref(src));
    MPC::NotificationMessage("X", std::string("b"), std::string("t"), nullptr);
    Frame();
    // A further notification passes through the hub after the first two copies were made, which
    // would alter them if they shared anything with the hub's own storage.
    MPC::NotificationMessage("X", 3, nullptr);  // posted and delivered after the copies were taken
    Frame();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].ToString(), "Notification Name: X\nBody:1\nType:");
    EXPECT_EQ(kept[0].Source().TryGet(), src);
    EXPECT_EQ(kept[1].ToString(), "Notification Name: X\nBody:b\nType:t");
    // The texts were made during delivery and the copies are turned into text at the end, so equal
    // lists mean the copies did not change in between.
    EXPECT_EQ(texts, (std::vector<std::string>{kept[0].ToString(), kept[1].ToString(), kept[2].ToString()}));
}

TEST_F(MPCTest, ADestroyedHubIsReplacedByTheNextPost) {
    Recorder a("a");
    MPC::Register("X", a);
    MPC::NotificationMessage("X", 1, nullptr);
    SceneObject* oldHub = &MPC::Ins().gameObject();
    Destroy(oldHub);
    Frame();  // the hub delivers in this frame's callbacks, then goes at its end
    EXPECT_FALSE(MPC::Exists());
    // The old hub still delivered X 1 before it went, so that record is dropped here and an empty
    // list later means X 2 reached nobody.
    g_seen.clear();
    LogCapture log;
    MPC::NotificationMessage("X", 2, nullptr);  // a new hub, empty
    ASSERT_TRUE(MPC::Exists());
    EXPECT_EQ(MPC::Ins().QueuedCount(), 1u);
    Frame();
    Frame();  // the old hub's memory is gone by now
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X"));
    // The registration went with the old hub, so a has to be registered again before the new hub
    // can deliver to it.
    MPC::Register("X", a);
    MPC::NotificationMessage("X", 3, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X"}));
}

// A run of notifications under a name with one callable: whatever a call changes must be seen
// from the next notification on, and must not outlive the notification it was made on.
TEST_F(MPCTest, WhatACallChangesInARunToOneCallableStaysWithItsNotification) {
    SceneObject* src = nullptr;  // made again after each reset
    Recorder other("other");
    // Each entry is one change that the callable makes while it handles the notification with body
    // 1. The expected result is the same for all of them.
    const std::vector<std::pair<std::string, std::function<void(INotification&)>>> changes = {
        {"nothing", [](INotification&) {}},
        {"registers elsewhere", [&](INotification&) { MPC::Register("Other", other); }},
        {"unregisters elsewhere", [](INotification&) { MPC::UnRegister("Other"); }},
        {"sets the body", [](INotification& n) { n.SetBody(std::string("changed")); }},
        {"sets the type", [](INotification& n) { n.SetType(std::string("t")); }},
        {"sets the source", [&](INotification& n) { n.SetSource(Ref(src)); }},
        {"is assigned",
         [&](INotification& n) {
             dynamic_cast<Notification&>(n) =
                 Notification("Else", std::string("b"), std::string("t"), nullptr, Ref(src));
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // The reset comes before src is made, so the object belongs to the engine state of this
        // round. The entries above see the new object because they capture the pointer by
        // reference.
        Engine::Reset();
        src = SceneObject::Create("src");
        // This gives the entry that unregisters "Other" something to remove. Nothing is posted
        // under that name, so the recorder is not called.
        MPC::Register("Other", other);
        std::vector<std::string> seen;
        // The callable is captured through a new reference because C++17 does not let a lambda
        // capture a structured binding directly.
        MPC::Register("X", EventMessage::Notiification([&, &change = change](INotification& n) {
                          const auto* v = std::any_cast<int>(&n.Body());
                          seen.push_back(n.Name() + ":" + (v ? std::to_string(*v) : "?") + "|" +
                                         n.Type().value_or("null") + (n.Source() ? "@src" : "") + "|" +
                                         std::to_string(MPC::Ins().QueuedCount()));
                          // The line is written before the change is made, so the change cannot
                          // alter the line of body 1. If it leaked, the line of body 2 would show
                          // it.
                          if (v && *v == 1) change(n);
                      }));
        LogCapture log;
        for (int frame = 0; frame < 2; ++frame) {
            for (int i = 0; i < 4; ++i) MPC::NotificationMessage("X", i, nullptr);
            Frame();
        }
        // Each line: name, body, type, source, and how many were still queued during the call.
        const std::vector<std::string> round = {"X:0||3", "X:1||2", "X:2||1", "X:3||0"};
        std::vector<std::string> want = round;
        // Both frames have to read the same, so a change made in the first one must not show in
        // the second either.
        want.insert(want.end(), round.begin(), round.end());
        EXPECT_EQ(seen, want);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    }
}

TEST_F(MPCTest, UnregisteringItsOwnNameEndsARunToOneCallable) {
    std::vector<int> got;
    MPC::Register("X", EventMessage::Notiification([&](INotification& n) {
                      got.push_back(std::any_cast<int>(n.Body()));
                      // Body 1 removes the name while 2 and 3 are still queued under it. Neither
                      // reaches the callable, and each leaves its own warning.
                      if (got.back() == 1) MPC::UnRegister("X");
                  }));
    for (int i = 0; i < 4; ++i) MPC::NotificationMessage("X", i, nullptr);
    LogCapture log;
    Frame();
    EXPECT_EQ(got, (std::vector<int>{0, 1}));
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X"));
}

TEST_F(MPCTest, PostsOfAReceiverThatOutgrowTheQueueArriveInThatPassInOrder) {
    std::vector<int> got;
    MPC::Register("A", EventMessage::Notiification([](INotification&) {
                      // These posts go behind the B with body 1000 that the test queued, which is
                      // why 1000 is the first value B receives.
                      for (int i = 0; i < 300; ++i) MPC::NotificationMessage("B", i, nullptr);
                  }));
    MPC::Register("B", EventMessage::Notiification([&](INotification& n) {
                      got.push_back(std::any_cast<int>(n.Body()));
                      // The size reaches 150 once per round, on the value 148. The -1 is posted
                      // while later values still wait, so it must come after 299.
                      if (got.size() == 150) MPC::NotificationMessage("B", -1, nullptr);  // behind the rest
                  }));
    // The second round repeats the burst on a queue that has already grown and been emptied.
    for (int round = 0; round < 2; ++round) {
        got.clear();
        MPC::NotificationMessage("A", 0, nullptr);
        MPC::NotificationMessage("B", 1000, nullptr);
        Frame();
        // The count is the 1000 from the test, the 300 values posted by A and the single -1, all
        // within one frame.
        ASSERT_EQ(got.size(), 302u);
        EXPECT_EQ(got.front(), 1000);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(got[1 + i], i);
        EXPECT_EQ(got.back(), -1);
        EXPECT_EQ(MPC::Ins().QueuedCount(), 0u);
    }
}
