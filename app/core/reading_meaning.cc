/*
 * Decodes each telegram again and places its record meanings at the matching index of the
 * reading's record list, going by the record count of the XML document paired with it.
 */
#include "app/core/reading_meaning.h"

#include <algorithm>

#include "mbus/telegram.h"
#include "meaning/reply_meaning.h"

namespace app {

std::vector<std::optional<meaning::RecordMeaning>> recordMeanings(const Reading& reading) {
    std::vector<std::optional<meaning::RecordMeaning>> meanings(reading.records.size());
    // Record numbers go on from one telegram to the next, as the documents' records do.
    std::size_t first = 0;
    const std::size_t documents = std::min(reading.telegrams.size(), reading.xmlDocuments.size());
    for (std::size_t t = 0; t < documents; ++t) {
        const std::size_t count = recordsFromDocuments({reading.xmlDocuments[t]}).size();
        const std::vector<unsigned char>& frame = reading.telegrams[t];
        mbus::Telegram telegram{};
        mbus::parseTelegram(&telegram, frame.data(), frame.size());
        meaning::Reply reply = meaning::describeReply(telegram);
        for (meaning::RecordMeaning& record : reply.records) {
            // An id counts within its own telegram. If the first document holds 5 records, id 2 of
            // the second telegram lands at index 7; an id past the document's count would spill
            // into the next telegram's records.
            if (!record.id || *record.id >= count) continue;
            const std::size_t index = first + *record.id;
            if (index < meanings.size()) meanings[index] = std::move(record);
        }
        // Advances by the document's count, even when fewer records had a meaning, to keep later
        // telegrams aligned.
        first += count;
    }
    return meanings;
}

}  // namespace app
