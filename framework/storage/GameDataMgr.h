#pragma once
// Typed layer over the preferences store. Booleans are kept as the text "True" or "False" under
// key + "Bool", whole objects as JSON text under key + "ObjectData"; integers, floats and strings go
// to the store unchanged. Boolean and object operations never throw: a failed read yields the
// default, a failed write stores nothing, and both log an error. Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

#include "base/Json.h"

class GameDataMgr {
public:
    GameDataMgr() = delete;

    /// Stores "True" or "False" under key + "Bool".
    static void SetBool(const std::string& key, bool value);
    /// The boolean under key + "Bool"; `defule` when missing or not "true"/"false" (any case).
    static bool GetBool(const std::string& key, bool defule);
    /// Stores `value` under `key`.
    static void SetString(const std::string& key, const std::string& value);
    /// The string under `key`, or "" when missing.
    static std::string GetString(const std::string& key);
    /// Stores `value` under `key`.
    static void SetFloat(const std::string& key, float value);
    /// The float under `key`, or 0 when missing.
    static float GetFloat(const std::string& key);
    /// Stores `value` under `key`.
    static void SetInt(const std::string& key, int value);
    /// The integer under `key`, or 0 when missing.
    static int GetInt(const std::string& key);

    /// Stores the JSON text of `*data` under key + "ObjectData"; a null `data` stores nothing and
    /// logs key + " 储存数据不能为空".
    template <class T>
    static void SetObject(const std::string& key, const T* data) {
        if (data == nullptr) {
            NullObject(key);
            return;
        }
        std::string text;
        try {
            text = platform::ToJson(*data);
        } catch (const std::exception& e) {
            StoreFailed(e.what());
            return;
        }
        StoreObjectText(key, text);
    }
    /// Same as the pointer form, for an object at hand.
    template <class T>
    requires(!std::is_pointer_v<T>) static void SetObject(const std::string& key, const T& data) {
        SetObject(key, &data);
    }
    /// Same as the pointer form, for what GetObject returned.
    template <class T>
    static void SetObject(const std::string& key, const std::unique_ptr<T>& data) {
        SetObject(key, data.get());
    }
    /// A literal null: stores nothing and logs key + " 储存数据不能为空".
    static void SetObject(const std::string& key, std::nullptr_t) { NullObject(key); }

    /// A new T read from the JSON text under key + "ObjectData"; nullptr when the key is missing
    /// or empty, and nullptr with "数据解析错误：" + reason logged when the text does not fit T.
    template <class T>
    static std::unique_ptr<T> GetObject(const std::string& key) {
        const std::string text = ReadObjectText(key);
        if (text.empty()) return nullptr;
        try {
            return std::make_unique<T>(platform::FromJson<T>(text));
        } catch (const std::exception& e) {
            ParseFailed(e.what());
            return nullptr;
        }
    }

private:
    static void NullObject(const std::string& key);
    static void StoreFailed(const std::string& message);
    static void ParseFailed(const std::string& message);
    static void StoreObjectText(const std::string& key, const std::string& text);
    static std::string ReadObjectText(const std::string& key);
};
