/*
 * Turns parsed JSON reply values into the text that callbacks receive, and supplies the
 * local-clock stamp a data envelope starts with. Each JSON kind has its own branch, and kinds
 * without a text form end in an exception.
 */
#include "http/HttpData.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "core/StringExtents.h"

double HttpData::GetTimeStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Local wall-clock seconds since the local 1970-01-01 00:00:00: UTC seconds plus the offset.
    const double utc = duration<double>(now.time_since_epoch()).count();
    // With a local offset of two hours ahead of UTC, tm_gmtoff is 7200, so the result runs 7200
    // seconds ahead of Unix time.
    return utc + static_cast<double>(local.tm_gmtoff);
}

std::string HttpNumberText(double value) { return StringExtents::ToPlain(value); }

std::string HttpTextOf(const platform::Json& value) {
    switch (value.type()) {
        case platform::Json::value_t::null:
            return {};
        case platform::Json::value_t::string:
            return value.get<std::string>();
        case platform::Json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case platform::Json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        // Unsigned values have their own branch so that those above the signed 64-bit range, such
        // as 18446744073709551615, keep every digit.
        case platform::Json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case platform::Json::value_t::number_float:
            return HttpNumberText(value.get<double>());
        default:
            throw platform::JsonError("expected a string, number, boolean or null, got " +
                                      platform::json_detail::KindOf(value));
    }
}
