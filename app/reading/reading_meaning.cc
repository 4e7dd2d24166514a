#include "app/reading/reading_meaning.h"

#include <algorithm>
#include <cstdint>

#include "mbus/decode_reply.h"
#include "mbus/telegram.h"
#include "meaning/reply_meaning.h"

namespace app {

RecordMeanings recordMeanings(const Reading& reading) {
    return telegramMeanings(reading.telegrams, reading.records.size());
}

namespace {

/// A "more records follow" record without data: the marker that carries nothing.
bool isEmptyFollowMarker(const meaning::RecordMeaning& record) {
    return record.layout.data == record.layout.end &&
           std::find(record.modifiers.begin(), record.modifiers.end(), "more_records_follow") !=
               record.modifiers.end();
}

}  // namespace

RecordMeanings telegramMeanings(const std::vector<std::vector<unsigned char>>& telegrams,
                                std::size_t recordCount, FollowMarkers markers) {
    RecordMeanings meanings(recordCount);
    // Record numbers go on from one telegram to the next, as the documents' records do; the
    // decoder tells how many records each document holds without the document being read.
    std::size_t first = 0;
    for (std::size_t t = 0; t < telegrams.size(); ++t) {
        if (first >= recordCount) break;
        const std::vector<unsigned char>& frame = telegrams[t];
        const std::size_t count = mbus::documentRecordCount(frame.data(), frame.size());
        mbus::Telegram telegram{};
        mbus::parseTelegram(&telegram, frame.data(), frame.size());
        meaning::Reply reply = meaning::describeReply(telegram);
        const bool dropMarkers =
            markers == FollowMarkers::DroppedBetweenTelegrams && t + 1 < telegrams.size();
        // The records a dropped marker leaves out, by the document's numbers.
        std::vector<std::uint32_t> dropped;
        if (dropMarkers) {
            for (const meaning::RecordMeaning& record : reply.records)
                if (record.id && *record.id < count && isEmptyFollowMarker(record))
                    dropped.push_back(*record.id);
        }
        for (meaning::RecordMeaning& record : reply.records) {
            if (!record.id || *record.id >= count) continue;
            if (std::find(dropped.begin(), dropped.end(), *record.id) != dropped.end()) continue;
            const auto before =
                std::count_if(dropped.begin(), dropped.end(),
                              [&record](std::uint32_t id) { return id < *record.id; });
            const std::size_t index = first + *record.id - static_cast<std::size_t>(before);
            if (index < recordCount) meanings[index] = std::move(record);
        }
        first += count - dropped.size();
    }
    return meanings;
}

}  // namespace app
