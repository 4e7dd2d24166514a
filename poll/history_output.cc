/*
 * Hands a reading to the history database, whatever its source, and prefixes the database's reason
 * when storing fails.
 */
#include "poll/history_output.h"

namespace poll {

bool HistoryOutput::take(const ReadingSource&, const app::Reading& reading, std::string& error) {
    std::int64_t id = 0;
    std::string why;
    if (database_.storeReading(reading, queueForPublishing_, id, why)) return true;
    error = "not stored in the history: " + why;
    return false;
}

}  // namespace poll
