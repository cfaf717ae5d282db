/*
 * Pins how requests are built, sent and answered, from query text to the final callback. The
 * query, form and number tests work on values alone, while the HttpBaseTest cases set a reply on
 * the loopback server, start a request from the fixture's host and pump until a callback has come.
 * What was sent is then read from the server, what came back from an Outcome, and what was logged
 * from a LogCapture opened before the request. An Outcome has to outlive its request, because the
 * callbacks it hands out keep a pointer to it.
 */
#include "http/HttpBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "framework/http/HttpFixture.h"
#include "net/WebRequest.h"

using namespace httptest;
using platform::LogCapture;
using platform::LogLevel;
using platform::WebRequest;
using DataType = ParametersData::DataType;

namespace {

// Requests take the form by shared pointer, and a POST reads it only at the end of the frame, so
// it lives on the heap where it can outlast the calling statement. Entries keep the order of the
// list, which is also the order they are sent in.
std::shared_ptr<ParametersForm> MakeForm(std::initializer_list<ParametersForm::Entry> entries) {
    return std::make_shared<ParametersForm>(entries);
}

}  // namespace

// ---- query building ------------------------------------------------------------------------------

TEST(CreateGetData, BuildsTheQueryInOrderWithTheRightSeparator) {
    struct Case {
        const char* url;
        std::shared_ptr<ParametersForm> form;
        const char* expected;
    };
    const Case cases[] = {
        {"http://h/p", nullptr, "http://h/p"},
        {"http://h/p?k=v", nullptr, "http://h/p?k=v"},
        {"http://h/p", MakeForm({}), "http://h/p?"},
        {"http://h/p?k=v", MakeForm({}), "http://h/p?k=v&"},
        {"http://h/p", MakeForm({{"a", "1"}, {"b", "x"}}), "http://h/p?a=1&b=x"},
        {"http://h/p?k=v", MakeForm({{"a", "1"}, {"b", "x"}}), "http://h/p?k=v&a=1&b=x"},
        {"http://h/p", MakeForm({{"b", "2"}, {"a", "1"}}), "http://h/p?b=2&a=1"},
        // The kind is not looked at: a file path or bytes go out as their text.
        {"http://h/p", MakeForm({{"f", {DataType::File, "/tmp/a b.png"}}}),
         "http://h/p?f=%2Ftmp%2Fa%20b.png"},
        {"http://h/p", MakeForm({{"raw", {DataType::Byte, std::vector<std::uint8_t>{'h', 'i', 0xFF}}}}),
         "http://h/p?raw=hi%FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpBase::CreateGetData(c.url, c.form.get()), c.expected) << c.expected;
}

// Names and values are both encoded. Left raw, the value bob&admin=true would reach the server as
// a second parameter called admin, and '#' would cut the query off as a fragment.
TEST(CreateGetData, EncodedValuesCannotAddOrChangeParameters) {
    // Text outside ASCII goes out as its UTF-8 bytes, so 小 becomes %E5%B0%8F, and a space becomes
    // %20 rather than '+'. The marks - . _ ~ need no encoding and stay as they are.
    auto form = MakeForm({{"user", "bob&admin=true"}, {"a=b", "c#frag"}, {"name", "小 明"}, {"t", "-._~"}});
    EXPECT_EQ(HttpBase::CreateGetData("http://h/p", form.get()),
              "http://h/p?user=bob%26admin%3Dtrue&a%3Db=c%23frag&name=%E5%B0%8F%20%E6%98%8E&t=-._~");
}

// A default-constructed ParametersData has no value. One is placed between two good entries and
// one at the end, so that a separator written for a skipped entry would show as "&&" or as a
// trailing '&'.
TEST(CreateGetData, LeavesOutAndLogsParametersWithoutValue) {
    LogCapture log;
    ParametersForm form;
    form.Set("a", "1");
    form.Set("gone", ParametersData());
    form.Set("b", "2");
    form.Set("last", ParametersData());
    EXPECT_EQ(HttpBase::CreateGetData("http://h/p", &form), "http://h/p?a=1&b=2");
    EXPECT_TRUE(log.Has(LogLevel::Info, "gone"));
    EXPECT_TRUE(log.Has(LogLevel::Info, "last"));
}

// Setting a known name changes its value but not its position, so a stays ahead of b and c with
// the value 3.
TEST(ParametersForm, KeepsFirstInsertionOrderWhenReplacing) {
    ParametersForm form;
    form.Set("a", "1");
    form.Set("b", "2");
    form.Set("a", "3");
    form.Set("c", "4");
    std::vector<std::string> order;
    for (const auto& [k, v] : form) order.push_back(k + "=" + v.Text());
    EXPECT_EQ(order, (std::vector<std::string>{"a=3", "b=2", "c=4"}));
    // Removal gives the position up: when a is set again it no longer leads, and b comes first.
    // The lookups by name must still hit the right entries after that shift.
    EXPECT_TRUE(form.Remove("a"));
    form.Set("a", "5");
    EXPECT_EQ(form.Find("b")->Text(), "2");
    EXPECT_EQ(form.Find("a")->Text(), "5");
    EXPECT_EQ(form.begin()->first, "b");
    EXPECT_EQ(form.Find("zz"), nullptr);
}

// ---- requests against the loopback server ------------------------------------------------------

class HttpBaseTest : public HttpTest {};

TEST_F(HttpBaseTest, GetWithAndWithoutQuery) {
    // SuccessBody takes JSON text, so the inner quotes make Data a string. The callback receives
    // that string's content, ok without quotes.
    server.SetReply(200, SuccessBody("\"ok\""));
    Outcome bare, query;
    HttpBase::GetRequest(*host, server.Url("/reply/bare"), bare.OnResult(), bare.OnError());
    EXPECT_EQ(WebRequest::InFlight(), 1u) << "a GET is under way when the call returns";
    HttpBase::GetRequest(*host, server.Url("/reply/q"), MakeForm({{"a", "1"}, {"who", "x&y=z"}}),
                         query.OnResult(), query.OnError());
    ASSERT_TRUE(PumpUntil([&] { return bare.Any() && query.Any(); }));
    EXPECT_EQ(bare.results, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(query.results, (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(bare.errors.empty());

    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    // Both requests are under way together and may reach the server in either order, so they are
    // told apart by path and not by index.
    std::map<std::string, testsupport::SeenRequest> byPath;
    for (auto& r : seen) byPath[r.path] = r;
    EXPECT_EQ(byPath["/reply/bare"].target, "/reply/bare");
    EXPECT_EQ(byPath["/reply/bare"].method, "GET");
    const auto& q = byPath["/reply/q"];
    ASSERT_EQ(q.params.size(), 2u) << q.target;
    EXPECT_EQ(q.params.find("a")->second, "1");
    EXPECT_EQ(q.params.find("who")->second, "x&y=z") << "the server decodes the value as it was";
}

// Unlike a GET, a POST only notes its form when called. The body is put together at the end of the
// frame, so changes made to the shared form until then are still sent.
TEST_F(HttpBaseTest, PostIsBuiltAndSentAtTheEndOfTheFrame) {
    server.SetReply(200, SuccessBody("\"done\""));
    auto form = MakeForm({{"name", "a&b=c"}, {"n", "1"}});
    Outcome out;
    HttpBase::PostRequest(*host, server.Url("/reply"), form, out.OnResult(), out.OnError());
    EXPECT_EQ(WebRequest::InFlight(), 0u) << "not sent in the frame it was made";
    form->Set("n", "2");  // still this frame: the form is read at its end
    form->Set("late", "yes");
    Frames(1);
    EXPECT_EQ(WebRequest::InFlight(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return out.Any(); }));
    EXPECT_EQ(out.results, (std::vector<std::string>{"done"}));

    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
    // n keeps its second place although its value changed after the call, and late follows as a
    // new entry. The '&' and '=' inside name are encoded just as in a query, so the body still
    // splits into three fields.
    EXPECT_EQ(seen[0].body, "name=a%26b%3Dc&n=2&late=yes");
}

// The overload without a form must still send a POST, not fall back to a GET, and its success
// reply is delivered as usual.
TEST_F(HttpBaseTest, PostWithoutFormSendsAnEmptyBody) {
    server.SetReply(200, SuccessBody("1"));
    Outcome out;
    HttpBase::PostRequest(*host, server.Url("/reply"), out.OnResult(), out.OnError());
    ASSERT_TRUE(PumpUntil([&] { return out.Any(); }));
    EXPECT_EQ(out.results, (std::vector<std::string>{"1"}));
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "");
}

// One file or byte entry is enough to turn the whole body from url-encoded text into
// multipart/form-data. Files share the field name Files[] and take their file name from the path,
// bytes keep their parameter name and get a file name derived from it, and plain values become
// parts without a file name.
TEST_F(HttpBaseTest, MultipartCarriesFilesBytesAndFields) {
    server.SetReply(200, SuccessBody("\"stored\""));
    const std::string one = WriteFile("one.png", kPng);
    const std::string two = WriteFile("two notes.txt", "plain text");
    LogCapture log;
    ParametersForm f;
    f.Set("user", "小明");
    f.Set("first", {DataType::File, one});
    f.Set("second", {DataType::File, two});
    f.Set("shot", {DataType::Byte, std::vector<std::uint8_t>(kPng.begin(), kPng.end())});
    f.Set("blob", {DataType::Byte, std::vector<std::uint8_t>{1, 2, 3}});
    f.Set("missing", ParametersData());
    Outcome out;
    // The form on the stack is copied into a shared one, since the request reads it after this
    // call has returned.
    HttpBase::PostRequest(*host, server.Url("/reply"), std::make_shared<ParametersForm>(f), out.OnResult(),
                          out.OnError());
    ASSERT_TRUE(PumpUntil([&] { return out.Any(); }));
    EXPECT_EQ(out.results, (std::vector<std::string>{"stored"})) << (out.errors.empty() ? "" : out.errors[0]);
    EXPECT_TRUE(log.Has(LogLevel::Info, "missing"));

    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contentType.starts_with("multipart/form-data")) << seen[0].contentType;
    // The server files parts by name; parts of one name keep the order they were sent in.
    std::multimap<std::string, testsupport::SeenFile> parts;
    for (auto& p : seen[0].files) parts.emplace(p.name, p);
    // Six parameters were set, but missing has no value and is logged and left out, which leaves
    // five parts.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts.count("first") + parts.count("second"), 0u) << "a file's own parameter name is not used";
    ASSERT_EQ(parts.count("Files[]"), 2u);
    // Among equal keys, find gives the first in insertion order, so one step forward reaches the
    // second file. The count asserted above makes that step valid.
    auto file = parts.find("Files[]");
    EXPECT_EQ(file->second.fileName, "one.png");
    EXPECT_EQ(file->second.contentType, "image/png");
    EXPECT_EQ(file->second.content, kPng);
    ++file;
    EXPECT_EQ(file->second.fileName, "two notes.txt");
    EXPECT_EQ(file->second.contentType, "application/octet-stream");
    EXPECT_EQ(file->second.content, "plain text");
    EXPECT_EQ(parts.find("user")->second.content, "小明");
    EXPECT_EQ(parts.find("user")->second.fileName, "");
    // Bytes come with neither file name nor type, so both are worked out from the content: the PNG
    // header in shot gives shot.png and image/png, while 1, 2, 3 in blob gives blob.dat and
    // application/octet-stream.
    const auto& shot = parts.find("shot")->second;
    EXPECT_EQ(shot.fileName, "shot.png");
    EXPECT_EQ(shot.contentType, "image/png");
    EXPECT_EQ(shot.content, kPng);
    const auto& blob = parts.find("blob")->second;
    EXPECT_EQ(blob.fileName, "blob.dat");
    EXPECT_EQ(blob.contentType, "application/octet-stream");
    // The literal holds no zero byte, so its length can be left to the string constructor. kPng
    // does hold some and needs an explicit length.
    EXPECT_EQ(blob.content, std::string("\x01\x02\x03"));
}

// A file entry whose path is a URL is downloaded first and then uploaded, with the last part of
// the URL's path as its file name.
TEST_F(HttpBaseTest, AFileMayBeAUrl) {
    server.SetReply(200, SuccessBody("\"up\""));
    Outcome out;
    HttpBase::PostRequest(*host, server.Url("/reply/upload"),
                          MakeForm({{"remote", {DataType::File, server.Url("/reply/pic.png")}}}),
                          out.OnResult(), out.OnError());
    ASSERT_TRUE(PumpUntil([&] { return out.Any(); }));
    EXPECT_EQ(out.results, (std::vector<std::string>{"up"}));
    auto seen = server.Requests();
    // One request fetches the file and one posts it. The post cannot be built before the download
    // has ended, so here the order is fixed and indexing is enough.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/reply/pic.png") << "fetched first";
    ASSERT_EQ(seen[1].files.size(), 1u);
    EXPECT_EQ(seen[1].files[0].name, "Files[]");
    EXPECT_EQ(seen[1].files[0].fileName, "pic.png");
    // The server gives the same reply to both paths, so the "picture" that was fetched is the
    // success body itself, and it must arrive unchanged.
    EXPECT_EQ(seen[1].files[0].content, SuccessBody("\"up\""));
}

TEST_F(HttpBaseTest, AFileThatCannotBeReadStopsThePost) {
    const std::string path = WriteFile("vanishing.png", kPng);
    auto form = MakeForm({{"pic", {DataType::File, path}}});
    // The file exists while the form is built and is gone before the request is made, so the
    // failure has to come from reading it for the body.
    std::filesystem::remove(path);
    LogCapture log;
    Outcome out;
    HttpBase::PostRequest(*host, server.Url("/reply"), form, out.OnResult(), out.OnError());
    ASSERT_TRUE(PumpUntil([&] { return out.Any(); }));
    ASSERT_EQ(out.errors.size(), 1u);
    // The error names the file that could not be read, where a failed transfer would name the
    // request's URL.
    EXPECT_TRUE(out.errors[0].starts_with(path + " Request Error: ")) << out.errors[0];
    EXPECT_TRUE(log.Has(LogLevel::Error, out.errors[0]));
    EXPECT_TRUE(out.results.empty());
    // A few more frames give a POST that was wrongly sent after the error the time to reach the
    // server.
    Frames(3);
    EXPECT_EQ(server.RequestCount(), 0u) << "nothing is sent in place of the file";
}

// A reply is wrapped twice: the outer object holds the strings Code and Msg, and when Code is
// "200", Msg is itself JSON text whose Data becomes the result. With another Code, Msg is the
// error text. Each row breaks or varies one layer and names the callback that must follow.
TEST_F(HttpBaseTest, ReplyEnvelopeCases) {
    struct Case {
        const char* what;
        std::string body;
        std::optional<std::string> result;  // the success callback's text, or
        std::string errorPrefix;            // the start of the error callback's text
        // Lines the error log must hold besides the error text itself, which is checked for every
        // failing row.
        std::vector<std::string> errorLogs;
    };
    const std::string fail = "返回数据解析失败：";
    // Null or missing Data is still a success with an empty text, and numbers and booleans arrive
    // as text, true as "True". A Code of 200 written as a number is an error, because the member
    // must be a string. An object in Data is refused too, though the same object written as a
    // string passes through unchanged.
    const Case cases[] = {
        {"success", SuccessBody("\"success\""), "success", "", {}},
        {"structured result as text", SuccessBody("\"{\\\"a\\\":1}\""), "{\"a\":1}", "", {}},
        {"null data", SuccessBody("null"), "", "", {}},
        {"missing data", R"({"Code":"200","Msg":"{\"Time\":3}"})", "", "", {}},
        {"missing time", R"({"Code":"200","Msg":"{\"Data\":\"x\"}","Extra":1})", "x", "", {}},
        {"integer", SuccessBody("42"), "42", "", {}},
        {"fraction", SuccessBody("2.5"), "2.5", "", {}},
        {"true", SuccessBody("true"), "True", "", {}},
        {"false", SuccessBody("false"), "False", "", {}},
        {"code 500", R"({"Code":"500","Msg":"密码错误"})", std::nullopt, "密码错误", {"密码错误"}},
        {"numeric 200",
         R"({"Code":200,"Msg":"{\"Time\":1,\"Data\":\"x\"}"})",
         std::nullopt,
         fail + "member 'Code': expected a string, got an integer",
         {}},
        {"msg not a string",
         R"({"Code":"500","Msg":{"why":"x"}})",
         std::nullopt,
         fail + "member 'Msg': expected a string, got an object",
         {R"({"why":"x"})"}},
        {"body not JSON", "<html>oops</html>", std::nullopt, fail + "parse error", {}},
        {"msg missing on success", R"({"Code":"200"})", std::nullopt, fail + "member 'Msg': missing", {}},
        {"msg not the data envelope",
         R"({"Code":"200","Msg":"[1,2]"})",
         std::nullopt,
         fail + "expected an object, got an array",
         {}},
        {"object data",
         SuccessBody(R"({"a":1})"),
         std::nullopt,
         fail + "member 'Data': expected a string",
         {}},
        {"names match with case", R"({"code":"200","msg":"x"})", std::nullopt, fail, {"null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetReply(200, c.body);
        LogCapture log;
        Outcome out;
        HttpBase::GetRequest(*host, server.Url("/reply"), out.OnResult(), out.OnError());
        ASSERT_TRUE(PumpUntil([&] { return out.Any(); }));
        // The pump stops at the first callback, so two more frames let a second one show before
        // the counts are checked.
        Frames(2);
        if (c.result) {
            EXPECT_EQ(out.results, (std::vector<std::string>{*c.result}));
            EXPECT_TRUE(out.errors.empty());
            EXPECT_EQ(log.Count(LogLevel::Error), 0u);
            continue;
        }
        EXPECT_TRUE(out.results.empty());
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_TRUE(out.errors[0].starts_with(c.errorPrefix)) << out.errors[0];
        for (const std::string& line : c.errorLogs) EXPECT_TRUE(log.Has(LogLevel::Error, line)) << line;
        // Every error reaching the caller is also in the error log.
        EXPECT_TRUE(log.Has(LogLevel::Error, out.errors[0])) << out.errors[0];
    }
}

// An exception from the success callback is caught and handed to the error callback with the
// parse-failure text in front. An exception from the error callback can only be logged, since
// passing it on would call the same callback again.
TEST_F(HttpBaseTest, FailuresInsideCallbacksAreReportedOnce) {
    server.SetReply(200, SuccessBody("\"x\""));
    LogCapture log;
    Outcome out;
    HttpBase::GetRequest(
        *host, server.Url("/reply"), [](const std::string&) { throw std::runtime_error("handler broke"); },
        out.OnError());
    ASSERT_TRUE(PumpUntil([&] { return out.Any(); }));
    EXPECT_EQ(out.errors, (std::vector<std::string>{"返回数据解析失败：handler broke"}));

    server.SetReply(200, R"({"Code":"401","Msg":"no"})");
    int errorCalls = 0;
    // Drops the lines of the first half, so that the check at the end sees only what the second
    // request logged.
    log.Clear();
    // Code 401 leads to the error callback, so no success callback is needed here.
    HttpBase::GetRequest(*host, server.Url("/reply"), nullptr, [&](const std::string&) {
        ++errorCalls;
        throw std::runtime_error("error handler broke");
    });
    ASSERT_TRUE(PumpUntil([&] { return errorCalls > 0; }));
    Frames(3);
    EXPECT_EQ(errorCalls, 1) << "an error callback that fails is not called again";
    EXPECT_TRUE(log.Has(LogLevel::Error, "返回数据解析失败：error handler broke"));
}

// A transfer that fails gives an error starting with the URL, whereas a completed transfer with a
// status other than 200 gives a text without it. The two also differ in whether the callback or
// the log line comes first.
TEST_F(HttpBaseTest, TransferFailures) {
    // Keeps the wait on /stall short. The value need not be put back, because the engine reset in
    // TearDown restores the default.
    HttpBase::SetRequestTimeout(0.3);
    struct Case {
        const char* what;
        std::string url;
        // Zero leaves the server's set reply alone, for the paths that misbehave by themselves.
        int status;
        std::string expected;  // the start of the error text
        std::string contains;
    };
    server.SetReply(404, "{}");
    const Case cases[] = {
        {"http error status", server.Url("/reply/x"), 404,
         server.Url("/reply/x") + " Request Error: ", "404 Not Found"},
        {"server error status", server.Url("/reply/y"), 500,
         server.Url("/reply/y") + " Request Error: ", "500"},
        {"time-out", server.Url("/stall"), 0, server.Url("/stall") + " Request Error: ", "timed out"},
        {"closed mid-reply", server.Url("/cut"), 0, server.Url("/cut") + " Request Error: ", "remaining"},
        {"success status other than 200", server.Url("/reply/z"), 204, "type 请求错误：", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status) server.SetReply(c.status, "{}");
        LogCapture log;
        Outcome out;
        // Given the log, the recorder notes how many error lines exist at the moment error is
        // called, which is how the order of the two is observed.
        HttpBase::GetRequest(*host, c.url, out.OnResult(), out.OnError(&log));
        ASSERT_TRUE(PumpUntil([&] { return out.Any(); }));
        EXPECT_TRUE(out.results.empty());
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_TRUE(out.errors[0].starts_with(c.expected)) << out.errors[0];
        // An empty piece is found at position 0, so rows without one pass this check.
        EXPECT_NE(out.errors[0].find(c.contains), std::string::npos) << out.errors[0];
        EXPECT_TRUE(log.Has(LogLevel::Error, out.errors[0]));
        if (c.status == 204) {
            EXPECT_EQ(out.errors[0], "type 请求错误：") << "no transfer error for such a status";
            EXPECT_EQ(out.errorLogsBeforeError, 1u) << "here the log line comes first";
        } else {
            EXPECT_EQ(out.errorLogsBeforeError, 0u) << "a failed transfer calls error before it logs";
        }
    }
}

// The time-out is application-wide state: it holds for later requests until it is set again or the
// engine is reset. Both 20 and 0.25 are exact in binary, so comparing with == is sound.
TEST_F(HttpBaseTest, TimeOutIsTwentySecondsUnlessChanged) {
    EXPECT_EQ(HttpBase::RequestTimeout(), 20.0);
    HttpBase::SetRequestTimeout(0.25);
    EXPECT_EQ(HttpBase::RequestTimeout(), 0.25);
    platform::Engine::Reset();
    EXPECT_EQ(HttpBase::RequestTimeout(), HttpBase::kDefaultTimeoutSeconds);
}

// A request for bytes runs to its end, but calls neither callback and logs nothing, even on a good
// reply.
TEST_F(HttpBaseTest, ByteRepliesAreNotDelivered) {
    server.SetReply(200, SuccessBody("\"x\""));
    LogCapture log;
    Outcome out;
    HttpBase::Request(*host, server.Url("/reply"), HttpBase::MethodType::GET, nullptr,
                      HttpBase::DownloadHanlderType::kHttpBYTE, out.OnResult(), out.OnError());
    // With no callback to wait for, the end is recognised by the server having seen the request
    // and nothing being left in flight.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1 && WebRequest::InFlight() == 0; }));
    Frames(3);
    EXPECT_FALSE(out.Any());
    EXPECT_TRUE(log.Entries().empty());
}

// Destroying or deactivating the host must both cancel a running transfer without calling success
// or error.
TEST_F(HttpBaseTest, ARequestWhoseHostGoesAwayIsCancelledAndCallsNothing) {
    struct Case {
        const char* what;
        bool destroy;  // else deactivate
    };
    for (const Case c : {Case{"destroyed", true}, Case{"deactivated", false}}) {
        SCOPED_TRACE(c.what);
        // Each round uses an object of its own, so the fixture's host stays alive.
        platform::SceneObject* go = platform::SceneObject::Create("short-lived");
        auto* mono = go->AddComponent<Host>();
        Outcome out;
        // The server counts over both rounds, so the wait below compares with the count at the
        // start of this one.
        const std::size_t before = server.RequestCount();
        HttpBase::GetRequest(*mono, server.Url("/stream"), out.OnResult(), out.OnError());
        // Waiting for the server to see the request makes sure that a running transfer is
        // cancelled, not one that has yet to connect.
        ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == before + 1; }));
        if (c.destroy)
            platform::Destroy(go);  // at the end of the frame
        else
            go->SetActive(false);
        // Destroy only takes effect when the frame ends, so one frame must run before the transfer
        // can be expected to be gone.
        Frames(1);
        EXPECT_EQ(WebRequest::InFlight(), 0u);
        ASSERT_TRUE(PumpUntil([&] { return server.ClientGone(); })) << "the server sees the client leave";
        Frames(5);
        EXPECT_FALSE(out.Any());
        // A deactivated object still exists and has to be removed here. The destroyed one is
        // already gone and must not be touched again.
        if (!c.destroy) platform::DestroyImmediate(go);
    }
}

// DestroyImmediate acts within the frame, before the point at which the POST would be built. The
// request is dropped unsent, where the test above cancels one already running.
TEST_F(HttpBaseTest, APostWhoseHostDiesBeforeTheFrameEndsIsNeverSent) {
    platform::SceneObject* go = platform::SceneObject::Create("short-lived");
    auto* mono = go->AddComponent<Host>();
    Outcome out;
    HttpBase::PostRequest(*mono, server.Url("/reply"), MakeForm({{"a", "1"}}), out.OnResult(), out.OnError());
    platform::DestroyImmediate(go);
    Frames(5);
    EXPECT_EQ(WebRequest::InFlight(), 0u);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(out.Any());
}

TEST_F(HttpBaseTest, ManyRequestsInFlightAtOnce) {
    server.SetReply(200, SuccessBody("\"ok\""));
    Outcome out;
    // Odd numbers send a GET and even ones a POST, ten of each, all reporting to one Outcome.
    for (int i = 0; i < 20; ++i) {
        if (i % 2)
            HttpBase::GetRequest(*host, server.Url("/reply/" + std::to_string(i)), out.OnResult(),
                                 out.OnError());
        else
            HttpBase::PostRequest(*host, server.Url("/reply/" + std::to_string(i)), out.OnResult(),
                                  out.OnError());
    }
    // Counting errors as well lets a failed request end the wait, so the comparison below shows
    // the error instead of a bare time-out.
    ASSERT_TRUE(PumpUntil([&] { return out.results.size() + out.errors.size() == 20; }));
    EXPECT_EQ(out.results, std::vector<std::string>(20, "ok"));
    EXPECT_EQ(server.RequestCount(), 20u);
}

// ---- envelopes -----------------------------------------------------------------------------------

TEST(HttpData, TimeStampCountsOnTheLocalClock) {
    // The pointer from getenv may go stale once setenv runs, so the text is copied first.
    // Afterwards old only tells whether TZ was set at all, which decides between restoring and
    // unsetting it.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "CST-8", 1);  // eight hours east of UTC, no zone files needed
    ::tzset();
    const double utc =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double local = HttpData::GetTimeStamp();
    // Must be read while the changed zone is in force, because a missing Time is filled from the
    // local clock at this moment.
    const HttpData unread = platform::FromJson<HttpData>(R"({"Data":"x"})");
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // The stamp is seconds since the epoch shifted by the zone, so here it runs 8 * 3600 = 28800
    // ahead of UTC. The 5 seconds allow for the time between the two clock readings.
    EXPECT_NEAR(local - utc, 8 * 3600.0, 5.0);
    EXPECT_NEAR(unread.Time - utc, 8 * 3600.0, 5.0) << "a missing Time reads as the client's own time stamp";
    EXPECT_EQ(platform::FromJson<HttpData>(R"({"Time":12.25})").Time, 12.25);
}

// In these cases plain digits are used from 0.0001 up to 1e14, and beyond either end the text
// changes to an exponent with a sign and at least two digits: 1E-05, 1E+15. Whole numbers carry no
// decimal point.
TEST(HttpData, NumbersInTheirDefaultTextForm) {
    const std::pair<double, const char*> cases[] = {
        {2.5, "2.5"},
        {-3.0, "-3"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1e14, "100000000000000"},
        {1e15, "1E+15"},
        {1.5e300, "1.5E+300"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(HttpNumberText(value), text) << value;
    // This value is above the signed 64-bit maximum of 9223372036854775807 but fits the unsigned
    // range. Going through a double would change its last digits.
    EXPECT_EQ(HttpTextOf(platform::Json::parse("12345678901234567890")), "12345678901234567890");
    EXPECT_EQ(HttpTextOf(platform::Json::parse("-7")), "-7");
    // An array has no text form and is refused, not written out as JSON.
    EXPECT_THROW(HttpTextOf(platform::Json::parse("[1]")), platform::JsonError);
}
