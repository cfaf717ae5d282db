#pragma once
// The two reply envelopes of the HTTP server contract. A reply body is an HttpMsgData object
// {"Code": "200", "Msg": "<text>"}; on success the text of Msg is itself the JSON of an HttpData
// {"Time": <seconds>, "Data": <string, number, true/false or null>}.
#include <string>

#include "base/Json.h"

/// The reply envelope read from the body.
struct HttpMsgData {
    /// "200" marks a success; any other text (or a non-text value) does not.
    std::string Code;
    /// On success the JSON text of the data envelope, on failure the error text for the caller.
    platform::Json Msg;
};
FISTWAVE_JSON(HttpMsgData, Code, Msg)

/// The data envelope read from the text of HttpMsgData::Msg.
struct HttpData {
    /// Seconds since 1970-01-01 00:00:00; starts as the client's own time stamp.
    double Time = GetTimeStamp();
    /// The result; its text form is what the success callback receives.
    platform::Json Data;

    /// Seconds, with fraction, from 1970-01-01 00:00:00 to now, both read on the device's local
    /// clock (local time, not UTC).
    static double GetTimeStamp();
};
FISTWAVE_JSON(HttpData, Time, Data)

/// A number's default text form, StringExtents::ToPlain: the shortest digits that read back to the
/// same double, written plainly for exponents from -5 to 14 ("0.0001", "2.5", "100000") and in
/// scientific form beyond ("1E+15", "1E-05"); "NaN", "Infinity" and "-Infinity" for the rest.
std::string HttpNumberText(double value);

/// The text form of a JSON value as the callbacks see it: a string unchanged, an integer in decimal,
/// another number by HttpNumberText, true and false as "True" and "False", null as "".
/// Throws platform::JsonError for an object or an array, which have no text form here.
std::string HttpTextOf(const platform::Json& value);
