#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bus/bus_master.h"
#include "bus/link_frames.h"
#include "mbus/value_codec.h"

namespace bus {

/// What a commissioning write sets.
enum class WriteKind {
    PrimaryAddress,  ///< CI 0x51, DIF 01 VIF 7A: a new primary address
    BaudRate,        ///< CI 0xB8 to 0xBF: a new rate, taken after the acknowledgement
    Clock,           ///< CI 0x51, DIF 04 VIF 6D: the meter's date and time (type F)
    Identification,  ///< CI 0x51, DIF 0C VIF 79: a new identification (8 BCD digits)
    Reset,           ///< CI 0x50: an application reset, with an optional subcode
    Raw,             ///< any CI and data, as given
};

/// One write to one meter: what it sets, and to what.
struct MeterWrite {
    WriteKind kind = WriteKind::Raw;
    int primaryAddress = 0;      ///< PrimaryAddress: 0 to 250
    int baudRate = 0;            ///< BaudRate: one of `mbus::write::switchableBaudRates`
    mbus::MeterTime clock{};     ///< Clock
    std::string identification;  ///< Identification: eight decimal digits
    int subcode = -1;            ///< Reset: 0 to 255, -1 for none
    std::uint8_t ci = 0;         ///< Raw
    Bytes data;                  ///< Raw: at most 252 bytes

    static MeterWrite primaryAddressOf(int address);
    static MeterWrite baudRateOf(int rate);
    static MeterWrite clockOf(const mbus::MeterTime& time);
    static MeterWrite identificationOf(const std::string& digits);
    static MeterWrite reset(int subcode = -1);
    static MeterWrite raw(std::uint8_t ci, Bytes data);
};

/// The CI and data bytes of `write`; false with `problem` for a value the write cannot carry
/// (an address above 250, a rate without a CI, a date that is none or outside 2000 to 2127,
/// an identification that is not eight decimal digits, a subcode above 255, more than 252
/// raw bytes). Nothing is sent for such a write.
bool writeApplicationData(const MeterWrite& write, std::uint8_t& ci, Bytes& data,
                          std::string& problem);

/// `address` with the identification that `write` sets, when it sets one (as the meter answers
/// once the write is taken); `address` as it is for any other write.
SecondaryAddress renamedAddress(const SecondaryAddress& address, const MeterWrite& write);

/// What the write sets, for a person: "primary address 7", "baud rate 9600", "clock
/// 2026-12-22T14:30", "identification 12345678", "application reset (subcode 01)", "CI 5A:
/// 01 02".
std::string describeWrite(const MeterWrite& write);

/// One frame a write would send, and why.
struct PlannedFrame {
    std::string step;  ///< "read the meter", "check", "write", "verify"
    Bytes bytes;
};

/// The frames a write sends when every step goes as planned, in order: the reading that
/// identifies the meter, the check that its new address is free (unless `force`), the
/// opening (SND_NKE, or the selection) and the SND_UD itself (FCB set, as after a reset of
/// the link), and the reading that proves it. A meter named by a secondary address is
/// selected by the mask given here; the real write selects it by the whole address its first
/// reading gives. False with `problem` when the write cannot be built.
bool planWrite(const MeterTarget& target, const MeterWrite& write, bool force,
               std::vector<PlannedFrame>& frames, std::string& problem);

}  // namespace bus
