#pragma once

#include <string>
#include <string_view>

#include "app/core/meter_reading.h"

namespace app {

enum class ReportFormat { Table, Json, Csv };

/// Reads "table", "json" or "csv"; false (and `format` unchanged) for anything else.
bool parseReportFormat(std::string_view text, ReportFormat& format);

/// A reading as UTF-8 text for a terminal or a script, every line ending in "\n":
/// - Table: the four identification fields, a blank line, then a header and one row per point
///   with the columns ID, Name, Value, Unit, Function, padded to their widest text (a CJK
///   character counts two columns).
/// - Json: one object with "address", "manufacturer", "version", "medium" and "records", an
///   array of objects with "id", "name", "value", "unit", "function", all strings.
/// - Csv: one table with the header "address,manufacturer,version,medium,id,name,value,unit,
///   function" and one row per point, the identification repeated on each (a reading without
///   records gives the header alone); fields are quoted when they hold a comma or a quote.
/// Table and Csv show control characters (C0, DEL, C1) as U+FFFD; Json escapes them.
std::string formatReading(const MeterIdentification& identification, const PointList& points,
                          ReportFormat format);

}  // namespace app
