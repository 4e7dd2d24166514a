#include "bus/write_request.h"

#include <array>

#include "mbus/hex_bytes.h"
#include "mbus/meter_time.h"
#include "mbus/write_codes.h"

namespace bus {
namespace {

namespace w = mbus::write;

constexpr std::size_t kMostRawBytes = 252;
constexpr int kMostSubcode = 255;

bool refuse(std::string& problem, std::string why) {
    problem = std::move(why);
    return false;
}

/// The frames of a reading of `target`: the opening, then REQ_UD2 with the FCB set.
void addReading(const MeterTarget& target, const std::string& step,
                std::vector<PlannedFrame>& frames) {
    frames.push_back({step, target.openingFrame()});
    frames.push_back({step, reqUd2(target.frameAddress(), true)});
}

}  // namespace

MeterWrite MeterWrite::primaryAddressOf(int address) {
    MeterWrite write;
    write.kind = WriteKind::PrimaryAddress;
    write.primaryAddress = address;
    return write;
}

MeterWrite MeterWrite::baudRateOf(int rate) {
    MeterWrite write;
    write.kind = WriteKind::BaudRate;
    write.baudRate = rate;
    return write;
}

MeterWrite MeterWrite::clockOf(const mbus::MeterTime& time) {
    MeterWrite write;
    write.kind = WriteKind::Clock;
    write.clock = time;
    return write;
}

MeterWrite MeterWrite::identificationOf(const std::string& digits) {
    MeterWrite write;
    write.kind = WriteKind::Identification;
    write.identification = digits;
    return write;
}

MeterWrite MeterWrite::reset(int subcode) {
    MeterWrite write;
    write.kind = WriteKind::Reset;
    write.subcode = subcode;
    return write;
}

MeterWrite MeterWrite::raw(std::uint8_t ci, Bytes data) {
    MeterWrite write;
    write.kind = WriteKind::Raw;
    write.ci = ci;
    write.data = std::move(data);
    return write;
}

bool writeApplicationData(const MeterWrite& write, std::uint8_t& ci, Bytes& data,
                          std::string& problem) {
    Bytes bytes;
    switch (write.kind) {
        case WriteKind::PrimaryAddress:
            if (!isPrimaryAddress(write.primaryAddress))
                return refuse(problem, "a primary address is 0 to 250, not " +
                                           std::to_string(write.primaryAddress));
            ci = w::kCiDataSend;
            bytes = {w::kDifOneByte, w::kVifPrimaryAddress,
                     static_cast<std::uint8_t>(write.primaryAddress)};
            break;
        case WriteKind::BaudRate:
            if (!w::ciOfBaudRate(write.baudRate, ci))
                return refuse(problem,
                              "a meter is switched to 300, 600, 1200, 2400, 4800, 9600, "
                              "19200 or 38400 baud, not " +
                                  std::to_string(write.baudRate));
            break;
        case WriteKind::Clock: {
            std::int64_t minutes = 0;
            if (!mbus::meterTimeMinutes(write.clock, minutes) || write.clock.year > 127)
                return refuse(problem, "the clock needs a date and time that are one");
            ci = w::kCiDataSend;
            bytes = {w::kDifFourBytes, w::kVifDateTime, 0, 0, 0, 0};
            mbus::encodeMeterTime(write.clock, bytes.data() + 2);
            break;
        }
        case WriteKind::Identification: {
            SecondaryAddress digits;
            if (!parseIdentification(write.identification, digits))
                return refuse(problem, "an identification is eight decimal digits, not \"" +
                                           write.identification + "\"");
            // BCD, least significant byte first, as in a selection and a reply header.
            const std::array<std::uint8_t, 8> wire = wireBytes(digits);
            ci = w::kCiDataSend;
            bytes = {w::kDifEightDigits, w::kVifIdentification, wire[0], wire[1], wire[2], wire[3]};
            break;
        }
        case WriteKind::Reset:
            if (write.subcode > kMostSubcode)
                return refuse(problem, "a subcode is one byte, 00 to FF");
            ci = w::kCiApplicationReset;
            if (write.subcode >= 0) bytes = {static_cast<std::uint8_t>(write.subcode)};
            break;
        case WriteKind::Raw:
            if (write.data.size() > kMostRawBytes)
                return refuse(problem, "an SND_UD holds at most 252 data bytes, not " +
                                           std::to_string(write.data.size()));
            ci = write.ci;
            bytes = write.data;
            break;
    }
    data = std::move(bytes);
    return true;
}

SecondaryAddress renamedAddress(const SecondaryAddress& address, const MeterWrite& write) {
    SecondaryAddress digits;
    if (write.kind != WriteKind::Identification ||
        !parseIdentification(write.identification, digits))
        return address;
    SecondaryAddress renamed = address;
    renamed.digits = digits.digits;
    return renamed;
}

std::string describeWrite(const MeterWrite& write) {
    switch (write.kind) {
        case WriteKind::PrimaryAddress:
            return "primary address " + std::to_string(write.primaryAddress);
        case WriteKind::BaudRate:
            return "baud rate " + std::to_string(write.baudRate);
        case WriteKind::Clock:
            return "clock " + mbus::meterTimeText(write.clock);
        case WriteKind::Identification:
            return "identification " + write.identification;
        case WriteKind::Reset:
            if (write.subcode < 0) return "application reset";
            return "application reset (subcode " +
                   mbus::hexBytesText({static_cast<std::uint8_t>(write.subcode)}) + ")";
        case WriteKind::Raw: {
            std::string text = "CI " + mbus::hexBytesText({write.ci});
            if (!write.data.empty()) text += ": " + mbus::hexBytesText(write.data);
            return text;
        }
    }
    return "";
}

bool planWrite(const MeterTarget& target, const MeterWrite& write, bool force,
               std::vector<PlannedFrame>& frames, std::string& problem) {
    std::uint8_t ci = 0;
    Bytes data;
    if (!writeApplicationData(write, ci, data, problem)) return false;
    frames.clear();
    if (write.kind != WriteKind::Raw) addReading(target, "read the meter", frames);
    if (!force && write.kind == WriteKind::PrimaryAddress &&
        !(target.byPrimary && target.primaryAddress == write.primaryAddress))
        frames.push_back(
            {"check the address is free", sndNke(static_cast<std::uint8_t>(write.primaryAddress))});
    const SecondaryAddress renamed = renamedAddress(target.secondaryAddress, write);
    if (write.kind == WriteKind::Identification && !force)
        frames.push_back({"check the address is free", selectionFrame(renamed)});
    frames.push_back({"write", target.openingFrame()});
    frames.push_back({"write", sndUd(target.frameAddress(), true, ci, data)});
    switch (write.kind) {
        case WriteKind::PrimaryAddress:
            addReading(MeterTarget::primary(write.primaryAddress), "verify", frames);
            break;
        case WriteKind::BaudRate:
            addReading(target, "verify at " + std::to_string(write.baudRate) + " baud", frames);
            break;
        case WriteKind::Identification:
            addReading(MeterTarget::secondary(renamed), "verify", frames);
            break;
        case WriteKind::Clock:
        case WriteKind::Reset:
            addReading(target, "verify", frames);
            break;
        case WriteKind::Raw:
            break;
    }
    return true;
}

}  // namespace bus
