// Stored records: any bytes as the JSON text of each record kind the game and the framework keep
// in the preferences store.
#include "FuzzSupport.h"
#include "base/Json.h"
#include "gameplay/LevelManager.h"
#include "screens/SkinManager.h"
#include "storage/CSVBaseConfig.h"

namespace {

template <class T>
void ReadAndWriteBack(std::string_view text) {
    T value;
    try {
        value = platform::FromJson<T>(text);
    } catch (const platform::JsonError&) {
        return;  // refused with a message naming the member: what the store logs
    }
    // What was read is stored again as it is, and reads back to the same text.
    std::string again;
    try {
        again = platform::ToJson(value);
    } catch (const platform::JsonError&) {
        return;
    }
    fuzzsupport::Require(platform::ToJson(platform::FromJson<T>(again)) == again, "a record round-trips");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzsupport::Text(data, size);
    ReadAndWriteBack<LevelManager::PassLevel>(text);
    ReadAndWriteBack<SkinManager::SkinBuy>(text);
    ReadAndWriteBack<CSVAssetData>(text);
    return 0;
}
