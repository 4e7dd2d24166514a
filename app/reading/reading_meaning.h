#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/reading/reading.h"
#include "meaning/record_meaning.h"

namespace app {

/// The meanings of a reading's records by record number; none where a meaning cannot be told.
using RecordMeanings = std::vector<std::optional<meaning::RecordMeaning>>;

/// What each record of `reading` means, by its record number: element i belongs to
/// `reading.records[i]`. Read from the reading's telegrams, whose records are numbered on as
/// `recordsFromDocuments` numbers the records of their documents; none where a record's meaning
/// cannot be told (a telegram the meaning layer cannot read, a record that the document reads
/// otherwise, a reading kept without its telegrams).
RecordMeanings recordMeanings(const Reading& reading);

/// Whether the records of a readout keep the "more records follow" marker of every telegram.
enum class FollowMarkers {
    Kept,  ///< as the documents hold them (history, payloads)
    /// Dropped between telegrams when they carry no data, as the command line's points are
    /// (`app::readTelegramDocuments`); the last telegram's stays.
    DroppedBetweenTelegrams,
};

/// The same for `recordCount` records numbered on across `telegrams`, in the order they came.
RecordMeanings telegramMeanings(const std::vector<std::vector<unsigned char>>& telegrams,
                                std::size_t recordCount,
                                FollowMarkers markers = FollowMarkers::Kept);

}  // namespace app
