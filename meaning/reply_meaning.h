#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mbus/telegram.h"
#include "meaning/record_meaning.h"

namespace meaning {

/// How the user data of a reply are laid out, by its CI field.
enum class ReplyLayout {
    LongHeader,          ///< CI 0x72: 12-byte header, then the records
    LongHeaderMsbFirst,  ///< CI 0x76: the same in mode 2, every field most significant first
    ShortHeader,         ///< CI 0x7A: access number, status, signature, then the records
    NoHeader,            ///< CI 0x78: records only
    FixedData,           ///< CI 0x73: the 16-byte fixed data structure
    ApplicationError,    ///< CI 0x70: one error code
};

/// "long", "long_msb_first", "short", "none", "fixed", "application_error".
std::string_view layoutName(ReplyLayout layout);

/// The meter as its reply identifies it; each field is none where the reply's layout does not
/// carry it (a short header leaves the identification to the selection, no header all of it).
struct Identification {
    std::uint8_t primaryAddress = 0;  ///< the A field
    std::optional<std::string> id;    ///< eight digits as sent (BCD), "1234567F" if not all are
    std::optional<std::string> manufacturer;  ///< three letters
    std::string product;                      ///< the model's name, empty when not known
    std::optional<int> version;
    std::optional<int> medium;  ///< the medium code; a fixed structure's 4-bit medium
    std::optional<int> accessNumber;
    std::optional<int> status;
    std::optional<int> signature;
};

/// The medium of a variable data structure by its code ("heat_outlet", "water"), "unknown" for
/// an unassigned one.
std::string_view mediumName(int code);

/// The medium of a fixed data structure by its 4-bit code ("heat", "hot_water_mode_2").
std::string_view fixedMediumName(int code);

/// The flags that a status byte raises, in bit order: "application_busy", "application_error"
/// or "abnormal_condition" (bits 0 and 1), "power_low", "permanent_error", "temporary_error",
/// then "manufacturer_bit_5" to "manufacturer_bit_7". A fixed data structure uses bits 6 and 7
/// for its own coding, which are not flags.
std::vector<std::string_view> statusFlags(int status, ReplyLayout layout);

/// The application error of a CI 0x70 reply by its code ("application_busy"), or "unknown".
std::string_view applicationErrorName(int code);

/// Everything one reply says.
struct Reply {
    /// False when nothing could be read (an unknown CI, a structure shorter than its header);
    /// `problem` then says why.
    bool decoded = false;
    std::string problem;
    std::uint8_t ci = 0;
    ReplyLayout layout = ReplyLayout::LongHeader;
    Identification identification;
    std::vector<RecordMeaning> records;
    std::optional<int> applicationError;  ///< CI 0x70
    bool moreRecordsFollow = false;       ///< a record with DIF 0x1F was met
    /// Where the records begin in the user data (after the header).
    std::size_t recordsStart = 0;
    /// The telegram's user data, which the records' layouts point into.
    std::vector<std::uint8_t> userData;
};

/// Reads the user data of `telegram` (a long frame as `mbus::parseTelegram` fills it) by its CI.
/// Idle fillers (DIF 0x2F) are passed over, so trailing fillers end the records.
Reply describeReply(const mbus::Telegram& telegram);

}  // namespace meaning
