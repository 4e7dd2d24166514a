#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mbus/reply_data.h"

namespace mbus {

// The writers behind the texts of record_text.h, for the XML renderer, which writes each text
// once, straight into its document. The unit text is written from its pieces (unit_text.h).

/// The buffers of `recordValueText` and `recordUnitText`, terminating zero included: the renderer
/// cuts its texts as these buffers cut them.
constexpr std::size_t kValueTextSize = 768;
constexpr std::size_t kUnitTextSize = 128;

/// Writes the value text of `record`, as `recordValueText` gives it, into `destination` of `size`
/// (at least 1) bytes, cut to fit, and returns its length (at most 767).
std::size_t writeRecordValue(char* destination, std::size_t size, const DataRecord& record);

/// The function text of a DIF, as `recordFunctionText` gives it.
std::string_view recordFunction(std::uint8_t dif);

}  // namespace mbus
