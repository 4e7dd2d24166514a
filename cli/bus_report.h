#pragma once

#include <string>
#include <vector>

#include "app/core/reading_report.h"
#include "bus/primary_scan.h"
#include "bus/secondary_search.h"

namespace cli {

/// The meters of a secondary search: a table with the columns Secondary, ID, Manufacturer,
/// Version, Medium, Primary (padded to their widest text); a JSON array of objects on one line
/// {"secondary":"064795872D2C0804","id":"06479587","manufacturer":"KAM","version":8,
/// "medium":"Heat: Outlet","primary":5} (null for what is not known); or CSV with the
/// header "secondary,id,manufacturer,version,medium,primary". Every line ends in "\n".
std::string formatFoundMeters(const std::vector<bus::FoundMeter>& meters, app::ReportFormat format);

/// The addresses of a primary scan: Primary, Secondary, Collision; in JSON
/// {"primary":5,"secondary":"…" or null,"collision":false}.
std::string formatPrimaryEntries(const std::vector<bus::PrimaryEntry>& entries,
                                 app::ReportFormat format);

}  // namespace cli
