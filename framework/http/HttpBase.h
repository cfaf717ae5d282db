#pragma once
// The HTTP transport: one GET or POST per call, run as stepped routines on a behaviour the caller
// passes in, with the server's JSON reply envelope unpacked into a result text (callback) or an
// error text (error). No state of its own besides the time-out setting.
//
// Lifetime: the routines belong to `mono`. When it is destroyed or its scene object is switched off
// they stop, the transfer is cancelled and no callback is made. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/HttpData.h"
#include "http/ParametersData.h"
#include "net/WebRequest.h"
#include "scene/Behaviour.h"
#include "scene/Routine.h"

class HttpBase {
public:
    HttpBase() = delete;

    enum class MethodType { GET = 0, POST = 1 };

    /// How a reply is taken; every request the framework makes uses kHttpTEXT.
    struct DownloadHanlderType {
        static constexpr const char* kHttpBYTE = "BYTE";
        static constexpr const char* kHttpTEXT = "TEXT";
    };

    /// A single-text callback; an empty one is skipped.
    using Callback = std::function<void(const std::string&)>;
    /// The parameters of a request; null means no form (a GET URL stays as it is).
    using Form = std::shared_ptr<ParametersForm>;

    /// Time-out of every transfer unless changed, seconds.
    static constexpr double kDefaultTimeoutSeconds = 20;
    /// The time-out applied to each transfer, seconds (kDefaultTimeoutSeconds after a reset).
    static double RequestTimeout();
    /// Changes the time-out of transfers started from now on; 0 means none.
    static void SetRequestTimeout(double seconds);

    /// GET of `url` unchanged.
    static void GetRequest(platform::Behaviour& mono, const std::string& url, Callback callback,
                           Callback error);
    /// GET of `url` with the query built from `form`.
    static void GetRequest(platform::Behaviour& mono, const std::string& url, Form form, Callback callback,
                           Callback error);
    /// POST of an empty url-encoded body.
    static void PostRequest(platform::Behaviour& mono, const std::string& url, Callback callback,
                            Callback error);
    /// POST of `form`, read at the end of this frame.
    static void PostRequest(platform::Behaviour& mono, const std::string& url, Form form, Callback callback,
                            Callback error);

    /// Sends one request. A GET is sent during the call with the query of `form`; a POST builds its
    /// form at the end of this frame and is sent then. The outcome arrives later through exactly
    /// one of `callback` and `error`, or through none (`responseType` other than "TEXT", `mono`
    /// gone).
    static void Request(platform::Behaviour& mono, const std::string& url, MethodType method, Form form,
                        const std::string& responseType, Callback callback, Callback error);

    /// `url` with the query of `form` appended: name=value pairs joined by "&", names and values
    /// percent-encoded (RFC 3986), after "?" (or "&" when `url` already holds a "?"). No form: `url`
    /// itself; an empty form: `url` and a bare separator. Parameters without a value are left out
    /// and their names logged.
    static std::string CreateGetData(const std::string& url, const ParametersForm* form);

    /// Stepped routine: waits for the end of the frame, builds the request form from `formData`
    /// (text fields, binary parts, fetched files as "Files[]" parts) and hands it to `continuation`.
    /// A file that cannot be fetched ends the routine with `failed` (path + " Request Error: " + why,
    /// also logged) instead.
    static platform::Routine CreatePostData(Form formData,
                                            std::function<void(platform::WWWForm&)> continuation,
                                            Callback failed = {});

    /// Unpacks a status-200 reply body and calls exactly one of `callback` and `error` (either may be
    /// empty). Public for the fuzz target of the reply envelope.
    static void Deliver(const std::string& body, const Callback& callback, const Callback& error);

private:
    /// Stepped routine: performs the transfer (POST when `form` is given) and delivers the reply.
    static platform::Routine Request(std::string url, std::optional<platform::WWWForm> form,
                                     std::string dateType, Callback callback, Callback error);
};
