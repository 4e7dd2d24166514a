// Commissioning writes: the frames they are made of, and each write run as a checked step
// against simulated meters on a pseudo-terminal.
#include <gtest/gtest.h>

#include "bus/meter_writer.h"
#include "mbus/hex_bytes.h"
#include "mbus/meter_time.h"
#include "tests/bus/sim_bus.h"

namespace bus {
namespace {

using bus_test::kFast;

std::string hex(const Bytes& bytes) { return mbus::hexBytesText(bytes); }

SecondaryAddress address(const char* text) {
    SecondaryAddress parsed;
    EXPECT_TRUE(parseSecondaryAddress(text, parsed)) << text;
    return parsed;
}

mbus::MeterTime timeOf(const char* text) {
    mbus::MeterTime time{};
    EXPECT_TRUE(mbus::parseMeterTime(text, time)) << text;
    return time;
}

// The clock 2026-12-22T14:30 packs into four bytes: 1E is minute 30, 0E is hour 14, 56 is day 22
// with the low three bits of year 26 above it, and 3C is month 12 with the year's upper four bits
// above it.
TEST(WriteFrames, EachWriteIsItsSndUd) {
    struct Case {
        const char* what;
        MeterWrite write;
        // The length counts C, A, CI and the data, and the checksum is their sum cut to one byte:
        // for primary address 7, 73 + 05 + 51 + 01 + 7A + 07 = 14B, so 4B. An identification goes
        // as BCD with the lowest pair first: 12345678 becomes 78 56 34 12.
        const char* frame;  // the SND_UD to primary address 5 with the FCB set
        const char* description;
    } cases[] = {
        {"primary address", MeterWrite::primaryAddressOf(7), "68 06 06 68 73 05 51 01 7A 07 4B 16",
         "primary address 7"},
        {"baud rate", MeterWrite::baudRateOf(9600), "68 03 03 68 73 05 BD 35 16", "baud rate 9600"},
        {"clock", MeterWrite::clockOf(timeOf("2026-12-22T14:30")),
         "68 09 09 68 73 05 51 04 6D 1E 0E 56 3C F8 16", "clock 2026-12-22T14:30"},
        {"identification", MeterWrite::identificationOf("12345678"),
         "68 09 09 68 73 05 51 0C 79 78 56 34 12 62 16", "identification 12345678"},
        {"reset", MeterWrite::reset(), "68 03 03 68 73 05 50 C8 16", "application reset"},
        {"reset with subcode", MeterWrite::reset(1), "68 04 04 68 73 05 50 01 C9 16",
         "application reset (subcode 01)"},
        {"raw", MeterWrite::raw(0x5A, {0x01, 0x02}), "68 05 05 68 73 05 5A 01 02 D5 16",
         "CI 5A: 01 02"},
    };
    for (const Case& c : cases) {
        std::uint8_t ci = 0;
        Bytes data;
        std::string problem;
        ASSERT_TRUE(writeApplicationData(c.write, ci, data, problem)) << c.what << ": " << problem;
        EXPECT_EQ(hex(sndUd(5, true, ci, data)), c.frame) << c.what;
        EXPECT_EQ(describeWrite(c.write), c.description) << c.what;
    }
    // A selection is itself an SND_UD, to address 253 (FD) with CI 52 and the FCB clear; the bytes
    // left open go as FF.
    EXPECT_EQ(hex(sndUd(0xFD, false, 0x52, {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF})),
              hex(selectionFrame(address("12345678FFFFFFFF"))));
}

TEST(WriteFrames, ValuesAWriteCannotCarryAreRefusedBeforeAnyFrame) {
    // Taken from a leap year so that it parses; the year is changed only afterwards.
    mbus::MeterTime february = timeOf("2028-02-29T00:00");
    february.year = 27;  // 2027 has no 29th of February
    // Three of the values lie just past a limit: 251 after 250, 256 after the largest single byte,
    // and 253 data bytes, since the length byte's 255 also counts C, A and CI and so leaves 252.
    struct Case {
        const char* what;
        MeterWrite write;
        const char* problem;
    } cases[] = {
        {"address 251", MeterWrite::primaryAddressOf(251),
         "a primary address is 0 to 250, not 251"},
        {"a rate without a CI", MeterWrite::baudRateOf(56000), "a meter is switched to 300, 600"},
        {"no such day", MeterWrite::clockOf(february), "the clock needs a date and time"},
        {"letters", MeterWrite::identificationOf("1234567A"),
         "an identification is eight decimal digits, not \"1234567A\""},
        {"seven digits", MeterWrite::identificationOf("1234567"), "an identification is eight"},
        {"a subcode of two bytes", MeterWrite::reset(256), "a subcode is one byte"},
        {"too much raw data", MeterWrite::raw(0x51, Bytes(253, 0)),
         "an SND_UD holds at most 252 data bytes"},
    };
    for (const Case& c : cases) {
        std::uint8_t ci = 0;
        Bytes data;
        std::string problem;
        EXPECT_FALSE(writeApplicationData(c.write, ci, data, problem)) << c.what;
        // An rfind from position 0 that gives 0 means the problem starts with this text; what
        // follows is left open.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
        std::vector<PlannedFrame> frames;
        // The plan must refuse the same values, so that no frames are made for them.
        EXPECT_FALSE(planWrite(MeterTarget::primary(5), c.write, false, frames, problem));
    }
}

TEST(WriteFrames, ThePlanNamesEveryFrameInItsOrder) {
    std::vector<PlannedFrame> frames;
    std::string problem;
    // Not forced, so the plan has a step that looks for a meter at the new address 7 before
    // writing. The verify step asks address 7 too, for the meter no longer answers at 5 once it
    // has taken the write. Each SND_NKE resets the link, which is why the next frame to that meter
    // has the FCB set.
    ASSERT_TRUE(planWrite(MeterTarget::primary(5), MeterWrite::primaryAddressOf(7), false, frames,
                          problem));
    std::vector<std::string> lines;
    for (const PlannedFrame& frame : frames)
        lines.push_back(frame.step + ": " + describeRequest(frame.bytes) + ": " + hex(frame.bytes));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "read the meter: SND_NKE to 5: 10 40 05 45 16",
                         "read the meter: REQ_UD2 to 5 (FCB 1): 10 7B 05 80 16",
                         "check the address is free: SND_NKE to 7: 10 40 07 47 16",
                         "write: SND_NKE to 5: 10 40 05 45 16",
                         "write: SND_UD to 5 (FCB 1), CI 51: 01 7A 07: 68 06 06 68 73 05 51 01 "
                         "7A 07 4B 16",
                         "verify: SND_NKE to 7: 10 40 07 47 16",
                         "verify: REQ_UD2 to 7 (FCB 1): 10 7B 07 82 16",
                     }));
    // Forced, so the check is left out. The selection takes the place of SND_NKE, and the verify
    // step selects the new number with the other fields still open.
    ASSERT_TRUE(planWrite(MeterTarget::secondary(address("12345678FFFFFFFF")),
                          MeterWrite::identificationOf("87654321"), true, frames, problem));
    lines.clear();
    for (const PlannedFrame& frame : frames)
        lines.push_back(frame.step + ": " + describeRequest(frame.bytes));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "read the meter: selection of 12345678FFFFFFFF",
                         "read the meter: REQ_UD2 to 253 (FCB 1)",
                         "write: selection of 12345678FFFFFFFF",
                         "write: SND_UD to 253 (FCB 1), CI 51: 0C 79 21 43 65 87",
                         "verify: selection of 87654321FFFFFFFF",
                         "verify: REQ_UD2 to 253 (FCB 1)",
                     }))
        << "--force: no check";
    // Bytes that are no request frame are described by their count alone.
    EXPECT_EQ(describeRequest({0xE5}), "1 bytes");
}

/// A bus of simulated meters on which writes are run.
class WriteBus : public bus_test::PtyBus {
  public:
    explicit WriteBus(const std::vector<std::string>& descriptions,
                      sim::FaultMode fault = sim::FaultMode::None)
        : PtyBus(descriptions, {}, fault) {}
    WriteOutcome write(const MeterTarget& target, const MeterWrite& write,
                       WriteOptions options = {}) {
        return writeMeter(master(), target, write, options);
    }
};

TEST(WriteMeter, APrimaryAddressIsWrittenAndTheMeterReadThere) {
    WriteBus bus({"heat:12345678:5", "water:22222222:7"});
    const WriteOutcome byPrimary =
        bus.write(MeterTarget::primary(5), MeterWrite::primaryAddressOf(9));
    EXPECT_EQ(byPrimary.status, WriteStatus::Verified) << byPrimary.message;
    EXPECT_EQ(byPrimary.message, "123456782D2C0804 answers at primary address 9 now");
    EXPECT_EQ(byPrimary.primaryAddress, 9);
    EXPECT_EQ(formatSecondaryAddress(byPrimary.secondary), "123456782D2C0804");
    // The meter must have left its old address, not merely answer at the new one as well.
    EXPECT_EQ(bus.master().readMeter(MeterTarget::primary(5)).status, mbus::ReadOutcome::NoAnswer);

    // A wildcard that names one meter: the write selects its whole address.
    const WriteOutcome bySecondary = bus.write(MeterTarget::secondary(address("2222FFFFFFFFFFFF")),
                                               MeterWrite::primaryAddressOf(11));
    EXPECT_EQ(bySecondary.status, WriteStatus::Verified) << bySecondary.message;
    EXPECT_EQ(bus.master().readMeter(MeterTarget::primary(11)).primaryAddress, 11);
    const std::vector<std::string> log = bus.log();
    // Two writes, two log lines: the readings and checks around them leave none.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "2222222277041407: CI 51 01 7A 0B: acknowledged: primary address 11");
}

TEST(WriteMeter, RefusalsAndSilenceWriteNothing) {
    WriteBus bus({"heat:12345678:5", "water:22222222:7", "heat:12345679:8"});
    // The cases stop at the check of the new address, at the first reading, at its SND_NKE, and at
    // the selection of the new identification. In the last, 12345678 renamed to 12345679 would
    // share the whole address 123456792D2C0804 with the third meter.
    struct Case {
        const char* what;
        MeterTarget target;
        MeterWrite write;
        WriteStatus status;
        const char* message;
    } cases[] = {
        {"a taken address", MeterTarget::primary(5), MeterWrite::primaryAddressOf(7),
         WriteStatus::Refused,
         "nothing written: primary address 7 is taken: 2222222277041407 answers there (--force "
         "writes anyway)"},
        {"a wildcard naming two", MeterTarget::secondary(address("1234567FFFFFFFFF")),
         MeterWrite::primaryAddressOf(20), WriteStatus::Refused,
         "nothing written: the reading of 1234567FFFFFFFFF gives collision"},
        {"nobody there", MeterTarget::primary(30), MeterWrite::primaryAddressOf(31),
         WriteStatus::NotAcknowledged,
         "nothing written: the meter does not answer at primary address 30 (no acknowledgement "
         "of SND_NKE)"},
        {"a taken identification", MeterTarget::primary(5),
         MeterWrite::identificationOf("12345679"), WriteStatus::Refused,
         "nothing written: 123456792D2C0804 is taken: 123456792D2C0804 answers its selection "
         "(--force writes anyway)"},
    };
    for (const Case& c : cases) {
        const WriteOutcome outcome = bus.write(c.target, c.write);
        EXPECT_STREQ(writeStatusText(outcome.status), writeStatusText(c.status)) << c.what;
        EXPECT_EQ(outcome.message.rfind(c.message, 0), 0u) << c.what << ": " << outcome.message;
    }
    // The message is built only when the check fails, and then the log has a first line to show.
    EXPECT_TRUE(bus.log().empty()) << bus.log()[0];
    // Another maker's meter with the same number is no conflict: only the whole address counts.
    const WriteOutcome renamed =
        bus.write(MeterTarget::primary(7), MeterWrite::identificationOf("12345678"));
    EXPECT_EQ(renamed.status, WriteStatus::Verified) << renamed.message;
    EXPECT_EQ(renamed.message, "the meter answers as 1234567877041407 now");
}

TEST(WriteMeter, AMeterThatTakesNoWritesDoesNotAcknowledge) {
    // This meter still answers the reading that comes before the write, so the message speaks of
    // the write itself and not of a meter that does not answer.
    WriteBus bus({"heat:12345678:5"}, sim::FaultMode::ReadOnly);
    const WriteOutcome outcome =
        bus.write(MeterTarget::primary(5), MeterWrite::primaryAddressOf(6));
    EXPECT_EQ(outcome.status, WriteStatus::NotAcknowledged);
    EXPECT_EQ(outcome.message, "no acknowledgement of the write (primary address 6)");
}

TEST(WriteMeter, ABaudRateIsConfirmedAtTheNewRateOrTheLineGoesBack) {
    WriteBus bus({"heat:12345678:5"});
    const WriteOutcome taken = bus.write(MeterTarget::primary(5), MeterWrite::baudRateOf(9600));
    EXPECT_EQ(taken.status, WriteStatus::Verified) << taken.message;
    EXPECT_EQ(taken.message, "the meter answers at 9600 baud now");
    EXPECT_EQ(taken.baudRate, 9600);
    // The master keeps the new rate after a confirmed change, so later requests on this bus go out
    // at 9600.
    EXPECT_EQ(bus.master().settings().timing.baudRate, 9600);

    // This meter acknowledges the change but stays at its old rate, so no reading at 9600 can
    // succeed and the master has to return to 38400 to find it.
    WriteBus keeping({"heat:12345678:5"}, sim::FaultMode::KeepsRate);
    WriteOptions options;
    // Bounds the attempts at the new rate to one second, the time the message then names.
    options.confirmWithinMs = 1000;
    const WriteOutcome kept =
        keeping.write(MeterTarget::primary(5), MeterWrite::baudRateOf(9600), options);
    EXPECT_EQ(kept.status, WriteStatus::NotVerified);
    EXPECT_EQ(
        kept.message.rfind("acknowledged, but no reading at 9600 baud answered within 1 s", 0), 0u)
        << kept.message;
    // Only by asking again at the old rate can the message tell a meter that kept its rate from
    // one that answers nowhere.
    EXPECT_NE(kept.message.find("back at 38400 baud the meter answers: it did not take the new "
                                "rate, or went back to it"),
              std::string::npos)
        << kept.message;
    EXPECT_EQ(keeping.master().settings().timing.baudRate, kFast) << "the line went back";
}

TEST(WriteMeter, ClockIdentificationResetAndRawSend) {
    WriteBus bus({"heat:12345678:5"});
    const WriteOutcome clock =
        bus.write(MeterTarget::primary(5), MeterWrite::clockOf(timeOf("2030-06-15T10:20")));
    EXPECT_EQ(clock.status, WriteStatus::Verified) << clock.message;
    // The last digit of the minute is left open, because the clock may run on between the write
    // and the reading: 10:20 to 10:29 pass.
    EXPECT_EQ(clock.message.rfind("the meter's clock shows 2030-06-15T10:2", 0), 0u)
        << clock.message;

    // Only the identification changes; the primary address stays 5, so the writes below still
    // reach the meter by it.
    const WriteOutcome id = bus.write(MeterTarget::secondary(address("123456782D2C0804")),
                                      MeterWrite::identificationOf("87654321"));
    EXPECT_EQ(id.status, WriteStatus::Verified) << id.message;
    EXPECT_EQ(formatSecondaryAddress(id.secondary), "876543212D2C0804");

    const WriteOutcome reset = bus.write(MeterTarget::primary(5), MeterWrite::reset(1));
    EXPECT_EQ(reset.status, WriteStatus::Verified) << reset.message;

    // FB is 251, past the highest primary address. As raw data it is sent without that check, so
    // here the meter turns it down by silence, where primaryAddressOf(251) is refused before any
    // frame.
    const WriteOutcome raw =
        bus.write(MeterTarget::primary(5), MeterWrite::raw(0x51, {0x01, 0x7A, 0xFB}));
    EXPECT_EQ(raw.status, WriteStatus::NotAcknowledged) << "251 is not taken";
    EXPECT_EQ(raw.answer.kind, ReplyKind::Silence);
    // Raw data may be empty: the frame then carries the CI alone, and the meter acknowledges it.
    const WriteOutcome rawOk = bus.write(MeterTarget::primary(5), MeterWrite::raw(0x50, {}));
    EXPECT_EQ(rawOk.status, WriteStatus::Verified) << rawOk.message;
    EXPECT_EQ(rawOk.answer.kind, ReplyKind::Ack);
}

}  // namespace
}  // namespace bus
