/*
 * Checks that outcomes and their stored names convert both ways: table rows go through outcomeName
 * and back through parseOutcomeName, then near misses such as a wrong case or a trailing space are
 * refused.
 */
#include "mbus/read_outcome.h"

#include <gtest/gtest.h>

namespace {

using mbus::ReadOutcome;

TEST(ReadOutcomeTest, StoredNamesReadBackAndNothingElseDoes) {
    const struct {
        ReadOutcome outcome;
        const char* name;
    } cases[] = {
        {ReadOutcome::Ok, "ok"},
        {ReadOutcome::NoAnswer, "no-answer"},
        {ReadOutcome::BadReply, "bad-reply"},
        {ReadOutcome::Collision, "collision"},
        {ReadOutcome::AckOnly, "ack-only"},
        {ReadOutcome::MeterError, "meter-error"},
        {ReadOutcome::LineFailed, "line-failed"},
        {ReadOutcome::Stopped, "stopped"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mbus::outcomeName(c.outcome), c.name);
        ReadOutcome parsed = ReadOutcome::Ok;
        ASSERT_TRUE(mbus::parseOutcomeName(c.name, parsed)) << c.name;
        EXPECT_EQ(parsed, c.outcome) << c.name;
    }
    // Collision is not the enum value a careless parser would write by default, so finding it
    // intact after the loop shows that a refused name leaves the output alone.
    ReadOutcome unchanged = ReadOutcome::Collision;
    for (const char* other : {"OK", "no answer", "", "ok "})
        EXPECT_FALSE(mbus::parseOutcomeName(other, unchanged)) << other;
    EXPECT_EQ(unchanged, ReadOutcome::Collision);
}

}  // namespace
