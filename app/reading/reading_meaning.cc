#include "app/reading/reading_meaning.h"

#include "mbus/decode_reply.h"
#include "mbus/telegram.h"
#include "meaning/reply_meaning.h"

namespace app {

RecordMeanings recordMeanings(const Reading& reading) {
    return telegramMeanings(reading.telegrams, reading.records.size());
}

RecordMeanings telegramMeanings(const std::vector<std::vector<unsigned char>>& telegrams,
                                std::size_t recordCount) {
    RecordMeanings meanings(recordCount);
    // Record numbers go on from one telegram to the next, as the documents' records do; the
    // decoder tells how many records each document holds without the document being read.
    std::size_t first = 0;
    for (const std::vector<unsigned char>& frame : telegrams) {
        if (first >= recordCount) break;
        const std::size_t count = mbus::documentRecordCount(frame.data(), frame.size());
        mbus::Telegram telegram{};
        mbus::parseTelegram(&telegram, frame.data(), frame.size());
        meaning::Reply reply = meaning::describeReply(telegram);
        for (meaning::RecordMeaning& record : reply.records) {
            if (!record.id || *record.id >= count) continue;
            const std::size_t index = first + *record.id;
            if (index < recordCount) meanings[index] = std::move(record);
        }
        first += count;
    }
    return meanings;
}

}  // namespace app
