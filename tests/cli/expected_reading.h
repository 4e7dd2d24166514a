#pragma once

#include <string>
#include <vector>

#include "app/core/meter_reading.h"
#include "app/reading/reading_meaning.h"

namespace cli_test {

/// What the application core makes of a reply: the decoder's XML document (UTF-8) and the
/// identification and points read from it, and what the points mean.
struct ExpectedReading {
    std::string xml;
    app::MeterIdentification identification;
    app::PointList points;
    app::RecordMeanings meanings;
};

ExpectedReading expectedReading(const std::vector<unsigned char>& reply);

/// The same for a readout of several telegrams: the first telegram's document, and the points
/// of all of them as a readout reads them.
ExpectedReading expectedReadout(const std::vector<std::vector<unsigned char>>& telegrams);

/// The cells of the point table of `points` as read_xls.py prints them.
std::string expectedWorkbook(const app::PointList& points);

}  // namespace cli_test
