#pragma once

#include <string>
#include <vector>

#include "app/core/data_point.h"
#include "app/reading/reading.h"

namespace app {

/// The meter's identification as the four read-only fields show it.
struct MeterIdentification {
    std::u16string address;
    std::u16string manufacturer;
    std::u16string version;
    std::u16string medium;
};

/// Reads the XML document of a decoded reply. Each identification field is overwritten only when
/// the document's "SlaveInformation" carries its element ("Id", "Manufacturer", "Version",
/// "Medium"), so fields a document lacks keep their previous values. One point per "DataRecord"
/// is appended to `points`; the caller clears the list first when it wants only this document.
/// A text without a top-level "MBusData" element (or one that does not parse) changes nothing;
/// nothing here reports an error.
void readMeterDocument(const std::u16string& xmlText, MeterIdentification& identification,
                       PointList& points);

/// Reads the documents (UTF-8) of a readout of several telegrams, in the order they came, as
/// `readMeterDocument` reads each, and appends their points numbered on across them (an id is
/// the point's place in `points`: the second telegram's first record follows the first
/// telegram's last). The "More records follow"
/// record of every telegram but the last is dropped: the records did follow, so it is no point
/// of its own. One that carries data keeps it as a "Manufacturer specific" record. The last
/// telegram's stays: more records would follow that were not read.
void readTelegramDocuments(const std::vector<std::string>& documents,
                           MeterIdentification& identification, PointList& points);

/// The records of the documents, in order: one per "DataRecord" element, read with the same
/// rules as the result list. Record numbers go on from one document to the next (a second
/// telegram's first record follows the first telegram's last), so they stay unique.
std::vector<RecordValue> recordsFromDocuments(const std::vector<std::string>& xmlDocuments);

}  // namespace app
