#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bus/secondary_address.h"

namespace bus {

using Bytes = std::vector<std::uint8_t>;

/// Control fields of the master's frames.
constexpr std::uint8_t kSndNke = 0x40;
constexpr std::uint8_t kReqUd2 = 0x5B;  ///< FCV set, FCB clear
constexpr std::uint8_t kSndUd = 0x53;   ///< FCV set, FCB clear
constexpr std::uint8_t kFcbBit = 0x20;  ///< 0x5B | FCB = 0x7B, 0x53 | FCB = 0x73
/// CI of a selection by secondary address.
constexpr std::uint8_t kCiSelection = 0x52;

/// Addresses: 0 to 250 primary, 253 the meter selected by secondary address, 254 every meter
/// (each answers), 255 every meter (none answers).
constexpr int kMaxPrimaryAddress = 250;
constexpr std::uint8_t kSelectedAddress = 253;
constexpr std::uint8_t kBroadcastWithReply = 254;
constexpr std::uint8_t kBroadcastNoReply = 255;

/// True for 0 to 250.
bool isPrimaryAddress(int address);

/// A short frame 10 C A CS 16.
Bytes shortFrame(std::uint8_t control, std::uint8_t address);
/// SND_NKE: resets the meter's link layer (and its FCB); 253 also ends a selection.
Bytes sndNke(std::uint8_t address);
/// REQ_UD2 with FCV set and the given FCB: 10 5B A CS 16 or 10 7B A CS 16.
Bytes reqUd2(std::uint8_t address, bool fcb);
/// The selection SND_UD to 253 with CI 0x52 and the eight address bytes of `mask`:
/// 68 0B 0B 68 53 FD 52 id id id id man man ver med CS 16 (0x73 with `fcb`).
Bytes selectionFrame(const SecondaryAddress& mask, bool fcb = false);
/// An SND_UD with `ci` and `data`: 68 L L 68 53 A CI data CS 16 (0x73 with `fcb`). At most
/// 252 data bytes fit a frame; more are cut off.
Bytes sndUd(std::uint8_t address, bool fcb, std::uint8_t ci, const Bytes& data);

/// What a master's frame is, for a person: "SND_NKE to 5", "REQ_UD2 to 253 (FCB 1)",
/// "selection of 12345678FFFFFFFF", "SND_UD to 5 (FCB 1), CI 51: 01 7A 07"; "bytes" with
/// their count for anything else.
std::string describeRequest(const Bytes& frame);

}  // namespace bus
