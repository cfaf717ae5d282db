/*
 * Maps typed values onto string, float and integer entries of the preferences store, giving
 * booleans and objects a suffixed key of their own. The header's object templates do the JSON
 * conversion and reach the store through StoreObjectText and ReadObjectText, so those two only
 * ever handle text. Exceptions on the boolean read and object paths end here as log lines, while
 * the plain accessors catch nothing.
 */
#include "storage/GameDataMgr.h"

#include "base/Log.h"
#include "prefs/Prefs.h"
#include "storage/TextParse.h"

namespace {
// Both suffixes are part of the saved key: SetBool("x", true) writes under "xBool". Changing one
// would leave entries saved earlier unreachable.
const std::string kBoolSuffix = "Bool";
const std::string kObjectSuffix = "ObjectData";
}  // namespace

void GameDataMgr::SetBool(const std::string& key, bool value) {
    platform::Prefs::SetString(key + kBoolSuffix, value ? "True" : "False");
}

bool GameDataMgr::GetBool(const std::string& key, bool defule) {
    try {
        const std::string text = platform::Prefs::GetString(key + kBoolSuffix, "");
        // Text that does not parse falls back to `defule` without a log line; only an exception is
        // reported.
        return TextParse::Bool(text).value_or(defule);
    } catch (const std::exception& e) {
        ParseFailed(e.what());
        return defule;
    }
}

void GameDataMgr::SetString(const std::string& key, const std::string& value) {
    platform::Prefs::SetString(key, value);
}

std::string GameDataMgr::GetString(const std::string& key) { return platform::Prefs::GetString(key, ""); }

void GameDataMgr::SetFloat(const std::string& key, float value) { platform::Prefs::SetFloat(key, value); }

float GameDataMgr::GetFloat(const std::string& key) { return platform::Prefs::GetFloat(key, 0.0f); }

void GameDataMgr::SetInt(const std::string& key, int value) { platform::Prefs::SetInt(key, value); }

int GameDataMgr::GetInt(const std::string& key) { return platform::Prefs::GetInt(key, 0); }

void GameDataMgr::NullObject(const std::string& key) { platform::Log::Error(key + " 储存数据不能为空"); }

void GameDataMgr::StoreFailed(const std::string& message) {
    platform::Log::Error("数据储存错误：" + message);
}

void GameDataMgr::ParseFailed(const std::string& message) {
    platform::Log::Error("数据解析错误：" + message);
}

void GameDataMgr::StoreObjectText(const std::string& key, const std::string& text) {
    try {
        // The store logs its own failure; the object layer reports it in its own words as well.
        // A change kept for a file locked by another program is not lost: it is stored later.
        if (!platform::Prefs::SetString(key + kObjectSuffix, text) &&
            !platform::Prefs::Waiting(key + kObjectSuffix))
            StoreFailed(platform::Prefs::LastError());
    } catch (const std::exception& e) {
        StoreFailed(e.what());
    }
}

// Returns "" after a logged failure, which GetObject treats like a missing entry, so it returns
// nullptr without trying to parse.
std::string GameDataMgr::ReadObjectText(const std::string& key) {
    try {
        return platform::Prefs::GetString(key + kObjectSuffix, "");
    } catch (const std::exception& e) {
        ParseFailed(e.what());
        return "";
    }
}
