#pragma once

#include <string>
#include <vector>

#include "meaning/reply_meaning.h"
#include "text/json_writer.h"

namespace meaning {

/// The reply as one line of JSON and a line feed:
/// {"identification": {"header", "primary_address", "id", "manufacturer", "product", "version",
/// "medium", "medium_code", "access_number", "status", "status_flags", "signature"},
/// "more_records_follow", "records": [{"id", "name", "function", "storage", "tariff", "subunit",
/// "quantity", "value", "unit", "modifiers", "dib", "vib", "data"}]}, and "application_error"
/// ({"code", "name"}) for a CI 0x70 reply. What the reply does not carry is null. `value` is a
/// number in `unit`, a text (dates, texts, hexadecimal data) or null; "dib", "vib" and "data" are
/// the record's bytes as sent ("84 10", "FD 17"). `names[i]` is the point name of the record that
/// the XML document numbers i.
std::string replyJson(const Reply& reply, const std::vector<std::string>& names);

/// A value as `replyJson` writes it: a number in its unit, a text, or null.
void writeValue(text::JsonWriter& json, const Value& value);

/// The members of a record's meaning as `replyJson` writes them, into the object that `json`
/// has open: "function", "storage", "tariff", "subunit" (null for the special functions, whose
/// DIF carries none), "quantity", "value", "unit", "modifiers".
void writeMeaningMembers(text::JsonWriter& json, const RecordMeaning& record);

/// A record's meaning as one object of those members, or null when there is none: what the
/// outputs that already have a "function", "value" and "unit" of their own add as "meaning".
void writeMeaningObject(text::JsonWriter& json, const std::optional<RecordMeaning>& record);

}  // namespace meaning
