#!/bin/sh
# The poll test's SIGKILL loop as a soak: KILLS kills (500 by default) at random moments of a
# poll that publishes to a local mosquitto, then a check that the history is sound and that
# every committed reading is still queued or reached the broker.
# Usage: bench/history/kill_soak.sh [KILLS] [BUILD_DIR]
set -eu
kills="${1:-500}"
build="${2:-build}"
DUVARO_KILL_ROUNDS="$kills" exec "$build/tests/poll/poll_test" \
    --gtest_filter='PollCommandTest.KilledAtRandomMomentsLosesNoCommittedReading'
