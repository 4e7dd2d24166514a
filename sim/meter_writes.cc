/*
 * Turns the CI and data of a write telegram into a MeterWrite, and a MeterWrite into a line for
 * the log. readMeterWrite picks the kind of write by its CI; a data send goes on to readDataSend,
 * which walks the records one by one. Everything is gathered in a local value and handed over at
 * the end, so a refused telegram leaves the caller's MeterWrite as it was, with the reason in
 * `why`.
 */
#include "sim/meter_writes.h"

#include <algorithm>

#include "mbus/hex_bytes.h"
#include "mbus/meter_time.h"
#include "mbus/write_codes.h"

namespace sim {
namespace {

namespace w = mbus::write;

constexpr int kMaxPrimaryAddress = 250;

std::string hexByte(unsigned char byte) { return mbus::hexBytesText({byte}); }

// Sets the reason and returns false, so that a check can refuse in a single return statement.
bool refuse(std::string& why, std::string reason) {
    why = std::move(reason);
    return false;
}

// Looks at both digits of each of the four bytes: 0x39 passes, 0x3A does not, as its low half is
// 10.
bool isDecimalBcd(const unsigned char* bytes) {
    for (int i = 0; i < 4; ++i)
        if ((bytes[i] >> 4) > 9 || (bytes[i] & 0xF) > 9) return false;
    return true;
}

bool readDataSend(const unsigned char* data, std::size_t size, MeterWrite& write,
                  std::string& why) {
    if (size == 0) return refuse(why, "a data send without records");
    std::size_t at = 0;
    // `at` stands at the DIF of the next record. For 01 7A 05 0C 79 78 56 34 12 it goes from 0 to
    // 3 to 9, which is the size, and the loop ends.
    while (at < size) {
        // DIF and VIF are both read below, so two bytes must be left; each branch then checks
        // `left` before it touches the value.
        if (size - at < 2) return refuse(why, "a record cut short");
        const unsigned char dif = data[at], vif = data[at + 1];
        const unsigned char* value = data + at + 2;
        const std::size_t left = size - at - 2;
        if (dif == w::kDifOneByte && vif == w::kVifPrimaryAddress) {
            if (left < 1) return refuse(why, "a record cut short");
            // -1 stands for "not given yet", so an address of 0 counts as given and a second one
            // is refused.
            if (write.primaryAddress >= 0) return refuse(why, "the primary address given twice");
            if (value[0] > kMaxPrimaryAddress)
                return refuse(why, "primary address " + std::to_string(value[0]) + " is above 250");
            write.primaryAddress = value[0];
            at += 3;
        } else if (dif == w::kDifEightDigits && vif == w::kVifIdentification) {
            if (left < 4) return refuse(why, "a record cut short");
            if (write.setsIdentification) return refuse(why, "the identification given twice");
            if (!isDecimalBcd(value))
                return refuse(why, "the identification is not eight decimal digits");
            write.setsIdentification = true;
            std::copy(value, value + 4, write.identification);
            // DIF, VIF and four bytes of value.
            at += 6;
        } else if (dif == w::kDifFourBytes && vif == w::kVifDateTime) {
            if (left < 4) return refuse(why, "a record cut short");
            if (write.setsClock) return refuse(why, "the clock given twice");
            mbus::MeterTime time{};
            std::int64_t minutes = 0;
            // An invalid time decodes as all zeros, which is no date either.
            mbus::decodeMeterTime(&time, value, 4);
            // Converting to minutes serves as the check for a real date; the count itself is not
            // used.
            if (!mbus::meterTimeMinutes(time, minutes))
                return refuse(why, "the clock is no date and time");
            write.setsClock = true;
            write.clock = time;
            at += 6;
        } else {
            return refuse(why,
                          "no record DIF " + hexByte(dif) + " VIF " + hexByte(vif) + " to write");
        }
    }
    return true;
}

}  // namespace

bool readMeterWrite(unsigned char ci, const unsigned char* data, std::size_t size,
                    MeterWrite& write, std::string& why) {
    // Filled in place of `write`, so a data send whose second record is bad does not leave the
    // first one behind.
    MeterWrite read;
    if (ci == w::kCiDataSend) {
        if (!readDataSend(data, size, read, why)) return false;
    } else if (ci == w::kCiApplicationReset) {
        if (size > 1) return refuse(why, "a reset with more than a subcode");
        read.reset = true;
        // Without this byte the subcode stays -1, which keeps a bare reset apart from one with
        // subcode 0.
        if (size == 1) read.subcode = data[0];
    } else if (int rate = w::baudRateOfCi(ci); rate != 0) {
        // The rate is all in the CI, so any data byte makes the telegram invalid.
        if (size != 0) return refuse(why, "data after a baud rate");
        read.baudRate = rate;
    } else {
        return refuse(why, "no write with CI " + hexByte(ci));
    }
    write = read;
    return true;
}

std::string describeMeterWrite(const MeterWrite& write) {
    std::string text;
    // Puts ", " between parts but not before the first; a write that sets nothing gives an empty
    // text.
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (write.primaryAddress >= 0) add("primary address " + std::to_string(write.primaryAddress));
    if (write.setsIdentification) {
        std::string digits;
        // The bytes are stored least significant first, so they are read backwards: 78 56 34 12
        // becomes 12345678.
        for (int i = 3; i >= 0; --i) digits += hexByte(write.identification[i]);
        add("identification " + digits);
    }
    if (write.setsClock) add("clock " + mbus::meterTimeText(write.clock));
    if (write.baudRate != 0) add("baud rate " + std::to_string(write.baudRate));
    if (write.reset)
        add(write.subcode < 0 ? std::string("application reset")
                              : "application reset (subcode " +
                                    hexByte(static_cast<unsigned char>(write.subcode)) + ")");
    return text;
}

}  // namespace sim
