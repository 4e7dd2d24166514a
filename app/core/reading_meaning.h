#pragma once

#include <optional>
#include <vector>

#include "app/core/reading.h"
#include "meaning/record_meaning.h"

namespace app {

/// What each record of `reading` means, by its record number: element i belongs to
/// `reading.records[i]`. Read from the reading's telegrams, each matched with its XML document;
/// none where a record's meaning cannot be told (a telegram without its document, a record that
/// the document reads otherwise).
std::vector<std::optional<meaning::RecordMeaning>> recordMeanings(const Reading& reading);

}  // namespace app
