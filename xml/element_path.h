#pragma once

#include <string_view>

namespace xml {

/// The name rule: a name read from the text matches a caller's name when the caller's name
/// begins with it and goes on with nothing or one of ' ', '/', '=', '[', ']'. So "DataRecord"
/// matches "DataRecord" and "DataRecord[2]" but not "DataRecords"; "Data" does not match
/// "DataRecord". Case-sensitive, unit by unit.
bool matchesName(std::u16string_view textName, std::u16string_view callerName);

/// Whether `path` has the form of an element path: empty, or an optional '/' or "//", then
/// steps `name` or `name[predicate]` separated by '/', optionally ending in "/@name". A
/// predicate is `[name]` (a position such as 2 included), `[@name]` or `[@name=value]` with
/// the value quoted or running up to ']'. A name is any run of units but ' ', '/', '=', '[',
/// ']'. After "//" only one step may come, and the path may not end in an empty step.
bool checkElementPath(std::u16string_view path);

}  // namespace xml
