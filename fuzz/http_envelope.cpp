// The HTTP reply envelope: any bytes as a status-200 reply body, unpacked as the transport does
// (HttpBase::Deliver): the outer envelope, then on "Code" "200" the data envelope inside "Msg".
#include "FuzzSupport.h"
#include "http/HttpBase.h"
#include "http/HttpData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Log::SetStderr(false);
    int calls = 0;
    HttpBase::Deliver(
        std::string(fuzzsupport::Text(data, size)), [&](const std::string&) { ++calls; },
        [&](const std::string&) { ++calls; });
    fuzzsupport::Require(calls == 1, "a reply body gets exactly one callback");
    return 0;
}
