#pragma once

#include "history/history_database.h"
#include "poll/reading_output.h"

namespace poll {

/// Stores each reading in the history, one transaction each.
class HistoryOutput final : public ReadingOutput {
  public:
    /// With `queueForPublishing` each reading gets its outbox entry in the same transaction,
    /// so no reading is stored without being queued for the broker, nor queued unstored.
    HistoryOutput(history::HistoryDatabase& database, bool queueForPublishing)
        : database_(database), queueForPublishing_(queueForPublishing) {}

    bool take(const ReadingSource& source, const app::Reading& reading,
              std::string& error) override;
    std::int64_t finish(std::stop_token) override { return 0; }

  private:
    history::HistoryDatabase& database_;
    bool queueForPublishing_;
};

}  // namespace poll
