/*
 * Pins the message object that gathers a URL and parameters and sends them through the request
 * routines. The first tests only look at the composed URL and the stored form; those on
 * HttpMsgTest send to the loopback server and check which callback gets what. The base address is
 * shared by all messages and cleared by an engine reset, so it is set after each reset. A message
 * can be sent repeatedly and keeps its form in between.
 */
#include "http/HttpMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <stdexcept>

#include "framework/http/HttpFixture.h"

using namespace httptest;
using platform::LogCapture;
using platform::LogLevel;
using DataType = ParametersData::DataType;

namespace {

// A small record used both as a parameter, written out as JSON, and as a result type read back
// from the reply.
struct Player {
    std::string name;
    int level = 0;
    bool vip = false;
};
// Members are matched by these names and written in this order, which the expected text in
// EachKindStoresItsText relies on.
FISTWAVE_JSON(Player, name, level, vip)

std::vector<std::string> Sent(const HttpMsg& msg) {
    // Gives the form as name=text in stored order and without encoding, so the tests see what was
    // stored, not what would be sent.
    std::vector<std::string> out;
    for (const auto& [k, v] : *msg.Form()) out.push_back(k + "=" + v.Text());
    return out;
}

}  // namespace

// ---- URLs and parameters -------------------------------------------------------------------------

TEST(HttpMsgUrl, ComposesBaseControllerAndPath) {
    platform::Engine::Reset();
    HttpMsg::BaspUrl = "game.example:8080/api";
    struct Case {
        const char* controller;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"/user/", "login", "http://game.example:8080/api/user/login"},
        {"user", "login", "http://game.example:8080/api/user/login"},
        {"", "a/b", "http://game.example:8080/api/a/b"},
        {"/user/", "http://other.host/x?y=1", "http://other.host/x?y=1"},
        {"", "https://secure.host/x", "http://game.example:8080/api/https://secure.host/x"},
        {"user/", "/login", "http://game.example:8080/api/user///login"},  // nothing is merged
        {"/x", "p", "http://game.example:8080/api//p"},
    };
    for (const Case& c : cases) {
        HttpMsg msg(nullptr, c.controller, c.url);
        EXPECT_EQ(msg.GetUrl(), c.expected) << c.controller << " + " << c.url;
    }
    EXPECT_EQ(HttpMsg(nullptr, "login").GetUrl(), "http://game.example:8080/api/login");
    platform::Engine::Reset();
    EXPECT_EQ(HttpMsg::BaspUrl, "") << "a fresh application has no base address";
}

TEST(HttpMsgParams, EachKindStoresItsText) {
    std::tm when{};
    // Years count from 1900 and months from 0, so 5 is June. With tm_isdst at -1, mktime decides
    // on summer time itself, and as the text is local time again, the expected value holds in any
    // zone.
    when.tm_year = 2009 - 1900, when.tm_mon = 5, when.tm_mday = 15;
    when.tm_hour = 13, when.tm_min = 45, when.tm_sec = 30, when.tm_isdst = -1;
    const auto stamp = std::chrono::system_clock::from_time_t(std::mktime(&when));
    HttpMsg msg;
    msg.AddData("s", "text")
        .AddData("i", -42)
        .AddData("d", 2.5)
        .AddData("big", 1e20)
        .AddData("small", 0.0001)
        .AddData("b", true)
        .AddData("f", false)
        .AddData("t", stamp)
        .AddData("p", Player{"小明", 3, true});
    // Numbers follow the same text form as in replies, so 1e20 becomes 1E+20, and booleans become
    // True and False rather than 1 and 0.
    EXPECT_EQ(Sent(msg), (std::vector<std::string>{"s=text", "i=-42", "d=2.5", "big=1E+20", "small=0.0001",
                                                   "b=True", "f=False", "t=06/15/2009 13:45:30",
                                                   "p={\"name\":\"小明\",\"level\":3,\"vip\":true}"}));
    for (const auto& [k, v] : *msg.Form()) EXPECT_EQ(v.Type, DataType::Data) << k;
}

TEST(HttpMsgParams, SameNameReplacesInPlaceAndDictionariesAddInOrder) {
    HttpMsg msg;
    msg.AddData("a", 1).AddData("b", 2).AddData("a", "second");
    const std::vector<std::pair<std::string, std::string>> pairs = {{"z", "26"}, {"b", "two"}, {"c", "3"}};
    // z and c are new and go to the end, while b is already there and only changes its value,
    // hence a, b, z, c.
    msg.AddData(&pairs);
    // A null dictionary adds nothing. The cast supplies the type that a bare nullptr lacks.
    msg.AddData(static_cast<const std::map<std::string, std::string>*>(nullptr));
    EXPECT_EQ(Sent(msg), (std::vector<std::string>{"a=second", "b=two", "z=26", "c=3"}));
    ASSERT_NE(msg["z"], nullptr);
    EXPECT_EQ(msg["z"]->Text(), "26");
    EXPECT_EQ(msg["none"], nullptr);
    msg.Set("raw", {DataType::Byte, std::vector<std::uint8_t>{7}});
    EXPECT_EQ(msg["raw"]->Type, DataType::Byte);
}

// The message works on the caller's own form, so an added parameter shows through both handles.
// Setting null gives the message a new empty form, so that Form() can still be dereferenced.
TEST(HttpMsgParams, AHandedInDictionaryIsSharedNotCopied) {
    auto form = std::make_shared<ParametersForm>();
    HttpMsg msg(nullptr, "c", "u", form);
    msg.AddData("k", "v");
    EXPECT_EQ(form->size(), 1u);
    EXPECT_EQ(msg.Form(), form);
    msg.SetForm(nullptr);
    ASSERT_NE(msg.Form(), nullptr);
    EXPECT_TRUE(msg.Form()->empty());
}

// The file is checked when it is added, so a wrong path fails at the call and not later while
// sending.
TEST(HttpMsgParams, AddFileNeedsAnExistingFile) {
    const std::string path = WriteFile("upload.png", kPng);
    HttpMsg msg;
    msg.AddFile("pic", path);
    ASSERT_NE(msg["pic"], nullptr);
    EXPECT_EQ(msg["pic"]->Type, DataType::File);
    EXPECT_EQ(msg["pic"]->Text(), path);

    const std::string missing = path + ".nope";
    try {
        msg.AddFile("other", missing);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "文件不存在：" + missing);
    }
    EXPECT_THROW(msg.AddFile("dir", TempDir()), std::runtime_error) << "a folder is not a file";
    EXPECT_EQ(msg.Form()->size(), 1u) << "nothing stored by a failed AddFile";
}

// ---- sending -------------------------------------------------------------------------------------

class HttpMsgTest : public HttpTest {
protected:
    // The order matters: the base SetUp resets the engine, which clears BaspUrl, so the address
    // has to be set afterwards.
    void SetUp() override {
        HttpTest::SetUp();
        HttpMsg::BaspUrl = server.Host();
    }
};

// An empty form must not leave a bare '?' behind, as CreateGetData would for one, so the message
// has to send no form in that case.
TEST_F(HttpMsgTest, GetWithoutParametersRequestsTheBareUrl) {
    server.SetReply(200, SuccessBody("\"fine\""));
    std::vector<std::string> got;
    HttpMsg msg = HttpMsgExtent::Request(*host, "/reply/", "ping");
    msg.Get([&](const std::string& s) { got.push_back(s); });
    // The first GET was built when it was called, so adding k now changes only the second.
    msg.AddData("k", "a b").Get([&](const std::string& s) { got.push_back(s); });  // sent again, with a query
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got, (std::vector<std::string>{"fine", "fine"}));
    std::vector<std::string> targets;
    for (auto& r : server.Requests()) targets.push_back(r.target);
    // The two requests may arrive in either order. Sorted, the bare path comes first because it is
    // a prefix of the other.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/reply/ping", "/reply/ping?k=a%20b"}));
}

// PostBool accepts exactly "success", while GetBool ignores case, so "Success" is false for one
// and true for the other. Any other text, also an empty one, is an answer of false and not an
// error.
TEST_F(HttpMsgTest, YesNoAnswers) {
    struct Case {
        const char* data;
        bool post, get;
    };
    const Case cases[] = {{"success", true, true},
                          {"Success", false, true},
                          {"SUCCESS", false, true},
                          {"failed", false, false},
                          {"", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // dump() adds the quotes and escapes that SuccessBody needs to read the word as a JSON
        // string.
        server.SetReply(200, SuccessBody(platform::Json(c.data).dump()));
        std::vector<bool> post, get;
        HttpMsg msg = HttpMsgExtent::Request(*host, "reply");
        msg.AddData("x", 1);
        msg.PostBool([&](bool b) { post.push_back(b); }, [](const std::string& e) { FAIL() << e; });
        msg.GetBool([&](bool b) { get.push_back(b); });
        ASSERT_TRUE(PumpUntil([&] { return !post.empty() && !get.empty(); }));
        // Comparing with a list of one also proves that the callback ran only once.
        EXPECT_EQ(post, std::vector<bool>{c.post});
        EXPECT_EQ(get, std::vector<bool>{c.get});
    }
}

TEST_F(HttpMsgTest, PostSendsTheFormAndTrueAsTrue) {
    server.SetReply(200, SuccessBody("\"ok\""));
    std::string result;
    HttpMsg msg(platform::Ref<platform::Behaviour>(host), "/reply/", "save");
    // flag is set twice: the later False wins but keeps the first place, ahead of who.
    msg.AddData("flag", true).AddData("who", "a&b").AddData("flag", false);
    msg.Post([&](const std::string& s) { result = s; }, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !result.empty(); }));
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/reply/save");
    EXPECT_EQ(seen[0].body, "flag=False&who=a%26b");
}

TEST_F(HttpMsgTest, RecordsReadFromTheResultText) {
    // The record is JSON text inside the Data string, not an object there, since an object in Data
    // would be refused. Its extra member has no counterpart in Player and is ignored.
    server.SetReply(200,
                    SuccessBody(platform::Json(R"({"name":"阿强","level":7,"vip":true,"extra":0})").dump()));
    std::vector<Player> got;
    HttpMsg msg = HttpMsgExtent::Request(*host, "reply");
    msg.Post<Player>([&](Player p) { got.push_back(p); }, [](const std::string& e) { FAIL() << e; });
    msg.Get<Player>([&](Player p) { got.push_back(p); });
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
    for (const Player& p : got) {
        EXPECT_EQ(p.name, "阿强");
        EXPECT_EQ(p.level, 7);
        EXPECT_TRUE(p.vip);
    }
}

// The POST variants report failures to their error callback as well as the log. The GET variants
// take no error callback, so their failures show only in the log.
TEST_F(HttpMsgTest, UnreadableRecordsAndFailuresReachOnlyPostErrors) {
    server.SetReply(200, SuccessBody(platform::Json(R"({"level":"high"})").dump()));
    LogCapture log;
    std::vector<std::string> errors;
    bool called = false;
    HttpMsg msg = HttpMsgExtent::Request(*host, "reply");
    msg.Post<Player>([&](Player) { called = true; }, [&](const std::string& e) { errors.push_back(e); });
    msg.Get<Player>([&](Player) { called = true; });
    // The two requests can finish in either order, so the wait needs both the POST's error and a
    // log line from each.
    ASSERT_TRUE(PumpUntil([&] { return !errors.empty() && log.Count(LogLevel::Error) >= 2; }));
    EXPECT_FALSE(called);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "返回数据解析失败：member 'level': expected an integer, got a string");
    EXPECT_EQ(log.Count(LogLevel::Error), 2u) << "the GET's failure is only logged";

    // A failed transfer: the GET variants say nothing, the POST ones call error.
    server.SetReply(503, "{}");
    // The same message is used again, so the lists are emptied to count only the failed transfers.
    errors.clear();
    log.Clear();
    bool getCalled = false;
    msg.Get([&](const std::string&) { getCalled = true; });
    msg.GetBool([&](bool) { getCalled = true; });
    msg.PostBool([&](bool) { called = true; }, [&](const std::string& e) { errors.push_back(e); });
    // Three requests fail and each logs a line, but only the POST adds to errors.
    ASSERT_TRUE(PumpUntil([&] { return !errors.empty() && log.Count(LogLevel::Error) >= 3; }));
    Frames(3);
    EXPECT_FALSE(getCalled);
    EXPECT_FALSE(called);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(server.Url("/reply") + " Request Error: ")) << errors[0];
}

// At this point the GET is under way and the POST still waits for the end of the frame. Losing the
// client must silence both.
TEST_F(HttpMsgTest, AClientThatIsGoneGetsNoReply) {
    server.SetReply(200, SuccessBody("\"success\""));
    platform::SceneObject* go = platform::SceneObject::Create("screen");
    auto* screen = go->AddComponent<Host>();
    bool called = false;
    HttpMsg msg = HttpMsgExtent::Request(*screen, "reply");
    msg.GetBool([&](bool) { called = true; });
    msg.PostBool([&](bool) { called = true; }, [&](const std::string&) { called = true; });
    platform::DestroyImmediate(go);
    Frames(10);
    EXPECT_FALSE(called);
    EXPECT_EQ(platform::WebRequest::InFlight(), 0u);
    // The message outlives its client but only refers to it, so sending again throws instead of
    // quietly doing nothing.
    EXPECT_THROW(msg.Get(nullptr), platform::MissingReferenceError) << "sending needs a live client";
}
