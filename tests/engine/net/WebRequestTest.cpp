/*
 * Checks the HTTP client from form encoding up to running transfers, against servers on the
 * loopback interface. A request is built, does nothing until Send, and is then waited for with
 * PumpUntil; the tests read its result and often compare it with what the server saw. The
 * in-flight count ties the lifetime tests together: finishing, aborting, destroying the request or
 * its routine, and resetting the engine must each bring it back to zero. The last group covers the
 * cap on body size and the limit on total time.
 */
#include "net/WebRequest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "scene/Engine.h"
#include "scene/SceneObject.h"
#include "support/FaultServer.h"
#include "support/LoopbackServer.h"

using namespace platform;
using testsupport::LoopbackServer;
using testsupport::PumpUntil;

namespace {

// The first eight bytes are the signature, which one test uses alone. The rest makes the content
// longer than that, and its zero bytes show up any code that treats a body as a C string.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};

// The server is a member, so it outlives TearDown: the engine is reset, ending leftover transfers,
// before the server goes away.
class WebRequests : public ::testing::Test {
protected:
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }
    LoopbackServer server;
};

// The environment variable overrides the system's temporary directory. The directory is created if
// needed and stays after the run.
std::string TempDir() {
    const char* env = std::getenv("FISTWAVE_TEST_TMP");
    std::filesystem::path dir = env ? env : std::filesystem::temp_directory_path() / "fistwave-tests";
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace

// ---- pieces that need no server ------------------------------------------------------------------

TEST(WebForm, BinaryPartsGetNameAndTypeFromTheirContent) {
    struct Case {
        Bytes content;
        const char* fileName;
        const char* mime;
    };
    const Bytes signatureOnly(kPng.begin(), kPng.begin() + 8);
    const Bytes notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    const Case cases[] = {
        {kPng, "shot.png", "image/png"},
        {signatureOnly, "shot.dat", "application/octet-stream"},  // must be longer than the signature
        {notPng, "shot.dat", "application/octet-stream"},
        {{}, "shot.dat", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        WWWForm form;
        form.AddBinaryData("shot", c.content);
        ASSERT_EQ(form.Parts().size(), 1u);
        EXPECT_EQ(form.Parts()[0].fileName, c.fileName) << c.content.size() << " bytes";
        // The type comes from the bytes alone and the default extension goes with it: .png for a
        // recognised image, otherwise .dat.
        EXPECT_EQ(form.Parts()[0].mimeType, c.mime) << c.content.size() << " bytes";
        EXPECT_TRUE(form.HasBinaryParts());
    }
    WWWForm named;
    named.AddBinaryData("shot", notPng, "face.gif");
    EXPECT_EQ(named.Parts()[0].fileName, "face.gif");
    EXPECT_EQ(named.Parts()[0].mimeType, "application/octet-stream") << "the type follows the content";
}

TEST(WebForm, EscapeKeepsOnlyUnreservedCharacters) {
    // Text is escaped byte by byte, so a character of three UTF-8 bytes becomes three escapes. A
    // space becomes %20, and a literal plus is escaped too.
    const std::pair<const char*, const char*> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"}, {"a&b=c", "a%26b%3Dc"}, {"x y+z", "x%20y%2Bz"},
        {"?#/%", "%3F%23%2F%25"},     {"中", "%E4%B8%AD"},    {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(WebRequest::Escape(in), out) << in;

    WWWForm form;
    // An unescaped & in the value would reach the server as a second field named admin.
    form.AddField("who", "a&admin=1");
    form.AddField("名", "v");
    EXPECT_EQ(form.UrlEncoded(), "who=a%26admin%3D1&%E5%90%8D=v");
    EXPECT_FALSE(form.HasBinaryParts());
}

TEST(WebForm, SchemesAndFileUrls) {
    EXPECT_TRUE(WebRequest::HasScheme("http://h/x"));
    EXPECT_TRUE(WebRequest::HasScheme("file:///tmp/x"));
    EXPECT_TRUE(WebRequest::HasScheme("svn+ssh://h"));
    EXPECT_FALSE(WebRequest::HasScheme("/tmp/a.png"));
    // A drive letter is followed by a colon but not by ://, so it is not taken for a scheme. The
    // next two fail on an empty scheme and on a slash inside it.
    EXPECT_FALSE(WebRequest::HasScheme("C:\\a.png"));
    EXPECT_FALSE(WebRequest::HasScheme("://h"));
    EXPECT_FALSE(WebRequest::HasScheme("dir/x://y"));
    // Slashes stay as separators, but # has to be escaped or the rest of the path would be read as
    // a fragment.
    EXPECT_EQ(WebRequest::FileUrl("/tmp/a b#1.png"), "file:///tmp/a%20b%231.png");
    EXPECT_TRUE(WebRequest::FileUrl("rel.txt").starts_with("file:///")) << "made absolute";
}

// ---- transfers against the loopback server -------------------------------------------------------

TEST_F(WebRequests, GetDeliversStatusTextAndBytes) {
    server.SetReply(200, "hello \xE4\xB8\xAD");
    WebRequest req = WebRequest::Get(server.Url("/reply/a?x=1"));
    EXPECT_FALSE(req.isDone()) << "nothing happens before Send";
    req.Send();
    // Send only starts the transfer; the request counts as in flight until it is done.
    EXPECT_EQ(WebRequest::InFlight(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return req.isDone(); }));
    EXPECT_EQ(req.result(), WebRequestResult::Success);
    EXPECT_EQ(req.responseCode(), 200);
    EXPECT_EQ(req.error(), "");
    EXPECT_EQ(req.text(), "hello \xE4\xB8\xAD");
    // "hello " takes 6 bytes and the character after it 3, so the body has 9 and the character
    // starts at index 6.
    ASSERT_EQ(req.bytes().size(), 9u);
    EXPECT_EQ(req.bytes()[6], 0xE4);
    EXPECT_EQ(WebRequest::InFlight(), 0u);

    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/reply/a?x=1");
}

TEST_F(WebRequests, AddsNoHeaderOfItsOwn) {
    WWWForm form;
    form.AddField("a", std::string(4000, 'x'));  // large enough for libcurl's "Expect: 100-continue"
    WebRequest req = WebRequest::Post(server.Url("/reply"), form);
    req.Send();
    ASSERT_TRUE(PumpUntil([&] { return req.isDone(); }));
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    // Several of these are headers libcurl can add by itself, so their absence has to be arranged
    // for and can be lost by a change of options.
    for (const char* h : {"User-Agent", "Accept", "Expect", "Cookie", "Authorization"})
        EXPECT_EQ(seen[0].headers.count(h), 0u) << h;
    EXPECT_EQ(seen[0].params.find("a")->second.size(), 4000u);
}

TEST_F(WebRequests, PostWithoutBinaryPartsIsUrlEncoded) {
    WWWForm form;
    form.AddField("name", "a&b=c d");
    form.AddField("名", "中");
    WebRequest req = WebRequest::Post(server.Url("/reply"), form);
    req.Send();
    ASSERT_TRUE(PumpUntil([&] { return req.isDone(); }));
    EXPECT_TRUE(req.Succeeded());
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
    // Spaces are sent as %20 rather than the + many form encoders use, and names are escaped like
    // values.
    EXPECT_EQ(seen[0].body, "name=a%26b%3Dc%20d&%E5%90%8D=%E4%B8%AD");
    ASSERT_EQ(seen[0].params.size(), 2u);
    EXPECT_EQ(seen[0].params.find("name")->second, "a&b=c d");
    EXPECT_EQ(seen[0].params.find("名")->second, "中");
}

TEST_F(WebRequests, PostWithBinaryPartsIsMultipart) {
    WWWForm form;
    form.AddField("user", "小明");
    form.AddBinaryData("shot", kPng);
    // The zero in the middle checks that the part is sent by length and not cut at the first zero
    // byte.
    form.AddBinaryData("blob", Bytes{1, 2, 0, 3});
    WebRequest req = WebRequest::Post(server.Url("/reply"), form);
    req.Send();
    ASSERT_TRUE(PumpUntil([&] { return req.isDone(); }));
    EXPECT_TRUE(req.Succeeded());
    auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contentType.starts_with("multipart/form-data; boundary=")) << seen[0].contentType;
    // A single binary part turns the whole form into multipart, so the text field arrives as a
    // part as well, without a file name.
    ASSERT_EQ(seen[0].files.size(), 3u);
    std::map<std::string, testsupport::SeenFile> parts;
    for (auto& f : seen[0].files) parts[f.name] = f;
    EXPECT_EQ(parts["user"].content, "小明");
    EXPECT_EQ(parts["user"].fileName, "");
    EXPECT_EQ(parts["shot"].fileName, "shot.png");
    EXPECT_EQ(parts["shot"].contentType, "image/png");
    EXPECT_EQ(parts["shot"].content, std::string(kPng.begin(), kPng.end()));
    EXPECT_EQ(parts["blob"].fileName, "blob.dat");
    EXPECT_EQ(parts["blob"].contentType, "application/octet-stream");
    // The explicit length is needed: without it the string would end at the embedded zero byte.
    EXPECT_EQ(parts["blob"].content, std::string("\x01\x02\x00\x03", 4));
}

TEST_F(WebRequests, FailuresSayWhatWentWrong) {
    server.SetReply(404, "gone");
    WebRequest missing = WebRequest::Get(server.Url("/reply"));
    WebRequest cut = WebRequest::Get(server.Url("/cut"));
    WebRequest late = WebRequest::Get(server.Url("/stall"));
    late.SetTimeout(0.2);
    // A port that was free a moment ago: nothing listens there now.
    int closedPort;
    {
        // The server is started only to learn a free port, and the end of this scope shuts it down
        // again.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    WebRequest refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
    // All four are sent before any is waited for, so they overlap and one failure must not spill
    // into another.
    for (WebRequest* r : {&missing, &cut, &late, &refused}) r->Send();
    ASSERT_TRUE(
        PumpUntil([&] { return missing.isDone() && cut.isDone() && late.isDone() && refused.isDone(); }));

    // An error status still means that a complete reply arrived, hence a protocol error with code
    // and body. The other three never got a whole reply and are connection errors.
    EXPECT_EQ(missing.result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(missing.responseCode(), 404);
    EXPECT_EQ(missing.error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing.text(), "gone") << "the body of an error status is kept";

    EXPECT_EQ(cut.result(), WebRequestResult::ConnectionError);
    EXPECT_NE(cut.error().find("bytes remaining"), std::string::npos) << cut.error();

    EXPECT_EQ(late.result(), WebRequestResult::ConnectionError);
    EXPECT_NE(late.error().find("timed out"), std::string::npos) << late.error();
    // The time ran out before any status line arrived, so there is no code to report.
    EXPECT_EQ(late.responseCode(), 0);

    EXPECT_EQ(refused.result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(refused.error().empty());
    EXPECT_EQ(WebRequest::InFlight(), 0u);
}

TEST_F(WebRequests, FollowsRedirects) {
    server.SetReply(200, "here");
    WebRequest req = WebRequest::Get(server.Url("/redirect"));
    req.Send();
    ASSERT_TRUE(PumpUntil([&] { return req.isDone(); }));
    EXPECT_TRUE(req.Succeeded());
    // The status and body are those of the final page; the redirect itself leaves no trace in the
    // result.
    EXPECT_EQ(req.responseCode(), 200);
    EXPECT_EQ(req.text(), "here");
}

TEST_F(WebRequests, ReadsLocalFiles) {
    // The spaces in the name make the test depend on FileUrl escaping the path.
    const std::string path = TempDir() + "/web request file.bin";
    {
        // The inner scope closes the stream, so the bytes are on disk before the request reads
        // them.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kPng.data()), static_cast<std::streamsize>(kPng.size()));
    }
    WebRequest req = WebRequest::Get(WebRequest::FileUrl(path));
    WebRequest missing = WebRequest::Get(WebRequest::FileUrl(path + ".missing"));
    req.Send();
    missing.Send();
    ASSERT_TRUE(PumpUntil([&] { return req.isDone() && missing.isDone(); }));
    EXPECT_TRUE(req.Succeeded()) << req.error();
    EXPECT_EQ(std::string(req.text()), std::string(kPng.begin(), kPng.end()));
    // A file has no HTTP status, so a missing one shows up as a connection error.
    EXPECT_EQ(missing.result(), WebRequestResult::ConnectionError);
}

TEST_F(WebRequests, DestroyingARunningRequestClosesItsConnection) {
    {
        // The inner scope ends while the body is still arriving, so the destructor meets a live
        // transfer.
        WebRequest req = WebRequest::Get(server.Url("/stream"));
        req.Send();
        ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
        ASSERT_TRUE(PumpUntil([&] { return !req.text().empty(); })) << "the stream is flowing";
        EXPECT_FALSE(req.isDone());
    }
    // Nothing is pumped in between, so the destructor itself must have taken the request off the
    // count.
    EXPECT_EQ(WebRequest::InFlight(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return server.ClientGone(); })) << "the server sees the client leave";
}

TEST_F(WebRequests, AbortEndsTheTransferAsAFailure) {
    WebRequest req = WebRequest::Get(server.Url("/stall"));
    req.Send();
    // Waiting for the server to see the request makes sure Abort hits a running transfer, not one
    // that has yet to connect.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    req.Abort();
    // The request is done as soon as Abort returns, with no frame needed to deliver the result.
    EXPECT_TRUE(req.isDone());
    EXPECT_EQ(req.result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(req.error(), "Request aborted");
    EXPECT_EQ(WebRequest::InFlight(), 0u);
    req.Send();
    EXPECT_EQ(WebRequest::InFlight(), 0u) << "a request is sent once";
}

namespace {

// The request is a local of the coroutine and lives in its frame, so destroying the frame
// mid-await also destroys the request and ends the transfer.
struct Fetcher : Behaviour {
    std::string url;
    bool resumed = false;
    std::string text;
    Routine Fetch() {
        WebRequest req = WebRequest::Get(url);
        req.Send();
        co_await req;
        resumed = true;
        // Copied into the component because the request, and the text it holds, goes away when the
        // routine ends.
        text = req.text();
    }
};

}  // namespace

TEST_F(WebRequests, RoutinesAwaitARequestAndTakeItDownWhenTheyDie) {
    server.SetReply(200, "ok");
    SceneObject* go = SceneObject::Create("fetch");
    auto* f = go->AddComponent<Fetcher>();
    f->url = server.Url("/reply");
    f->StartRoutine(f->Fetch());
    ASSERT_TRUE(PumpUntil([&] { return f->resumed; }));
    EXPECT_EQ(f->text, "ok");

    // A host that goes away mid-transfer: the routine's frame dies and its request with it.
    for (bool destroy : {true, false}) {
        SceneObject* host = SceneObject::Create("host");
        auto* g = host->AddComponent<Fetcher>();
        g->url = server.Url("/stream");
        // The server keeps counting across both passes, so each one waits for one more than the
        // count it started with.
        const std::size_t before = server.RequestCount();
        g->StartRoutine(g->Fetch());
        ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == before + 1; }));
        EXPECT_EQ(WebRequest::InFlight(), 1u);
        if (destroy)
            DestroyImmediate(host);
        else
            host->SetActive(false);
        EXPECT_EQ(WebRequest::InFlight(), 0u) << (destroy ? "destroyed" : "deactivated");
        // Only the deactivated host can still be looked at; after DestroyImmediate the pointer g
        // is dangling.
        if (!destroy) {
            // A few frames give a wrongly kept routine the chance to resume and set its flag.
            for (int i = 0; i < 5; ++i) Engine::Frame(1.0 / 60.0);
            EXPECT_FALSE(g->resumed) << "a dead routine is never resumed";
            DestroyImmediate(host);
        }
    }
}

TEST_F(WebRequests, ResetAbortsWhatIsStillRunning) {
    WebRequest req = WebRequest::Get(server.Url("/stall"));
    req.Send();
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    // The request object belongs to the test and outlives the reset, so it must be left finished
    // and readable instead of waiting for good.
    Engine::Reset();
    EXPECT_TRUE(req.isDone());
    EXPECT_EQ(req.error(), "Request aborted");
    EXPECT_EQ(WebRequest::InFlight(), 0u);
}

// ---- limits: body cap and whole-transfer time-out --------------------------------------------------

class WebRequestLimits : public ::testing::Test {
protected:
    void SetUp() override { Engine::Reset(); }
    void TearDown() override { Engine::Reset(); }
    testsupport::FaultServer faults;
};

TEST_F(WebRequestLimits, TheBodyCapIsSixteenMebibytesUnlessSetPerRequest) {
    WebRequest fresh = WebRequest::Get(faults.Url("/bytes/1"));
    EXPECT_EQ(fresh.maxBodyBytes(), WebRequest::kDefaultMaxBodyBytes);
    EXPECT_EQ(WebRequest::kDefaultMaxBodyBytes, 16u * 1024 * 1024);

    struct Case {
        const char* path;
        std::size_t cap;
        bool succeeds;
    };
    // The cap is inclusive and is checked against the announced length as well as the bytes that
    // arrive. A cap of 0 lets only an empty body through.
    const Case cases[] = {
        {"/bytes/1000", 1000, true},    // exactly the cap
        {"/bytes/1001", 1000, false},   // announced past it
        {"/stream/1000", 1000, true},   // no length given, exactly the cap
        {"/stream/1001", 1000, false},  // found past it while arriving
        {"/bytes/0", 0, true},         {"/stream/1", 0, false},
    };
    for (const Case& c : cases) {
        WebRequest req = WebRequest::Get(faults.Url(c.path));
        req.SetMaxBodyBytes(c.cap);
        req.Send();
        ASSERT_TRUE(PumpUntil([&] { return req.isDone(); })) << c.path;
        EXPECT_EQ(req.Succeeded(), c.succeeds) << c.path << ": " << req.error();
        if (c.succeeds) {
            // The expected body is as many x characters as the path says: the search starts past
            // the leading slash, finds the second one, and the number after it is parsed.
            EXPECT_EQ(req.text(),
                      std::string(std::strtoull(std::strchr(c.path + 1, '/') + 1, nullptr, 10), 'x'));
        } else {
            EXPECT_EQ(req.result(), WebRequestResult::ConnectionError) << c.path;
            EXPECT_EQ(req.error(), "Reply body larger than " + std::to_string(c.cap) + " bytes") << c.path;
            EXPECT_TRUE(req.text().empty()) << "a refused body is not kept";
        }
    }
}

TEST_F(WebRequestLimits, AnEndlessReplyStopsAtTheDefaultCap) {
    // No cap is set here and the reply never ends by itself, so only the default of 16 * 1024 *
    // 1024 = 16777216 bytes can stop it.
    WebRequest req = WebRequest::Get(faults.Url("/endless"));
    req.Send();
    ASSERT_TRUE(PumpUntil([&] { return req.isDone(); }));
    EXPECT_EQ(req.result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(req.error(), "Reply body larger than 16777216 bytes");
    EXPECT_TRUE(req.text().empty());
}

TEST_F(WebRequestLimits, TheTimeOutCoversTheWholeTransferNotJustSilence) {
    // The drip never pauses long enough for a stall check, but takes 80 s in all.
    WebRequest req = WebRequest::Get(faults.Url("/drip"));
    // 0.3 s is far below the 80 s the reply needs, so the limit must strike while data is still
    // coming in.
    req.SetTimeout(0.3);
    req.Send();
    ASSERT_TRUE(PumpUntil([&] { return req.isDone(); }));
    EXPECT_EQ(req.result(), WebRequestResult::ConnectionError);
    EXPECT_NE(req.error().find("timed out"), std::string::npos) << req.error();
    EXPECT_GT(faults.BodyBytesSent(), 0u) << "bytes were flowing when it ended";
}
