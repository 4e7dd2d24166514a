// The writes of a commissioning tool, as the simulated meters take them: what they read, what
// they acknowledge, and what shows afterwards in their replies, their rate and the listing.
#include "sim/meter_writes.h"

#include <gtest/gtest.h>

#include <chrono>

#include "line/exchange.h"
#include "line/serial_line.h"
#include "mbus/meter_time.h"
#include "sim/meter_bus.h"
#include "sim/pty_meter.h"
#include "sim/samples.h"
#include "sim/telegram_stamp.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;
using Clock = MeterProtocol::Clock;

constexpr unsigned char kAck = 0xE5;

Bytes shortFrame(unsigned char control, unsigned char address) {
    return {0x10, control, address, static_cast<unsigned char>(control + address), 0x16};
}
// A write to a meter: control 0x73, the CI that says what kind of write it is, and its data.
Bytes sndUd(unsigned char address, unsigned char ci, const Bytes& data) {
    return longFrame(0x73, address, ci, data);
}
// Selects by secondary address, sent to 0xFD. The eight bytes are four of identification, two of
// manufacturer, version and medium; 0xFF matches anything.
Bytes selection(const Bytes& address) { return longFrame(0x53, 0xFD, 0x52, address); }

// The second and third parameters are there for the tests that need a faulty meter or one that
// undoes a change of rate.
MeterBus busOf(const std::vector<std::string>& descriptions, FaultMode fault = FaultMode::None,
               int baudConfirmMs = 0) {
    MeterConfig config;
    config.fault = fault;
    config.baudConfirmMs = baudConfirmMs;
    std::string error;
    EXPECT_TRUE(parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
    MeterBus bus;
    EXPECT_TRUE(buildMeterBus(config, bus, error)) << error;
    return bus;
}

/// What the wire carries back to `request` on a line at `rate` (0: every meter hears it).
Bytes wire(MeterBus& bus, const Bytes& request, int rate = 0, Clock::time_point at = Clock::now()) {
    // The time is passed in, so a test can let seconds go by on the bus without sleeping.
    Bytes out;
    for (const Transmission& t : bus.receive(request.data(), request.size(), rate, at))
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    return out;
}

TEST(ReadMeterWrite, TakesWhatAMeterTakesAndSaysWhyNot) {
    // Numbers go low byte first, so 78 56 34 12 is 12345678. In the clock 1E 0E 56 3C, minute and
    // hour are 30 and 14; the low five bits of 56 give day 22 and the low four of 3C month 12. The
    // year is spread over the upper bits: 2 from 56 and 3 * 8 from 3C make 26. By the same rule 5E
    // 32 is the 30th of February, and 9E is minute 30 with the top bit set, which marks the time
    // invalid.
    struct Case {
        const char* what;
        unsigned char ci;
        Bytes data;
        const char* done;  // the write described, or why it is refused
        bool taken;
    } cases[] = {
        {"an address", 0x51, {0x01, 0x7A, 0x07}, "primary address 7", true},
        {"the highest address", 0x51, {0x01, 0x7A, 0xFA}, "primary address 250", true},
        {"an address and an identification",
         0x51,
         {0x01, 0x7A, 0x07, 0x0C, 0x79, 0x78, 0x56, 0x34, 0x12},
         "primary address 7, identification 12345678",
         true},
        {"a clock", 0x51, {0x04, 0x6D, 0x1E, 0x0E, 0x56, 0x3C}, "clock 2026-12-22T14:30", true},
        {"a baud rate", 0xBD, {}, "baud rate 9600", true},
        {"a reset", 0x50, {}, "application reset", true},
        {"a reset with a subcode", 0x50, {0x01}, "application reset (subcode 01)", true},
        {"address 251", 0x51, {0x01, 0x7A, 0xFB}, "primary address 251 is above 250", false},
        {"letters in the identification",
         0x51,
         {0x0C, 0x79, 0x78, 0x56, 0x3A, 0x12},
         "the identification is not eight decimal digits",
         false},
        {"a 30th of February",
         0x51,
         {0x04, 0x6D, 0x00, 0x00, 0x5E, 0x32},
         "the clock is no date and time",
         false},
        {"an invalid time", 0x51, {0x04, 0x6D, 0x9E, 0x0E, 0x56, 0x3C}, "the clock is no", false},
        {"a record cut short", 0x51, {0x0C, 0x79, 0x78, 0x56}, "a record cut short", false},
        {"an unknown record",
         0x51,
         {0x04, 0x13, 0x00, 0x00, 0x00, 0x00},
         "no record DIF 04 VIF 13",
         false},
        {"an address twice",
         0x51,
         {0x01, 0x7A, 0x07, 0x01, 0x7A, 0x08},
         "the primary address given twice",
         false},
        {"no records", 0x51, {}, "a data send without records", false},
        {"data after a baud rate", 0xBD, {0x00}, "data after a baud rate", false},
        {"two subcodes", 0x50, {0x01, 0x02}, "a reset with more than a subcode", false},
        {"an unknown CI", 0x5A, {}, "no write with CI 5A", false},
    };
    for (const Case& c : cases) {
        MeterWrite write;
        std::string why;
        // A fatal check, since the text compared below comes from a different variable if the
        // answer is not the expected one.
        ASSERT_EQ(readMeterWrite(c.ci, c.data.data(), c.data.size(), write, why), c.taken)
            << c.what << ": " << why;
        const std::string text = c.taken ? describeMeterWrite(write) : why;
        // Position 0 means that the text begins with the expected words, so a row may give just
        // the start of a longer message.
        EXPECT_EQ(text.rfind(c.done, 0), 0u) << c.what << ": " << text;
    }
}

TEST(MeterWrites, AddressIdentificationAndClockShowInLaterRepliesAndTheListing) {
    MeterBus bus = busOf({"heat:12345678:5", "water:22222222:7"});
    // The acknowledgement still comes from the meter addressed as 5; the new address counts from
    // the next frame on.
    EXPECT_EQ(wire(bus, sndUd(5, 0x51, {0x01, 0x7A, 0x09})), Bytes{kAck});
    EXPECT_TRUE(wire(bus, shortFrame(0x40, 5)).empty()) << "nobody is at 5 any more";
    Bytes reply = wire(bus, shortFrame(0x7B, 9));
    ASSERT_GT(reply.size(), 15u);
    EXPECT_EQ(reply[5], 9) << "the A field";
    // Bytes 7 to 10 hold the identification, low byte first. It must come through a change of the
    // primary address unaltered.
    EXPECT_EQ(Bytes(reply.begin() + 7, reply.begin() + 11), (Bytes{0x78, 0x56, 0x34, 0x12}));

    // By its secondary address: a new identification, under which it is selected from now on.
    EXPECT_EQ(wire(bus, selection({0x22, 0x22, 0x22, 0x22, 0xFF, 0xFF, 0xFF, 0xFF})), Bytes{kAck});
    // 0xFD reaches whichever meter is selected, so this write depends on the selection just before
    // it.
    EXPECT_EQ(wire(bus, sndUd(0xFD, 0x51, {0x0C, 0x79, 0x44, 0x33, 0x22, 0x11})), Bytes{kAck});
    // The old identification matches nobody now. The selection by the new one has to follow before
    // 0xFD reaches the meter again.
    EXPECT_TRUE(wire(bus, selection({0x22, 0x22, 0x22, 0x22, 0xFF, 0xFF, 0xFF, 0xFF})).empty());
    EXPECT_EQ(wire(bus, selection({0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF, 0xFF})), Bytes{kAck});
    reply = wire(bus, shortFrame(0x7B, 0xFD));
    ASSERT_GT(reply.size(), 15u);
    EXPECT_EQ(Bytes(reply.begin() + 7, reply.begin() + 11), (Bytes{0x44, 0x33, 0x22, 0x11}));

    // The clock runs on from the time written: within a minute of it right after.
    mbus::MeterTime written{};
    ASSERT_TRUE(mbus::parseMeterTime("2031-05-06T07:08", written));
    // The record's two header bytes come first; the encoded time fills the four bytes after them.
    Bytes clock = {0x04, 0x6D, 0, 0, 0, 0};
    mbus::encodeMeterTime(written, clock.data() + 2);
    EXPECT_EQ(wire(bus, sndUd(9, 0x51, clock)), Bytes{kAck});
    mbus::MeterTime shown{};
    // The address is 9 since the first write of this test, and the reply shows the clock as the
    // meter has it now.
    ASSERT_TRUE(telegramClock(wire(bus, shortFrame(0x5B, 9)), shown));
    std::int64_t writtenMinutes = 0, shownMinutes = 0;
    ASSERT_TRUE(mbus::meterTimeMinutes(written, writtenMinutes));
    ASSERT_TRUE(mbus::meterTimeMinutes(shown, shownMinutes));
    // Times are kept in whole minutes, so the meter may have passed into the next one between the
    // write and the read.
    EXPECT_LE(shownMinutes - writtenMinutes, 1) << mbus::meterTimeText(shown);
    EXPECT_GE(shownMinutes, writtenMinutes) << mbus::meterTimeText(shown);

    const std::string listing = bus.listing();
    // The comparison stops before the last digit of the minute, which is 8 or, if a minute has
    // just passed, 9.
    EXPECT_EQ(listing.rfind("123456782D2C0804 9 2400 2031-05-06T07:0", 0), 0u) << listing;
    // The second meter shows its new identification, while its address and its clock are those it
    // began with: the writes to the other meter did not touch it.
    EXPECT_NE(listing.find("\n1122334477041407 7 2400 2026-12-22T08:15\n"), std::string::npos)
        << listing;
    const std::vector<std::string> notes = bus.takeNotes();
    // One note for each of the three writes. The selections, resets and data requests in between
    // leave none.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "123456782D2C0804: CI 51 01 7A 09: acknowledged: primary address 9");
    EXPECT_EQ(notes[1].rfind("123456782D2C0804: CI 51 04 6D ", 0), 0u) << notes[1];
    // The note names the meter by the identification it had when the frame arrived, not by the one
    // it was just given.
    EXPECT_EQ(notes[2],
              "2222222277041407: CI 51 0C 79 44 33 22 11: acknowledged: identification 11223344");
    // Taking the notes empties the list, so a caller who takes them regularly gets each one once.
    EXPECT_TRUE(bus.takeNotes().empty());
}

// A refused write gets no negative answer: on the wire it looks the same as a meter that is not
// there. The reason is found in the notes alone.
TEST(MeterWrites, AMeterDoesNotAcknowledgeWhatItCannotTake) {
    struct Case {
        const char* what;
        FaultMode fault;
        Bytes frame;
        const char* note;
    } cases[] = {
        {"address 251", FaultMode::None, sndUd(5, 0x51, {0x01, 0x7A, 0xFB}),
         "123456782D2C0804: CI 51 01 7A FB: not acknowledged: primary address 251 is above 250"},
        {"an unknown CI", FaultMode::None, sndUd(5, 0x5A, {}),
         "123456782D2C0804: CI 5A: not acknowledged: no write with CI 5A"},
        {"a read-only meter", FaultMode::ReadOnly, sndUd(5, 0x51, {0x01, 0x7A, 0x07}),
         "123456782D2C0804: CI 51 01 7A 07: not acknowledged: the meter takes no writes"},
    };
    for (const Case& c : cases) {
        // A bus for each row, so that a write wrongly taken in one cannot affect the next.
        MeterBus bus = busOf({"heat:12345678:5"}, c.fault);
        EXPECT_TRUE(wire(bus, c.frame).empty()) << c.what;
        // The meter must still answer at its old address, so the silence was a refusal and not a
        // change without an acknowledgement.
        EXPECT_EQ(wire(bus, shortFrame(0x40, 5)), Bytes{kAck}) << c.what << ": still at 5";
        const std::vector<std::string> notes = bus.takeNotes();
        ASSERT_EQ(notes.size(), 1u) << c.what;
        EXPECT_EQ(notes[0], c.note);
    }
    // A broadcast without reply is taken and never answered.
    MeterBus bus = busOf({"heat:12345678:5"});
    EXPECT_TRUE(wire(bus, sndUd(0xFF, 0x51, {0x01, 0x7A, 0x08})).empty());
    // A broadcast gives no sign of success, so the answer at the new address is the proof that the
    // write was carried out.
    EXPECT_EQ(wire(bus, shortFrame(0x40, 8)), Bytes{kAck});
}

TEST(MeterWrites, ABaudRateChangeFollowsItsAcknowledgementAndTheMeterHearsOnlyItsRate) {
    MeterBus bus = busOf({"heat:12345678:5", "water:22222222:7"});
    // The client still listens at 2400 baud when the acknowledgement comes; sent at the new rate,
    // it could not be read.
    EXPECT_EQ(wire(bus, sndUd(5, 0xBD, {}), 2400), Bytes{kAck}) << "acknowledged at the old rate";
    // The frame is right but at the old rate, so for this meter it is as if nothing had been sent.
    EXPECT_TRUE(wire(bus, shortFrame(0x40, 5), 2400).empty());
    EXPECT_EQ(wire(bus, shortFrame(0x40, 5), 9600), Bytes{kAck});
    EXPECT_TRUE(wire(bus, shortFrame(0x40, 7), 9600).empty()) << "the other meter stays at 2400";
    EXPECT_EQ(wire(bus, shortFrame(0x40, 7), 2400), Bytes{kAck});
    EXPECT_NE(bus.listing().find("123456782D2C0804 5 9600 "), std::string::npos) << bus.listing();

    // A meter that acknowledges the change and then stays where it is. The acknowledgement alone
    // proves nothing; a client has to talk to it at the new rate to find out.
    MeterBus keeping = busOf({"heat:12345678:5"}, FaultMode::KeepsRate);
    EXPECT_EQ(wire(keeping, sndUd(5, 0xBD, {}), 2400), Bytes{kAck});
    EXPECT_EQ(wire(keeping, shortFrame(0x40, 5), 2400), Bytes{kAck}) << "it kept its rate";
    // at() throws if there is no note at all, where an index would read past the end.
    EXPECT_EQ(keeping.takeNotes().at(0),
              "123456782D2C0804: CI BD: acknowledged: baud rate 9600, but it keeps 2400 baud");
}

TEST(MeterWrites, AnUnconfirmedBaudRateChangeIsUndoneInTime) {
    // Every time below is counted from this one, so the three seconds pass on the bus without the
    // test waiting for them.
    const auto start = Clock::now();
    struct Case {
        const char* what;
        bool spokenTo;         // a frame reaches it at the new rate half a second on
        int rateAfterSeconds;  // where it answers three seconds on
    } cases[] = {
        {"nobody talks at the new rate", false, 2400},
        {"a frame at the new rate confirms it", true, 9600},
    };
    for (const Case& c : cases) {
        // The meter goes back after 1000 ms unless a frame reaches it at the new rate before then.
        MeterBus bus = busOf({"heat:12345678:5"}, FaultMode::None, 1000);
        ASSERT_EQ(wire(bus, sndUd(5, 0xBD, {}), 2400, start), Bytes{kAck});
        if (c.spokenTo) {
            // Half of the 1000 ms have passed, so this frame comes in time and makes the change
            // final.
            EXPECT_EQ(wire(bus, shortFrame(0x40, 5), 9600, start + 500ms), Bytes{kAck});
        }
        // The rate where it should be silent is tried first. In the unconfirmed case this frame
        // comes at 9600 baud but two seconds too late, so the change must be undone before the
        // frame is looked at, or it would count as the confirmation.
        EXPECT_TRUE(
            wire(bus, shortFrame(0x40, 5), c.rateAfterSeconds == 2400 ? 9600 : 2400, start + 3s)
                .empty())
            << c.what;
        EXPECT_EQ(wire(bus, shortFrame(0x40, 5), c.rateAfterSeconds, start + 3s), Bytes{kAck})
            << c.what;
        const std::vector<std::string> notes = bus.takeNotes();
        // One note for the write, and a second one when the meter has gone back on its own.
        ASSERT_EQ(notes.size(), c.spokenTo ? 1u : 2u) << c.what;
        if (!c.spokenTo) {
            EXPECT_EQ(notes[1],
                      "123456782D2C0804: back at 2400 baud: nothing came to it at 9600 baud "
                      "within 1000 ms");
        }
    }
}

/// Whole with a lone 0xE5.
class AckCollector final : public line::ReplyCollector {
  public:
    // Keeps whatever comes and returns true, so the exchange is never broken off from here.
    bool append(const unsigned char* data, std::size_t count) override {
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
    // A single byte makes the reply whole, which is enough for an acknowledgement but would cut a
    // longer frame short.
    bool isComplete() override { return !bytes.empty(); }
    Bytes bytes;
};

// Goes through a real pseudo-terminal, where the rate is the one that the client has set on the
// device and not a number passed to the bus.
TEST(PtyMeter, AnswersOnlyAClientAtItsRateAndLogsWrites) {
    std::vector<std::string> log;
    MeterConfig config;
    config.baudRate = 9600;
    config.log = [&log](const std::string& line) { log.push_back(line); };
    config.listChanges = true;
    PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start(config, error)) << error;
    line::SerialLine serial(meter.devicePath());
    ASSERT_TRUE(serial.open());
    line::ExchangeOptions options;
    // The attempt at the wrong rate has to run into this time-out, so it is kept short.
    options.timing.silenceTimeoutMs = 300;
    // The wrong rate comes first. The other way round, the write would already have moved the
    // meter to address 3, and silence at address 1 would prove nothing about the rate.
    for (int rate : {2400, 9600}) {
        line::LineSettings settings;
        settings.baudRate = rate;
        ASSERT_TRUE(serial.configure(settings));
        AckCollector ack;
        const Bytes write = sndUd(1, 0x51, {0x01, 0x7A, 0x03});
        const line::ExchangeStatus status = line::exchange(serial, write, ack, options);
        EXPECT_EQ(status,
                  rate == 9600 ? line::ExchangeStatus::Complete : line::ExchangeStatus::Timeout)
            << rate;
    }
    // Stopped before the log is looked at, so no line can be added while it is read.
    meter.stop();
    // Both lines belong to the write at 9600 baud. The one at 2400 was not heard, so it left no
    // note either.
    ASSERT_EQ(log.size(), 2u) << "the note and the listing";
    EXPECT_EQ(log[0], "064795872D2C0804: CI 51 01 7A 03: acknowledged: primary address 3");
    // The listing is taken after the write and so shows the new address, 3.
    EXPECT_EQ(log[1], "064795872D2C0804 3 9600 2026-12-22T14:30");
}

}  // namespace
}  // namespace sim
