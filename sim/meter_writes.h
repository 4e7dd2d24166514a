#pragma once

#include <cstddef>
#include <string>

#include "mbus/value_codec.h"

namespace sim {

/// What one SND_UD asks of a meter, as the meter reads it: the records of a data send (CI
/// 0x51, each at most once), a baud rate (CI 0xB8 to 0xBF) or an application reset (CI 0x50).
struct MeterWrite {
    /// 0 to 250, -1 when the write sets none.
    int primaryAddress = -1;
    bool setsIdentification = false;
    unsigned char identification[4] = {};  ///< BCD, least significant byte first
    bool setsClock = false;
    mbus::MeterTime clock{};
    /// The rate to switch to after the acknowledgement; 0 when none.
    int baudRate = 0;
    bool reset = false;
    /// The reset's subcode, -1 when none came.
    int subcode = -1;
};

/// Reads the CI and the data of an SND_UD as a write. False with `why` for what a meter does
/// not acknowledge: a CI it does not know, a record other than DIF 01 VIF 7A, 04 6D and 0C 79
/// or one given twice, a record cut short, an address above 250, an identification that is
/// not eight decimal digits, a clock that is no date (or flagged invalid), data after a baud
/// rate or more than one subcode byte.
bool readMeterWrite(unsigned char ci, const unsigned char* data, std::size_t size,
                    MeterWrite& write, std::string& why);

/// What the write does, for the simulator's log: "primary address 7", "identification
/// 12345678", "clock 2026-12-22T14:30", "baud rate 9600", "application reset (subcode 01)".
std::string describeMeterWrite(const MeterWrite& write);

}  // namespace sim
