#pragma once
// The message through which game code talks to its server: named parameters collected in a chain
// of calls, a URL made of the base address, a controller and an action path, and a send as GET or
// POST through HttpBase. Replies come on later frames from routines run on `client`; they stop
// coming when it is destroyed. The message is not consumed by sending. Main thread only.
//
//   HttpMsgExtent::Request(*this, "/user/", "login").AddData("name", name).PostBool(
//       [](bool ok) { ... }, [](const std::string& why) { ... });
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/Json.h"
#include "http/HttpBase.h"
#include "http/ParametersData.h"
#include "scene/Object.h"

class HttpMsg {
public:
    using Callback = HttpBase::Callback;

    /// The server's base address without scheme (host, host:port or host/path); "" until the
    /// application sets it. Shared by every message.
    static inline std::string BaspUrl;

    /// Only an empty dictionary; client, controller and url unset.
    HttpMsg();
    /// `_form`, when given, is used as the message's dictionary itself (not copied).
    HttpMsg(platform::Ref<platform::Behaviour> client, std::string controller, std::string url,
            std::shared_ptr<ParametersForm> _form);
    HttpMsg(platform::Ref<platform::Behaviour> client, std::string controller, std::string url);
    /// Controller empty.
    HttpMsg(platform::Ref<platform::Behaviour> client, std::string url);

    const std::string& Controller() const { return controller; }
    void SetController(std::string v) { controller = std::move(v); }
    const std::string& Url() const { return url; }
    void SetUrl(std::string v) { url = std::move(v); }
    const platform::Ref<platform::Behaviour>& Client() const { return client; }
    void SetClient(platform::Ref<platform::Behaviour> v) { client = std::move(v); }
    const std::shared_ptr<ParametersForm>& Form() const { return form; }
    /// Replaces the dictionary (a null one becomes a new empty dictionary).
    void SetForm(std::shared_ptr<ParametersForm> v) {
        form = v ? std::move(v) : std::make_shared<ParametersForm>();
    }

    /// The parameter stored under `key`, or nullptr when absent.
    const ParametersData* operator[](const std::string& key) const { return form->Find(key); }
    /// Adds the parameter or replaces the value under `key`.
    void Set(const std::string& key, ParametersData value) { form->Set(key, std::move(value)); }

    /// Stores the text under `key` (kind Data).
    HttpMsg& AddData(const std::string& key, const std::string& value);
    HttpMsg& AddData(const std::string& key, const char* value) { return AddData(key, std::string(value)); }
    /// Stores the decimal text.
    HttpMsg& AddData(const std::string& key, int value);
    /// Stores the number's shortest round-trip text ("2.5", "1E+20").
    HttpMsg& AddData(const std::string& key, double value);
    /// Stores the local date and time as "MM/dd/yyyy HH:mm:ss".
    HttpMsg& AddData(const std::string& key, std::chrono::system_clock::time_point value);
    /// Stores "True" or "False".
    HttpMsg& AddData(const std::string& key, bool value);
    /// Stores the object's JSON text (a FISTWAVE_JSON record); throws platform::JsonError when it has none.
    template <class T>
    requires(std::is_class_v<T> &&
             !std::is_convertible_v<const T&, std::string>) HttpMsg& AddData(const std::string& key,
                                                                             const T& obj) {
        return AddData(key, platform::ToJson(obj));
    }
    /// Stores each text pair in the dictionary's order; a null dictionary adds nothing.
    template <class Dict>
    HttpMsg& AddData(const Dict* kv) {
        if (kv)
            for (const auto& [k, v] : *kv) AddData(std::string(k), std::string(v));
        return *this;
    }
    /// Stores `path` as a File parameter; throws std::runtime_error "文件不存在：" + path, storing
    /// nothing, when no file exists there.
    HttpMsg& AddFile(const std::string& key, const std::string& path);

    /// The request URL: `url` itself when it begins with "http://", else "http://" + BaspUrl + "/"
    /// (+ controller + "/") + url, a controller written "/name/" used as "name".
    std::string GetUrl() const;

    /// POST; `success(true)` when the result text is exactly "success", else false.
    void PostBool(std::function<void(bool)> success, Callback error);
    /// POST; `callBack` gets the result text.
    void Post(Callback callBack, Callback error);
    /// POST of the form even when it is empty; `data` gets the result text read as JSON into a T.
    /// A text that does not fit T reaches `error` as "返回数据解析失败：" + why.
    template <class T>
    void Post(std::function<void(T)> data, Callback error) {
        HttpBase::PostRequest(*client, GetUrl(), form, Reader<T>(std::move(data)), std::move(error));
    }
    /// GET; `success(true)` when the result text, lower-cased, is "success". Failures are only logged.
    void GetBool(std::function<void(bool)> success);
    /// GET; `success` gets the result text. Failures are only logged.
    void Get(Callback success);
    /// GET; `success` gets the result text read as JSON into a T. Failures are only logged.
    template <class T>
    void Get(std::function<void(T)> success) {
        HttpBase::GetRequest(*client, GetUrl(), FormOrNone(), Reader<T>(std::move(success)), nullptr);
    }

private:
    template <class T>
    static Callback Reader(std::function<void(T)> deliver) {
        // A failure here is caught by the transport and reported as a reply that could not be read.
        return [deliver = std::move(deliver)](const std::string& text) {
            T record = platform::FromJson<T>(text);
            if (deliver) deliver(std::move(record));
        };
    }
    /// The form, or no form when it holds no parameter.
    HttpBase::Form FormOrNone() const { return form->empty() ? nullptr : form; }

    std::string controller;
    std::string url;
    platform::Ref<platform::Behaviour> client;
    std::shared_ptr<ParametersForm> form;
};

/// Short ways of starting a message from a behaviour component.
struct HttpMsgExtent {
    HttpMsgExtent() = delete;
    /// HttpMsg(client, controll, url).
    static HttpMsg Request(platform::Behaviour& client, std::string controll, std::string url) {
        return HttpMsg(platform::Ref<platform::Behaviour>(client), std::move(controll), std::move(url));
    }
    /// HttpMsg(client, url).
    static HttpMsg Request(platform::Behaviour& client, std::string url) {
        return HttpMsg(platform::Ref<platform::Behaviour>(client), std::move(url));
    }
};
