// Reads arbitrary bytes as a saved reading, the way `duvaro-cli export` does, and formats it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/core/meter_reading.h"
#include "app/core/reading_report.h"
#include "text/ansi_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text =
        text::ansiToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    app::MeterIdentification identification;
    app::PointList points;
    app::readMeterDocument(text, identification, points);
    for (const auto& point : points) {
        // A unit only ever comes from a text cut at "(" with its closing brackets removed.
        if (!point->unit.empty() && point->unit.back() == u')') std::abort();
    }
    for (app::ReportFormat format :
         {app::ReportFormat::Table, app::ReportFormat::Json, app::ReportFormat::Csv}) {
        app::formatReading(identification, points, {}, format);
    }
    return 0;
}
