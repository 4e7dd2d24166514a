#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mbus/bounded_text.h"
#include "mbus/reply_data.h"

namespace mbus {

// The writers behind the texts of record_text.h. Each appends its text to `text`, cut exactly as
// the static buffer of its lookup would cut it, so that the XML renderer writes each text once,
// straight into its document, and the lookups stay copies of the same rules.

/// The value text of `record`, as `recordValueText` gives it (at most 767 characters).
void putRecordValue(BoundedText& text, const DataRecord& record);

/// The unit text of `record`, as `recordUnitText` gives it (at most 127 characters).
void putRecordUnit(BoundedText& text, const DataRecord& record);

/// The unit text of `record` escaped for XML character data, cut as escaping the text of
/// `recordUnitText` into a scratch text of `scratchSize` bytes would cut it.
void putEscapedRecordUnit(BoundedText& text, const DataRecord& record, std::size_t scratchSize);

/// The function text of a DIF, as `recordFunctionText` gives it.
std::string_view recordFunction(std::uint8_t dif);

}  // namespace mbus
