/*
 * Sends GET and POST requests as routines on a host component and unpacks their JSON replies.
 * GetRequest and PostRequest both lead to Request, which builds a GET's address at once, while a
 * POST first runs CreatePostData to gather its form and starts the sending routine from the
 * continuation. A text reply with status 200 goes to Deliver, which opens two nested envelopes and
 * hands the inner data to the callback. Failures on the way are logged and passed to the error
 * callback, if there is one.
 */
#include "http/HttpBase.h"

#include <exception>
#include <utility>
#include <vector>

#include "assets/JsonLimits.h"
#include "base/Log.h"
#include "base/StaticReset.h"

using platform::Log;
using platform::WebRequest;
using platform::WWWForm;

namespace {

// Read as each transfer is set up, so a change also reaches the remaining file fetches of a form
// still being built.
double g_timeoutSeconds = HttpBase::kDefaultTimeoutSeconds;
platform::ResetHook g_resetTimeout([] { g_timeoutSeconds = HttpBase::kDefaultTimeoutSeconds; });

// The last component of a path or URL, as the part's file name.
std::string FileNameOf(const std::string& path) {
    // Both kinds of slash count: "img/a.png" gives "a.png", a path without one is returned whole,
    // and a trailing slash gives an empty name.
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A byte vector is taken as it is; any other value is sent as the bytes of its text form.
platform::Bytes BytesOf(const ParametersData& p) {
    if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&p.Data)) return *b;
    std::string text = p.Text();
    return platform::Bytes(text.begin(), text.end());
}

// Reads a reply envelope from outside text as T. The nesting is limited: a reply of a few
// megabytes of brackets would otherwise overflow the stack while its value is copied.
template <class T>
T ReadEnvelope(const std::string& text) {
    platform::Json j;
    try {
        j = platform::ParseJsonLimited(text);
    } catch (const nlohmann::json::exception& e) {
        // Parser errors become platform::JsonError, the type MemberText throws as well.
        throw platform::JsonError(platform::json_detail::StripPrefix(e.what()));
    }
    return platform::FromJsonValue<T>(j);
}

// The text form of one envelope member, with the member named in the failure.
std::string MemberText(const platform::Json& value, const char* member) {
    if (value.is_null()) throw platform::JsonError(std::string("member '") + member + "': missing");
    try {
        return HttpTextOf(value);
    } catch (const platform::JsonError& e) {
        throw platform::JsonError(std::string("member '") + member + "': " + e.what());
    }
}

}  // namespace

double HttpBase::RequestTimeout() { return g_timeoutSeconds; }

void HttpBase::SetRequestTimeout(double seconds) { g_timeoutSeconds = seconds < 0 ? 0 : seconds; }

void HttpBase::GetRequest(platform::Behaviour& mono, const std::string& url, Callback callback,
                          Callback error) {
    Request(mono, url, MethodType::GET, nullptr, DownloadHanlderType::kHttpTEXT, std::move(callback),
            std::move(error));
}

void HttpBase::GetRequest(platform::Behaviour& mono, const std::string& url, Form form, Callback callback,
                          Callback error) {
    Request(mono, url, MethodType::GET, std::move(form), DownloadHanlderType::kHttpTEXT, std::move(callback),
            std::move(error));
}

void HttpBase::PostRequest(platform::Behaviour& mono, const std::string& url, Callback callback,
                           Callback error) {
    Request(mono, url, MethodType::POST, nullptr, DownloadHanlderType::kHttpTEXT, std::move(callback),
            std::move(error));
}

void HttpBase::PostRequest(platform::Behaviour& mono, const std::string& url, Form form, Callback callback,
                           Callback error) {
    Request(mono, url, MethodType::POST, std::move(form), DownloadHanlderType::kHttpTEXT, std::move(callback),
            std::move(error));
}

// A GET's form is read before this returns, so later changes to it have no effect. A POST's form
// is read only after the end of the frame, and changes made until then are sent.
void HttpBase::Request(platform::Behaviour& mono, const std::string& url, MethodType method, Form form,
                       const std::string& responseType, Callback callback, Callback error) {
    switch (method) {
        case MethodType::GET:
            mono.StartRoutine(Request(CreateGetData(url, form.get()), std::nullopt, responseType,
                                      std::move(callback), std::move(error)));
            return;
        case MethodType::POST: {
            // The lambda runs after this call has returned, so it keeps its own copies and holds
            // the host through a Ref. The error callback is copied, not moved, because the form
            // routine below needs it too.
            platform::Ref<platform::Behaviour> host(mono);
            auto send = [host, url, responseType, callback, error](WWWForm& built) {
                host->StartRoutine(Request(url, std::move(built), responseType, callback, error));
            };
            mono.StartRoutine(CreatePostData(std::move(form), std::move(send), error));
            return;
        }
    }
}

// Appends the form to the address as a query: "list" with id = 7 gives "list?id=7", and
// "list?page=2" gives "list?page=2&id=7". A null form leaves the address unchanged. An entry
// without a value is left out and its name logged.
std::string HttpBase::CreateGetData(const std::string& url, const ParametersForm* form) {
    if (!form) return url;
    std::string query;
    for (const auto& [name, p] : *form) {
        if (!p.HasValue()) {
            Log::Info(name);
            continue;
        }
        // Encoded so that a value holding "&", "=" or "#" cannot add, change or cut off parameters.
        query += WebRequest::Escape(name);
        query += '=';
        query += WebRequest::Escape(p.Text());
        query += '&';
    }
    while (!query.empty() && query.back() == '&') query.pop_back();
    const char separator = url.find('?') == std::string::npos ? '?' : '&';
    return url + separator + query;
}

// Files are fetched one after another, in form order, with the routine suspended during each
// fetch. The continuation runs at most once, with the complete form; a file that cannot be read
// ends the routine before it, so no partial form is sent.
platform::Routine HttpBase::CreatePostData(Form formData, std::function<void(WWWForm&)> continuation,
                                           Callback failed) {
    // A POST is never sent in the frame in which it was made; the form is read now.
    co_await platform::WaitForEndOfFrame{};
    WWWForm form;
    // A null or empty form still leads to a POST, with nothing in it.
    if (!formData || formData->empty()) {
        continuation(form);
        co_return;
    }
    // A copy: the caller may change the dictionary while a file is being fetched.
    const std::vector<ParametersForm::Entry> entries(formData->begin(), formData->end());
    for (const auto& [name, p] : entries) {
        if (!p.HasValue()) {
            Log::Info(name);
            continue;
        }
        switch (p.Type) {
            case ParametersData::DataType::Byte:
                form.AddBinaryData(name, BytesOf(p));
                break;
            case ParametersData::DataType::Data:
                form.AddField(name, p.Text());
                break;
            case ParametersData::DataType::File: {
                const std::string path = p.Text();
                // A text with a scheme is fetched as it stands and a plain path becomes a file URL
                // first, so local and remote files share the code below.
                WebRequest fetch =
                    WebRequest::Get(WebRequest::HasScheme(path) ? path : WebRequest::FileUrl(path));
                fetch.SetTimeout(RequestTimeout());
                fetch.Send();
                co_await fetch;
                // Sending an empty part in place of a file that could not be read would report a
                // lost upload as a success.
                if (!fetch.Succeeded()) {
                    const std::string text = path + " Request Error: " + fetch.error();
                    if (failed) failed(text);
                    Log::Error(text);
                    co_return;
                }
                const auto body = fetch.bytes();
                // A file part is named "Files[]" whatever the entry's own name is; only the last
                // path component goes along as its file name.
                form.AddBinaryData("Files[]", platform::Bytes(body.begin(), body.end()), FileNameOf(path));
                break;
            }
        }
    }
    continuation(form);
}

// The parameters are taken by value because the routine outlives the call that made it; references
// could dangle after the first suspension.
platform::Routine HttpBase::Request(std::string url, std::optional<WWWForm> form, std::string dateType,
                                    Callback callback, Callback error) {
    // The presence of a form decides the method: an empty form still gives a POST, and only
    // nullopt gives a GET. The pointer leads into the routine's own parameter, which lives as long
    // as the routine.
    WebRequest request(form ? "POST" : "GET", url, form ? &*form : nullptr);
    request.SetTimeout(RequestTimeout());
    request.Send();
    // When the host dies here the frame is destroyed and `request` cancels the transfer.
    co_await request;

    if (!request.Succeeded()) {
        const std::string text = url + " Request Error: " + request.error();
        if (error) error(text);
        Log::Error(text);
        co_return;
    }
    // Stricter than the check above: a reply such as 204 that counts as succeeded still ends here
    // as an error.
    if (request.responseCode() != 200) {
        const std::string text = "type 请求错误：" + request.error();
        Log::Error(text);
        if (error) error(text);
        co_return;
    }
    if (dateType == DownloadHanlderType::kHttpTEXT) Deliver(request.text(), callback, error);
}

// Msg of the outer envelope is turned into text and parsed again as the inner one, whose Data goes
// to the callback. Null Data is a success with an empty string. With a Code other than "200", a
// string Msg goes to the error callback instead.
void HttpBase::Deliver(const std::string& body, const Callback& callback, const Callback& error) {
    std::string failure;
    bool inError = false;  // the error callback itself failed: report that once, do not call it again
    // The success callback runs inside this try as well, so an exception from it is logged and
    // passed to the error callback instead of leaving the routine.
    try {
        const auto msg = ReadEnvelope<HttpMsgData>(body);
        if (msg.Code == "200") {
            const auto data = ReadEnvelope<HttpData>(MemberText(msg.Msg, "Msg"));
            const std::string result = data.Data.is_null() ? std::string() : MemberText(data.Data, "Data");
            if (callback) callback(result);
        } else {
            Log::Error(msg.Msg.is_string() ? msg.Msg.get<std::string>() : msg.Msg.dump());
            // Thrown so that the shared failure path below builds the text; inError is still false
            // here, so the error callback gets it once.
            if (!msg.Msg.is_string())
                throw platform::JsonError("member 'Msg': expected a string, got " +
                                          platform::json_detail::KindOf(msg.Msg));
            inError = true;
            if (error) error(msg.Msg.get<std::string>());
        }
        return;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    const std::string text = "返回数据解析失败：" + failure;
    Log::Error(text);
    if (error && !inError) error(text);
}
