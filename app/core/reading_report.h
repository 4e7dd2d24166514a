#pragma once

#include <string>
#include <string_view>

#include "app/core/meter_reading.h"
#include "app/reading/reading_meaning.h"
#include "text/json_writer.h"

namespace app {

enum class ReportFormat { Table, Json, Csv };

/// Reads "table", "json" or "csv"; false (and `format` unchanged) for anything else.
bool parseReportFormat(std::string_view text, ReportFormat& format);

/// A reading as UTF-8 text for a terminal or a script, every line ending in "\n":
/// - Table: the four identification fields, a blank line, then a header and one row per point
///   with the columns ID, Name, Value, Unit, Function, padded to their widest text (a CJK
///   character counts two columns).
/// - Json: one object on one line with "address", "manufacturer", "version", "medium" and
///   "records", an array of objects with "id", "name", "value", "unit", "function", all strings
///   as the dialog shows them, and "meaning", the record's meaning (`meaning::writeMeaningObject`:
///   function, storage, tariff, subunit, quantity, the scaled value, unit, modifiers) or null.
/// - Csv: one table with the header "address,manufacturer,version,medium,id,name,value,unit,
///   function," and `meaning::kMeaningCsvColumns`, one row per point, the identification repeated
///   on each (a reading without records gives the header alone); fields are quoted when they hold
///   a comma or a quote.
/// `meanings[i]` is the meaning of `points[i]` (none past its end). Table and Csv show control
/// characters (C0, DEL, C1) as U+FFFD; Json escapes them.
std::string formatReading(const MeterIdentification& identification, const PointList& points,
                          const RecordMeanings& meanings, ReportFormat format);

/// The members of the Json form ("address" to "records"), written into the open object.
void writeReadingMembers(text::JsonWriter& json, const MeterIdentification& identification,
                         const PointList& points, const RecordMeanings& meanings);

/// The Csv form's header without its line end, and its rows, each after `prefix` (fields that
/// come before the reading's, with their commas).
std::string readingCsvHeader();
std::string readingCsvRows(const MeterIdentification& identification, const PointList& points,
                           const RecordMeanings& meanings, const std::string& prefix = {});

/// A field of the Csv form: control characters (line breaks among them) as U+FFFD, quoted when
/// it holds a comma or a quote.
std::string csvField(std::string_view text);

}  // namespace app
