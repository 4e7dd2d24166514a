#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

/// A built-in meter: its name for --sample, a one-line description and its REQ_UD2 reply.
struct Sample {
    std::string name;
    std::string description;
    std::vector<unsigned char> reply;
    /// The identification number the meter answers to when its reply carries none
    /// (application error replies have no header); empty when the reply header gives it.
    std::string id;
    /// Telegrams after `reply` for a meter that spreads its records (DIF 0x1F in all but the
    /// last), sent in turn as the FCB toggles.
    std::vector<std::vector<unsigned char>> moreTelegrams = {};
    /// The meter sends `reply` whatever the FCB says.
    bool ignoresFcb = false;
};

/// Every built-in sample, the default ("heat", identification number 06479587) first.
const std::vector<Sample>& samples();

/// The sample of that name, or null.
const Sample* findSample(std::string_view name);

/// The name of the default sample, "heat".
std::string_view defaultSampleName();

/// A long frame (EN 13757-2): 68 L L 68 C A CI data CS 16, with L and the checksum computed.
/// `data` must hold at most 252 bytes; more are cut off.
std::vector<unsigned char> longFrame(unsigned char control, unsigned char address,
                                     unsigned char controlInformation,
                                     const std::vector<unsigned char>& data);

}  // namespace sim
