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

/// The records of the documents, in order: one per "DataRecord" element, read with the same
/// rules as the result list. Record numbers go on from one document to the next (a second
/// telegram's first record follows the first telegram's last), so they stay unique.
std::vector<RecordValue> recordsFromDocuments(const std::vector<std::string>& xmlDocuments);

}  // namespace app
