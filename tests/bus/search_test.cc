/*
 * Tests the search by secondary address and the scan of primary addresses without a serial line.
 * Both take a probe function that asks the bus one question, and a progress handler that hears the
 * outcome and can stop the run. Most cases probe a SimBus through its exchange; two script the
 * answers themselves to produce replies a simulated meter would not give. The tests compare what
 * was returned with what the handler heard, so a result that is listed but not reported fails too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bus/primary_scan.h"
#include "bus/probes.h"
#include "bus/secondary_search.h"
#include "tests/bus/sim_bus.h"

namespace bus {
namespace {

using bus_test::SimBus;

// Collects one search from three sides, so a test can compare the result, the handler's reports
// and the probes made.
struct Searched {
    SearchResult result;
    std::vector<std::string> found;     // sorted
    std::vector<std::string> reported;  // as the progress handler heard them, in order
    // Asking the same mask again costs a whole exchange on a real line, so the search is expected
    // not to do it.
    bool probedTwice = false;
};

// Keeps the order of discovery, which lets the list be compared directly with the reports.
std::vector<std::string> inOrder(const std::vector<FoundMeter>& meters) {
    std::vector<std::string> texts;
    for (const FoundMeter& meter : meters) texts.push_back(formatSecondaryAddress(meter.secondary));
    return texts;
}

Searched search(SimBus& simBus, SearchOptions options = {}) {
    RequestExchange exchange = simBus.exchange();
    std::set<SecondaryAddress> probed;
    Searched searched;
    searched.result = searchSecondary(
        [&](const SecondaryAddress& mask) {
            // The insert stands first so that it runs for each mask, even after a repeat was seen;
            // the second operand keeps the flag set once it is raised.
            searched.probedTwice = !probed.insert(mask).second || searched.probedTwice;
            return probeSelection(exchange, mask);
        },
        options,
        [&](const SearchProgress& progress) {
            if (progress.meter) {
                searched.reported.push_back(formatSecondaryAddress(progress.meter->secondary));
                // The count already includes the meter being reported, so it equals the list's
                // size after the push.
                EXPECT_EQ(progress.found, static_cast<int>(searched.reported.size()));
            }
            return true;
        });
    searched.found = inOrder(searched.result.meters);
    // Only found is sorted, for comparison with a known set of addresses. result.meters and
    // reported stay in the order of discovery.
    std::sort(searched.found.begin(), searched.found.end());
    return searched;
}

std::vector<std::string> heatMeters(const std::vector<std::string>& numbers) {
    std::vector<std::string> descriptions;
    // The remainder keeps the primary address between 0 and 250: a meter at index 251 would get 0
    // again. Shared primary addresses do no harm here, since meters are selected by their
    // secondary address.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        descriptions.push_back("heat:" + numbers[i] + ":" + std::to_string(i % 251));
    return descriptions;
}

TEST(SecondarySearch, FindsEveryMeterOfTheBus) {
    // The cases go from a single reply to 250 meters. Where three meters share the number
    // 12345678, the digits cannot separate them and the search has to go on to the remaining
    // address parts.
    struct Case {
        const char* what;
        std::vector<std::string> descriptions;
        bool hexDigits;
    } cases[] = {
        {"one meter", {"heat"}, false},
        {"two numbers differing in the last digit", {"heat:12345678", "water:12345679"}, false},
        {"ten meters", heatMeters(bus_test::randomNumbers(10, 7)), false},
        {"250 meters", heatMeters(bus_test::randomNumbers(250, 11)), false},
        {"the same number from two makers",
         {"heat:12345678::KAM", "heat:12345678::ELS", "water:12345678"},
         false},
        {"a number with hexadecimal digits", {"heat:12AB5678", "heat:12345678"}, true},
        {"a meter with a fixed data structure and one with an error",
         {"fixed:11111111", "error:22222222", "electricity"},
         false},
        {"a meter of three telegrams", {"multi", "fcb-ignored"}, false},
    };
    for (const Case& c : cases) {
        SimBus simBus(c.descriptions);
        SearchOptions options;
        options.hexDigits = c.hexDigits;
        Searched searched = search(simBus, options);
        // found is sorted, so the bus has to list its addresses in sorted order as well.
        EXPECT_EQ(searched.found, simBus.secondaryAddresses()) << c.what;
        EXPECT_EQ(searched.reported, inOrder(searched.result.meters))
            << c.what << ": progress hears each meter once, as it is found";
        EXPECT_FALSE(searched.probedTwice) << c.what;
        // The streamed text is evaluated only when the check fails, so unresolved[0] is not
        // touched while the list is empty.
        EXPECT_TRUE(searched.result.unresolved.empty())
            << c.what << ": " << formatSecondaryAddress(searched.result.unresolved[0]);
        EXPECT_FALSE(searched.result.gaveUp) << c.what;
    }
}

TEST(SecondarySearch, ReportsPrimaryAddressesAndErrors) {
    SimBus simBus({"heat:00000001:7", "error:00000002:9"});
    SearchResult result = search(simBus).result;
    ASSERT_EQ(result.meters.size(), 2u);
    EXPECT_EQ(formatSecondaryAddress(result.meters[0].secondary), "000000012D2C0804");
    EXPECT_EQ(result.meters[0].primary, 7);
    EXPECT_EQ(result.meters[0].errorCode, -1);
    // The meter that reports an error is listed by its number, with wildcards for the rest, and
    // its primary address and error code are still filled in.
    EXPECT_EQ(formatSecondaryAddress(result.meters[1].secondary), "00000002FFFFFFFF");
    EXPECT_EQ(result.meters[1].primary, 9);
    EXPECT_EQ(result.meters[1].errorCode, 8);
}

// Both meters answer to 12FFFFFF and collide. With decimal digits only, 3 is the sole third digit
// that gets an answer; A is not tried, so the mask at which the collision was left over is
// reported.
TEST(SecondarySearch, HexDigitsNeedTheOption) {
    SimBus simBus({"heat:12AB5678", "heat:12345678"});
    Searched searched = search(simBus);
    EXPECT_EQ(searched.found, std::vector<std::string>{"123456782D2C0804"});
    ASSERT_EQ(searched.result.unresolved.size(), 1u) << "the meters left are reported";
    EXPECT_EQ(formatSecondaryAddress(searched.result.unresolved[0]), "12FFFFFFFFFFFFFF");
}

TEST(SecondarySearch, StartsFromTheMaskAndKeepsItsFixedParts) {
    SimBus simBus({"heat:12345678", "heat:12345679", "heat:22345678"});
    SearchOptions options;
    ASSERT_TRUE(parseSecondaryAddress("1FFFFFFFFFFFFFFF", options.mask));
    Searched searched = search(simBus, options);
    EXPECT_EQ(searched.found, (std::vector<std::string>{"123456782D2C0804", "123456792D2C0804"}));
    for (const Bytes& request : simBus.requests()) {
        // A selection frame has 17 bytes, the length 0x0B plus six. The number lies low byte first
        // in bytes 7 to 10, so the upper half of byte 10 is its first digit.
        if (request.size() == 17) {
            EXPECT_EQ(request[10] >> 4, 1) << "the first digit stays 1";
        }
    }
}

// Answers scripted by mask: what a bus gives that no simulated meter would.
TEST(SecondarySearch, APhantomReplyIsNeverListed) {
    SecondaryAddress phantom, real;
    ASSERT_TRUE(parseSecondaryAddress("000000002D2C0804", phantom));
    ASSERT_TRUE(parseSecondaryAddress("000000012D2C0804", real));
    int probes = 0;
    SearchResult result = searchSecondary(
        [&](const SecondaryAddress& mask) {
            // Counts the probe function's own calls, to be held against the count the search
            // reports.
            ++probes;
            // The phantom's own address matches neither branch, so its confirming probe returns
            // the answer as constructed. Unconfirmed, it must be dropped and the search must go on
            // down the digits until it hears the real meter.
            ProbeAnswer answer;
            if (mask == SecondaryAddress{}) {
                // Two meters ANDed into a frame that passed its checksum.
                answer.kind = ReplyKind::Frame;
                answer.hasSecondary = true;
                answer.secondary = phantom;
            } else if (fitsMask(real, mask)) {
                answer.kind = ReplyKind::Frame;
                answer.hasSecondary = true;
                answer.secondary = real;
                answer.primary = 3;
            }
            return answer;
        },
        {});
    ASSERT_EQ(result.meters.size(), 1u);
    EXPECT_EQ(result.meters[0].secondary, real);
    EXPECT_EQ(result.probes, probes);
}

TEST(SecondarySearch, AlwaysCollidingAnswersEnd) {
    SearchOptions options;
    // With a collision for each answer no branch ever resolves, so the search needs a bound. The
    // small limit keeps it short: the probes must stay below 11 * 3 * 256 = 8448.
    options.maxMeters = 3;
    SearchResult result = searchSecondary(
        [](const SecondaryAddress&) {
            ProbeAnswer answer;
            answer.kind = ReplyKind::Collision;
            return answer;
        },
        options);
    EXPECT_TRUE(result.gaveUp);
    EXPECT_LT(result.probes, 11 * 3 * 256);
}

TEST(SecondarySearch, TheProgressHandlerStopsIt) {
    SimBus simBus(heatMeters(bus_test::randomNumbers(20, 3)));
    RequestExchange exchange = simBus.exchange();
    int calls = 0;
    SearchResult result = searchSecondary(
        [&](const SecondaryAddress& mask) { return probeSelection(exchange, mask); }, {},
        [&](const SearchProgress& progress) {
            // A find brings an extra call for a probe that was already counted. Calls without a
            // meter therefore number the probes one by one.
            if (!progress.meter) {
                EXPECT_EQ(progress.probes, ++calls);
            }
            // Turns false with the fifth meter, which is the call that reports it, so no further
            // probe may follow.
            return progress.found < 5;
        });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.meters.size(), 5u) << "the meter call that said stop was the last";
    EXPECT_EQ(result.probes, calls);
}

TEST(PrimaryScan, Table) {
    // A silent address gets no entry, so the empty bus expects an empty list. A collision is an
    // entry without a secondary address.
    struct Expected {
        int primary;
        bool collision;
        const char* secondary;  // empty: none
    };
    // Two descriptions without a primary address both answer at 0 and give one collision entry
    // there. In "error-short::17" the number is left out but 17 still sets the address.
    struct Case {
        const char* what;
        std::vector<std::string> descriptions;
        std::vector<Expected> entries;
    } cases[] = {
        {"an empty bus", {}, {}},
        {"one meter", {"heat:12345678:5"}, {{5, false, "123456782D2C0804"}}},
        {"two meters at the factory address and one elsewhere",
         {"heat:11111111", "water:22222222", "electricity:33333333:250"},
         {{0, true, ""}, {250, false, "33333333A8150002"}}},
        {"a meter that reports an error", {"error-short::17"}, {{17, false, ""}}},
    };
    for (const Case& c : cases) {
        SimBus simBus(c.descriptions);
        RequestExchange exchange = simBus.exchange();
        int calls = 0;
        std::vector<int> reported;
        PrimaryScanResult result =
            scanPrimary([&](int address) { return probePrimary(exchange, address); },
                        [&](const PrimaryProgress& progress) {
                            // The handler is called for silent addresses too, in order from 0, so
                            // the address always equals the number of earlier calls.
                            EXPECT_EQ(progress.primary, calls++);
                            if (progress.entry) reported.push_back(progress.entry->primary);
                            EXPECT_EQ(progress.found, static_cast<int>(reported.size()));
                            return true;
                        });
        // 0 to 250 makes 251 addresses, each probed once whatever the replies were.
        EXPECT_EQ(result.probes, 251) << c.what;
        EXPECT_EQ(calls, 251) << c.what;
        std::vector<int> listed;
        for (const PrimaryEntry& entry : result.entries) listed.push_back(entry.primary);
        EXPECT_EQ(reported, listed) << c.what << ": each entry heard as its address answered";
        // An assert, because the loop below uses one index for both lists.
        ASSERT_EQ(result.entries.size(), c.entries.size()) << c.what;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const PrimaryEntry& entry = result.entries[i];
            EXPECT_EQ(entry.primary, c.entries[i].primary) << c.what;
            EXPECT_EQ(entry.collision, c.entries[i].collision) << c.what;
            // An entry without a secondary address is mapped to the empty text that the table uses
            // for none, so its unset field is not formatted.
            std::string secondary =
                entry.hasSecondary ? formatSecondaryAddress(entry.secondary) : "";
            EXPECT_EQ(secondary, c.entries[i].secondary) << c.what;
        }
    }
}

}  // namespace
}  // namespace bus
