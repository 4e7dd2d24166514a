/*
 * Runs the bus master and the frame exchange beneath it against simulated meters on a
 * pseudo-terminal, from one request with its repetitions up to a search of the whole bus. Each
 * test builds its own PtyBus from meter descriptions, so no meter state passes from one test to
 * the next. Meters are read by primary or secondary address, telegram after telegram, and some
 * results are compared with the simulator's samples or its counts of frames and requests. The
 * tests of stopping steer a search through the progress callback and a stop token.
 */
#include <gtest/gtest.h>

#include "bus/bus_master.h"
#include "sim/samples.h"
#include "tests/bus/sim_bus.h"

namespace bus {
namespace {

using bus_test::kFast;
using bus_test::PtyBus;

// Parses a secondary address for a test; text that does not parse is recorded as a failure, but
// the test goes on with whatever the result holds.
SecondaryAddress address(const char* text) {
    SecondaryAddress parsed;
    EXPECT_TRUE(parseSecondaryAddress(text, parsed)) << text;
    return parsed;
}

TEST(BusExchange, RepeatsAnUnansweredRequestAndStopsAtTheFramesEnd) {
    PtyBus bus({"heat:12345678:5"});
    line::ByteLine& line = bus.line();
    BusTiming timing;
    timing.baudRate = 38400;
    int before = bus.meter().framesReceived();
    // Nobody has address 9, so the request goes out once and is repeated twice: three frames.
    BusExchange silent = exchangeFrame(line, sndNke(9), ReplyContext::Single, timing, 2);
    EXPECT_EQ(silent.status, line::ExchangeStatus::Timeout);
    EXPECT_EQ(silent.reply.kind, ReplyKind::Silence);
    EXPECT_EQ(bus.meter().framesReceived() - before, 3) << "the request and two repetitions";

    BusExchange ack = exchangeFrame(line, sndNke(5), ReplyContext::Single, timing, 2);
    EXPECT_EQ(ack.status, line::ExchangeStatus::Complete);
    EXPECT_EQ(ack.reply.kind, ReplyKind::Ack);
    BusExchange data = exchangeFrame(line, reqUd2(5, true), ReplyContext::Single, timing, 2);
    EXPECT_EQ(data.status, line::ExchangeStatus::Complete) << "whole by its own length";
    EXPECT_EQ(data.reply.kind, ReplyKind::Frame);
    // The values fit 330 bit times plus 50 ms, rounded up: at 2400 baud 137.5 + 50 gives 188. The
    // second argument comes on top: at 9600 baud 34.4 + 50 + 100 gives 185.
    EXPECT_EQ(replyWindowMs(2400), 188);
    EXPECT_EQ(replyWindowMs(9600, 100), 185);
}

TEST(BusMaster, ReadsByPrimaryAndSecondaryAddress) {
    PtyBus bus({"heat:12345678:5", "water:12345679:6", "error-short:31415926:7"});
    // A wildcard will do as long as one meter matches it. 1234567F fits both 12345678 and
    // 12345679, so that target gives a collision.
    struct Case {
        const char* what;
        MeterTarget target;
        mbus::ReadOutcome status;
        // -1 where no single meter answered.
        int primary;
    } cases[] = {
        {"primary 5", MeterTarget::primary(5), mbus::ReadOutcome::Ok, 5},
        {"primary 6", MeterTarget::primary(6), mbus::ReadOutcome::Ok, 6},
        {"nobody at 8", MeterTarget::primary(8), mbus::ReadOutcome::NoAnswer, -1},
        {"the meter's error", MeterTarget::primary(7), mbus::ReadOutcome::MeterError, 7},
        {"a whole address", MeterTarget::secondary(address("123456782D2C0804")),
         mbus::ReadOutcome::Ok, 5},
        {"the number alone", MeterTarget::secondary(address("12345679FFFFFFFF")),
         mbus::ReadOutcome::Ok, 6},
        {"a wildcard naming two", MeterTarget::secondary(address("1234567FFFFFFFFF")),
         mbus::ReadOutcome::Collision, -1},
        {"a number nobody has", MeterTarget::secondary(address("11111111FFFFFFFF")),
         mbus::ReadOutcome::NoAnswer, -1},
    };
    for (const Case& c : cases) {
        MeterReadout readout = bus.master().readMeter(c.target);
        // Compared as texts, so that a failure prints the outcome in words.
        EXPECT_STREQ(mbus::outcomeText(readout.status), mbus::outcomeText(c.status))
            << c.what << ": " << readout.message;
        EXPECT_EQ(readout.primaryAddress, c.primary) << c.what;
        if (c.status == mbus::ReadOutcome::Ok) {
            ASSERT_EQ(readout.telegrams.size(), 1u) << c.what;
            ASSERT_EQ(readout.xmlDocuments.size(), 1u) << c.what;
            EXPECT_NE(readout.xmlDocuments[0].find("<MBusData>"), std::string::npos);
        }
    }
    MeterReadout error = bus.master().readMeter(MeterTarget::primary(7));
    EXPECT_EQ(error.errorCode, 8);
    EXPECT_EQ(error.xmlDocuments.size(), 1u) << "the error's document is kept";
}

TEST(BusMaster, ReadsEveryTelegramOfAMeter) {
    const sim::Sample* multi = sim::findSample("multi");
    // A limit of 2 cuts the three telegrams of the sample short. A meter that ignores the FCB
    // sends the same telegram again for the toggled request; the repetition is flagged and not
    // kept, so one telegram remains.
    struct Case {
        const char* what;
        const char* description;
        int maxTelegrams;
        std::size_t telegrams;
        bool cut;
        bool repeated;
    } cases[] = {
        {"three telegrams", "multi", 16, 3, false, false},
        {"cut by the limit", "multi", 2, 2, true, false},
        {"a meter that ignores the FCB", "fcb-ignored", 16, 1, false, true},
    };
    for (const Case& c : cases) {
        BusSettings settings;
        settings.maxTelegrams = c.maxTelegrams;
        PtyBus bus({c.description}, settings);
        MeterReadout readout = bus.master().readMeter(MeterTarget::primary(0));
        EXPECT_EQ(readout.status, mbus::ReadOutcome::Ok) << c.what << ": " << readout.message;
        ASSERT_EQ(readout.telegrams.size(), c.telegrams) << c.what;
        EXPECT_EQ(readout.xmlDocuments.size(), c.telegrams) << c.what;
        EXPECT_EQ(readout.cutByLimit, c.cut) << c.what;
        EXPECT_EQ(readout.repeatedTelegram, c.repeated) << c.what;
        // There is a message exactly when the readout was cut or a telegram came twice, although
        // the status is Ok in both cases.
        EXPECT_EQ(readout.message.empty(), !c.cut && !c.repeated) << c.what;
        // The telegrams in the order the meter holds them (stamped with primary 0).
        for (std::size_t i = 1; i < readout.telegrams.size(); ++i) {
            // The sample holds its first telegram apart from moreTelegrams, so telegram 1 is
            // compared with entry 0.
            const auto& expected = multi->moreTelegrams[i - 1];
            EXPECT_EQ(readout.telegrams[i].size(), expected.size()) << c.what;
            // Leaves out the six bytes up to the address and the last two, checksum and stop: the
            // stamped address changes both the address byte and the checksum.
            EXPECT_TRUE(std::equal(expected.begin() + 6, expected.end() - 2,
                                   readout.telegrams[i].begin() + 6))
                << c.what << " telegram " << i;
        }
    }
}

// After the dialog's exchange (a selection and REQ_UD2 with the FCB clear), the master goes
// on with the FCB set, then toggled: the meter sends its second and third telegrams.
TEST(BusMaster, ReadsOnFromATelegramThatWasAskedForElsewhere) {
    const sim::Sample& multi = *sim::findSample("multi");
    // With 16 the other telegrams are fetched; with 1 the telegram already in hand fills the limit
    // and nothing more may be sent.
    for (const int limit : {16, 1}) {
        BusSettings settings;
        settings.maxTelegrams = limit;
        PtyBus bus({"multi:76543210"}, settings);
        BusTiming timing;
        timing.baudRate = 38400;
        const MeterTarget target = MeterTarget::secondary(address("76543210FFFFFFFF"));
        ASSERT_EQ(exchangeFrame(bus.line(), selectionFrame(target.secondaryAddress),
                                ReplyContext::Shared, timing, 0)
                      .reply.kind,
                  ReplyKind::Ack);
        const BusExchange first = exchangeFrame(bus.line(), reqUd2(kSelectedAddress, false),
                                                ReplyContext::Shared, timing, 0);
        ASSERT_EQ(first.reply.kind, ReplyKind::Frame);
        const int requests = bus.meter().dataRequests();
        // The false is the FCB of the request already answered, from which the master goes on.
        MeterReadout readout =
            bus.master().readFollowingTelegrams(target, first.reply.bytes, false);
        EXPECT_EQ(readout.status, mbus::ReadOutcome::Ok) << limit << ": " << readout.message;
        EXPECT_TRUE(readout.hasSecondary);
        if (limit == 1) {
            EXPECT_EQ(bus.meter().dataRequests(), requests) << "nothing more asked for";
            EXPECT_EQ(readout.telegrams.size(), 1u);
            EXPECT_TRUE(readout.cutByLimit);
            continue;
        }
        ASSERT_EQ(readout.telegrams.size(), 3u) << readout.message;
        EXPECT_EQ(readout.telegrams[0], first.reply.bytes);
        // Byte 15 is the access number: four bytes of header, then C, A and CI, then the eight of
        // the secondary address come before it.
        for (std::size_t i = 1; i < 3; ++i)
            EXPECT_EQ(readout.telegrams[i][15], multi.moreTelegrams[i - 1][15])
                << "telegram " << i << " by its access number";
    }
}

TEST(BusMaster, SearchesTheBusOverTheLine) {
    PtyBus bus({"heat:12345678:5", "heat:12345679:6", "water:22222222"});
    SearchResult result = bus.master().searchSecondary({});
    ASSERT_EQ(result.meters.size(), 3u) << bus.master().failure();
    EXPECT_EQ(formatSecondaryAddress(result.meters[0].secondary), "123456782D2C0804");
    EXPECT_EQ(result.meters[0].primary, 5);
    EXPECT_EQ(formatSecondaryAddress(result.meters[1].secondary), "123456792D2C0804");
    EXPECT_EQ(formatSecondaryAddress(result.meters[2].secondary), "2222222277041407");
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(bus.master().failure().empty());
}

TEST(BusMaster, AStopEndsTheSearchAtOnce) {
    PtyBus bus({"heat:12345678", "heat:22345678"});
    std::stop_source stop;
    int probes = 0;
    SearchResult result = bus.master().searchSecondary(
        {},
        [&](const SearchProgress&) {
            // The callback returns true throughout, so only the stop token can end this search
            // early. The stop comes at the third report, and the limit of 4 probes leaves room for
            // one more.
            if (++probes == 3) stop.request_stop();
            return true;
        },
        stop.get_token());
    EXPECT_TRUE(result.stopped);
    EXPECT_LE(result.probes, 4);
}

TEST(BusMaster, AMeterFoundAsTheStopComesIsStillHeard) {
    // The first probe hears the meter; the second, its selection alone, confirms it just as
    // the stop is asked for.
    PtyBus bus({"heat:12345678"});
    std::stop_source stop;
    std::vector<FoundMeter> heard;
    SearchResult result = bus.master().searchSecondary(
        {},
        [&](const SearchProgress& progress) {
            // Collects each meter the callback is told of, so that one entry at the end means the
            // find was reported once and not repeated.
            if (progress.meter) heard.push_back(*progress.meter);
            if (progress.probes == 2) stop.request_stop();
            return true;
        },
        stop.get_token());
    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(result.meters.size(), 1u);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].secondary, result.meters[0].secondary);
    EXPECT_EQ(heard[0].primary, result.meters[0].primary);
}

}  // namespace
}  // namespace bus
