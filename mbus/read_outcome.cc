/*
 * Maps each reading outcome to its stored name and its display text through two tables indexed by
 * the enumerator's value, and finds an outcome from its name by searching the first.
 */
#include "mbus/read_outcome.h"

#include <array>

namespace mbus {
namespace {

// Entries stand in the order of ReadOutcome, as in kTexts; a new or moved enumerator needs both
// tables changed alike.
constexpr std::array<std::string_view, 8> kNames = {"ok",          "no-answer", "bad-reply",
                                                    "collision",   "ack-only",  "meter-error",
                                                    "line-failed", "stopped"};

constexpr std::array<const char*, 8> kTexts = {
    "ok",          "no answer",   "bad reply", "collision", "acknowledgement only",
    "meter error", "line failed", "stopped"};

}  // namespace

std::string_view outcomeName(ReadOutcome outcome) {
    return kNames[static_cast<std::size_t>(outcome)];
}

bool parseOutcomeName(std::string_view name, ReadOutcome& outcome) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // The match is exact, case included: "no-answer" is found at index 1 and gives NoAnswer.
        if (kNames[i] == name) {
            outcome = static_cast<ReadOutcome>(i);
            return true;
        }
    }
    return false;
}

const char* outcomeText(ReadOutcome outcome) { return kTexts[static_cast<std::size_t>(outcome)]; }

}  // namespace mbus
