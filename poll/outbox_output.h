#pragma once

#include <chrono>

#include "history/history_database.h"
#include "poll/reading_output.h"
#include "publish/outbox_publisher.h"

namespace poll {

/// Publishing through the outbox. The history output queues each reading in the transaction
/// that stores it; this output tells the publisher there is work, and at the end of a run
/// waits for the broker to acknowledge what is queued.
class OutboxOutput final : public ReadingOutput {
  public:
    /// `database` is the engine's own connection to the history, used only by `finish`, after
    /// the rounds; the publisher has a connection of its own.
    OutboxOutput(publish::OutboxPublisher& publisher, history::HistoryDatabase& database,
                 std::chrono::milliseconds drainTimeout)
        : publisher_(publisher), database_(database), drainTimeout_(drainTimeout) {}

    bool take(const ReadingSource& source, const app::Reading& reading,
              std::string& error) override;
    /// Waits up to the drain time-out for the outbox to empty; the entries still queued.
    std::int64_t finish(std::stop_token stop) override;

  private:
    publish::OutboxPublisher& publisher_;
    history::HistoryDatabase& database_;
    std::chrono::milliseconds drainTimeout_;
};

}  // namespace poll
