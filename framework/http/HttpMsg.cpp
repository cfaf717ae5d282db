/*
 * Collects named parameters into a shared form, builds the request address and passes both to
 * HttpBase. The AddData overloads turn their value into text and end in the string overload, which
 * stores it, while AddFile stores a path. The send methods use the client, address and form as
 * they stand at the call, so these must be set first; replies arrive later through the callbacks.
 */
#include "http/HttpMsg.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "base/StaticReset.h"

namespace {

// The base address is static, so a reset empties it and it has to be set again before addresses
// are built from it.
platform::ResetHook g_resetBase([] { HttpMsg::BaspUrl.clear(); });

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes of non-ASCII text can be.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

HttpMsg::HttpMsg() : form(std::make_shared<ParametersForm>()) {}

// A null form is replaced here because the other methods dereference `form` without a check.
HttpMsg::HttpMsg(platform::Ref<platform::Behaviour> client, std::string controller, std::string url,
                 std::shared_ptr<ParametersForm> _form)
    : controller(std::move(controller)),
      url(std::move(url)),
      client(std::move(client)),
      form(_form ? std::move(_form) : std::make_shared<ParametersForm>()) {}

HttpMsg::HttpMsg(platform::Ref<platform::Behaviour> client, std::string controller, std::string url)
    : HttpMsg(std::move(client), std::move(controller), std::move(url), nullptr) {}

HttpMsg::HttpMsg(platform::Ref<platform::Behaviour> client, std::string url)
    : HttpMsg(std::move(client), std::string(), std::move(url), nullptr) {}

HttpMsg& HttpMsg::AddData(const std::string& key, const std::string& value) {
    form->Set(key, ParametersData(ParametersData::DataType::Data, value));
    return *this;
}

HttpMsg& HttpMsg::AddData(const std::string& key, int value) { return AddData(key, std::to_string(value)); }

HttpMsg& HttpMsg::AddData(const std::string& key, double value) {
    return AddData(key, HttpNumberText(value));
}

HttpMsg& HttpMsg::AddData(const std::string& key, std::chrono::system_clock::time_point value) {
    const std::time_t t = std::chrono::system_clock::to_time_t(value);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof(buf), "%m/%d/%Y %H:%M:%S", &local);
    return AddData(key, std::string(buf));
}

HttpMsg& HttpMsg::AddData(const std::string& key, bool value) {
    return AddData(key, std::string(value ? "True" : "False"));
}

HttpMsg& HttpMsg::AddFile(const std::string& key, const std::string& path) {
    std::error_code ec;
    // With the error code overload, a failed lookup yields false instead of a filesystem
    // exception, so it ends in the same error as a missing path or a directory.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        throw std::runtime_error("文件不存在：" + path);
    form->Set(key, ParametersData(ParametersData::DataType::File, path));
    return *this;
}

std::string HttpMsg::GetUrl() const {
    if (url.starts_with("http://")) return url;
    if (controller.empty()) return "http://" + BaspUrl + "/" + url;
    std::string name = controller;
    // Written as "/name/", the controller is the bare name.
    if (name.front() == '/') name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    return "http://" + BaspUrl + "/" + name + "/" + url;
}

void HttpMsg::PostBool(std::function<void(bool)> success, Callback error) {
    // The callback is moved into the lambda, which holds nothing of this message, so a temporary
    // message may be gone when the reply arrives.
    HttpBase::PostRequest(
        *client, GetUrl(), FormOrNone(),
        [success = std::move(success)](const std::string& text) {
            if (success) success(text == "success");
        },
        std::move(error));
}

void HttpMsg::Post(Callback callBack, Callback error) {
    HttpBase::PostRequest(*client, GetUrl(), FormOrNone(), std::move(callBack), std::move(error));
}

void HttpMsg::GetBool(std::function<void(bool)> success) {
    HttpBase::GetRequest(
        *client, GetUrl(), FormOrNone(),
        [success = std::move(success)](const std::string& text) {
            // Case is ignored here, unlike in PostBool: "Success" gives true from a GET but false
            // from a POST.
            if (success) success(Lower(text) == "success");
        },
        nullptr);
}

void HttpMsg::Get(Callback success) {
    HttpBase::GetRequest(*client, GetUrl(), FormOrNone(), std::move(success), nullptr);
}
