/*
 * Tests a message hub in which receivers register under a string key or a type's name, posts are
 * queued, and the next engine frame delivers them. Receivers append what they get to the global
 * g_seen, which the fixture clears around each test together with an engine reset. The usual path
 * is register, post, Frame(), then compare g_seen or the captured log. Later tests change the
 * table during delivery, throw from a receiver, destroy a receiver or load a scene, to pin down
 * what survives and what is delayed.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/MPC.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

using namespace platform;

// A class in the global namespace addresses its own messages by its bare name.
struct UI_Game {};
namespace Replay {
// Sits in a namespace so that its message name needs a dot, as in "Replay.ReplayProbe".
struct ReplayProbe {};
}  // namespace Replay

namespace {

// What each receiver saw, in delivery order.
struct Seen {
    std::string who;
    std::string name;
    // A copy of the body at delivery time, so a later SetBody() on the shared notification does
    // not alter the record.
    std::any body;
    // Keeps a missing type (no value) apart from an empty one ("").
    std::optional<std::string> type;
    Ref<SceneObject> source;
};
// Global, so the records outlive their receivers, including those that only the hub owns and frees
// during a test.
std::vector<Seen> g_seen;

std::vector<std::string> Who() {
    std::vector<std::string> out;
    for (auto& s : g_seen) out.push_back(s.who + ":" + s.name);
    return out;
}

struct Recorder : IMessage {
    explicit Recorder(std::string w) : who(std::move(w)) {}
    std::string who;
    std::function<void(INotification&)> extra;
    void HandleNotification(INotification& n) override {
        // Recorded before extra runs: the entry shows the notification as it arrived, and a
        // receiver whose extra throws still leaves its entry.
        g_seen.push_back({who, n.Name(), n.Body(), n.Type(), n.Source()});
        if (extra) extra(n);
    }
};

// A receiver that is an engine component, as the screens are.
struct ScreenReceiver : Behaviour, IMessage {
    // Only the fact of delivery matters for this receiver, so body, type and source stay empty.
    void HandleNotification(INotification& n) override { g_seen.push_back({"screen", n.Name(), {}, {}, {}}); }
};

class MPCTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        g_seen.clear();
    }
    // Receivers on the test's stack are already destroyed when this runs, so no frame may be run
    // here.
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
    MPC::NotificationMessage("X", std::string("payload"), src);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(MPC::Ins().QueuedCount(), 1u);
    Frame();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].name, "X");
    EXPECT_EQ(std::any_cast<std::string>(g_seen[0].body), "payload");
    // The overload without a type argument sends an empty type, not a missing one.
    EXPECT_EQ(g_seen[0].type, std::optional<std::string>(""));
    EXPECT_EQ(g_seen[0].source.TryGet(), src);
    Frame();
    EXPECT_EQ(g_seen.size(), 1u) << "delivered once";
}

TEST_F(MPCTest, ReceiversShareOneNotificationInRegistrationOrder) {
    Recorder a("a"), b("b");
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
    // The entry was made before a changed the body, so it still holds the posted 1.
    EXPECT_EQ(std::any_cast<int>(g_seen[0].body), 1);
    EXPECT_EQ(std::any_cast<int>(g_seen[1].body), 7) << "b sees what a wrote";
    EXPECT_EQ(g_seen[1].type, std::optional<std::string>("changed"));
}

TEST_F(MPCTest, PostsMadeDuringAPassArriveInThatPassAfterEarlierOnes) {
    Recorder a("a"), b("b"), c("c");
    // Posting from inside a delivery appends to the queue being drained: with A and B queued,
    // handling A leaves B and C, so C comes last but in the same frame.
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
    // Exactly one entry also shows that the missing name is not logged as an error on top of the
    // warning.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:Nobody"));
}

TEST_F(MPCTest, EveryRegistrationLogsItsKey) {
    Recorder a("a");
    LogCapture log;
    MPC::Register("X", a);
    MPC::Register("X", a);
    MPC::Register<UI_Game>(a);
    // The repeated key is logged again: two entries for X and one for UI_Game.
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
    // Starts after the registrations, since each of those logs a warning of its own.
    LogCapture log;
    MPC::UnRegister("absent");
    EXPECT_TRUE(log.Entries().empty()) << "an absent key logs nothing";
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
    EXPECT_EQ(MPC::MessageName<Replay::ReplayProbe>(), "Replay.ReplayProbe");
    SceneObject* src = SceneObject::Create("s");
    MPC::SendMessage<UI_Game>(std::string("hi"), src);
    MPC::SendMessage<Replay::ReplayProbe>(5, std::string("kind"), nullptr);
    Frame();
    ASSERT_EQ(Who(), (std::vector<std::string>{"a:UI_Game", "r:Replay.ReplayProbe"}));
    EXPECT_EQ(g_seen[0].type, std::optional<std::string>(""));
    EXPECT_EQ(g_seen[0].source.TryGet(), src);
    EXPECT_EQ(g_seen[1].type, std::optional<std::string>("kind"));
    // Removes the entry by the same derived name that SendMessage<UI_Game> posts to, so the next
    // post finds no receiver.
    MPC::UnRegister<UI_Game>();
    LogCapture log;
    MPC::SendMessage<UI_Game>({}, nullptr);
    Frame();
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:UI_Game"));
}

TEST_F(MPCTest, ReplyCallableReachesTheSender) {
    Recorder a("a");
    // Answers whatever it receives, so the same recorder serves both the keyed and the typed
    // message below.
    a.extra = [](INotification& n) { n.CallBrackEvent(std::string("pong")); };
    MPC::Register("Ping", a);
    // The reply callables capture this by reference and run during Frame(), so it has to outlive
    // that call.
    std::vector<std::string> replies;
    MPC::NotificationMessage(
        "Ping", {}, std::string("t"),
        [&](std::any obj) { replies.push_back(std::any_cast<std::string>(obj)); }, nullptr);
    // Posted before UI_Game has a receiver. Receivers are looked up at delivery, not at the post,
    // so registering before Frame() is early enough.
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
    // Any object will do as the first argument; the results below depend only on the key or type
    // and on the values passed.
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
    // The first argument serves as the key when Register is given no other.
    EventMessage::Notiification first("HandleNotification",
                                      [&](INotification& n) { calls.push_back("1:" + n.Name()); });
    EventMessage::Notiification second("HandleNotification", [&](INotification&) { calls.push_back("2"); });
    MPC::Register(first);
    MPC::Register(second);
    // An explicit key takes the place of the method name, so first is now reachable under two
    // names.
    MPC::Register("Keyed", first);
    MPC::NotificationMessage("HandleNotification", {}, nullptr);
    MPC::NotificationMessage("Keyed", {}, nullptr);
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"1:HandleNotification", "2", "1:Keyed"}));
    calls.clear();
    // Although second is passed, first loses this key too, because removal goes by name and not by
    // receiver.
    MPC::UnRegister(second);  // takes out every receiver under the method's name
    LogCapture log;
    MPC::NotificationMessage("HandleNotification", {}, nullptr);
    Frame();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:HandleNotification"));
}

TEST_F(MPCTest, EventMessageWithoutCallableDoesNothing) {
    EventMessage empty(nullptr);
    Notification n("N");
    empty.HandleNotification(n);  // must not throw
    auto shared = std::make_shared<EventMessage>(nullptr);
    MPC::Register("N", shared);
    MPC::NotificationMessage("N", {}, nullptr);
    LogCapture log;
    Frame();
    // An exception from a receiver would be logged as an error, so zero errors means that the
    // missing callable was skipped quietly.
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST(NotificationText, ToStringWritesNameBodyAndType) {
    struct Case {
        Notification n;
        std::string text;
    };
    struct Opaque {};
    std::vector<Case> cases;
    cases.push_back({Notification("X"), "Notification Name: X\nBody:null\nType:null"});
    cases.push_back(
        {Notification("X", std::string("abc"), std::string("t")), "Notification Name: X\nBody:abc\nType:t"});
    // An empty type prints as nothing after "Type:", while a missing one prints "null".
    cases.push_back({Notification("X", 42, std::string("")), "Notification Name: X\nBody:42\nType:"});
    cases.push_back({Notification("X", 1.5f), "Notification Name: X\nBody:1.5\nType:null"});
    cases.push_back({Notification("X", true), "Notification Name: X\nBody:True\nType:null"});
    cases.push_back({Notification("X", nullptr), "Notification Name: X\nBody:null\nType:null"});
    cases.push_back({Notification("", "lit"), "Notification Name: \nBody:lit\nType:null"});
    for (auto& c : cases) EXPECT_EQ(c.n.ToString(), c.text);
    // Other types show their type name, as the object root's default text form does.
    Notification opaque("X", Opaque{});
    // Only a part is searched for, since the full text of a type name differs between compilers.
    EXPECT_NE(opaque.ToString().find("Opaque"), std::string::npos) << opaque.ToString();
}

// --- changes made while a list is walked -----------------------------------------------------

TEST_F(MPCTest, RegisteringUnderTheNameBeingDeliveredEndsTheWalkWithALoggedError) {
    Recorder a("a"), b("b"), late("late"), y("y");
    // Limits the change to the first delivery; otherwise the last post of X below would break off
    // its walk too.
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
    // Adding late changes the list being walked, so the walk fails right after a. X has already
    // left the queue, and the error also ends the pass, which leaves Y as the one queued item.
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
    // Without this guard each later delivery to a would drop the list again.
    bool once = true;
    a.extra = [&](INotification&) {
        if (!once) return;
        once = false;
        // Takes the name out of the table while the walk goes on over the list it started with, so
        // b still gets the first X.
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
    // The first X goes to a and b of the old list; the second is looked up afresh and finds only
    // c.
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X", "b:X", "c:X"}));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(MPCTest, UnregisteringTheLastNameDuringItsDeliveryIsSafe) {
    // The walk's list is freed only when the walk ends (ASan would catch a use after free).
    auto self = std::make_shared<Recorder>("self");
    // Removes the table's entry for both receivers while the first of them is still running.
    self->extra = [](INotification&) { MPC::UnRegister("X"); };
    MPC::Register("X", std::shared_ptr<IMessage>(self));
    MPC::Register("X", std::make_shared<Recorder>("owned"));
    self.reset();  // the hub holds the only reference now
    MPC::NotificationMessage("X", {}, nullptr);
    // The second post finds the name gone, which gives the warning checked at the end instead of
    // another delivery.
    MPC::NotificationMessage("X", {}, nullptr);
    LogCapture log;
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"self:X", "owned:X"}));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X"));
}

TEST_F(MPCTest, AFailingReceiverStopsThatDeliveryAndTheRestWaitsAFrame) {
    Recorder a("a"), b("b"), y("y");
    // Thrown after the recorder has made its entry, so a:X is still seen.
    a.extra = [](INotification&) { throw std::runtime_error("receiver failed"); };
    MPC::Register("X", a);
    MPC::Register("X", b);
    MPC::Register("Y", y);
    MPC::NotificationMessage("X", {}, nullptr);
    MPC::NotificationMessage("Y", {}, nullptr);
    LogCapture log;
    Frame();
    // The exception skips b for good, as X is not tried again, and puts off Y until the next
    // frame.
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X"}));
    EXPECT_TRUE(log.HasPart(LogLevel::Error, "receiver failed"));
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"a:X", "y:Y"}));
}

TEST_F(MPCTest, ADestroyedComponentReceiverIsPassedByButStaysRegistered) {
    SceneObject* go = SceneObject::Create("screen");
    auto* screen = go->AddComponent<ScreenReceiver>();
    Recorder after("after");
    // Registered by reference: the scene object owns the component, so the hub has to notice when
    // it is gone.
    MPC::Register("UI_X", *screen);
    MPC::Register("UI_X", after);
    MPC::NotificationMessage("UI_X", {}, nullptr);
    Frame();
    EXPECT_EQ(Who(), (std::vector<std::string>{"screen:UI_X", "after:UI_X"}));
    g_seen.clear();
    Destroy(go);
    Frame();  // destroyed at the end of this frame; its memory goes at the end of the next
    Frame();
    // Starts after the frames that carry out the destruction, so only the new delivery can add
    // entries.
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
    // Ins() returns the current hub, so its object is fetched before the load removes it.
    SceneObject* oldHub = &MPC::Ins().gameObject();
    EXPECT_EQ(oldHub->name(), "[MPC]");
    ASSERT_TRUE(SceneRegistry::LoadSceneNow("Empty"));
    // Has to come before the next post, which brings a new hub into being.
    EXPECT_FALSE(MPC::Exists());
    LogCapture log;
    // The new hub starts with an empty table, so the receiver registered before the load is not
    // found.
    MPC::NotificationMessage("X", {}, nullptr);
    Frame();
    EXPECT_TRUE(g_seen.empty()) << "the queued notification was lost with the old hub";
    // One warning for the one new post; had the old X survived in a queue, there would be two.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "不存在这个 通知消息:X"));
}

TEST_F(MPCTest, NotifcationDeliversAtOnce) {
    Recorder a("a");
    MPC::Register("X", a);
    Notification n("X", 9);
    // Goes past the queue: the receiver has run by the time the call returns, with no Frame()
    // needed.
    MPC::Ins().Notifcation(n);
    ASSERT_EQ(Who(), (std::vector<std::string>{"a:X"}));
    EXPECT_EQ(std::any_cast<int>(g_seen[0].body), 9);
}

}  // namespace
