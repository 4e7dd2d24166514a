#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// The highest N of a poll file's [lineN] sections.
constexpr int kMaxPollFileLines = 99;

/// One "key=value" line of a poll file.
struct PollFileSetting {
    std::string key;    ///< in lower case
    std::string value;  ///< without the blanks around it and without enclosing double quotes
    int line = 0;       ///< from 1
};

/// One "[section]" of a poll file with its settings in the file's order.
struct PollFileSection {
    /// In lower case: "poll", "mqtt", "modbus", "meter" or "line1" to "line99".
    std::string name;
    int line = 0;
    std::vector<PollFileSetting> settings;
};

/// `text` with A-Z in lower case, as the file's names are compared.
std::string asciiLowerCase(std::string_view text);

/// Reads the text of a poll file, written in the profile's INI dialect: "[section]" and
/// "key=value" lines, blanks around names and values ignored, a value in double quotes taken
/// without them, names compared without regard to ASCII case, lines starting with ";" or "#"
/// comments, a UTF-8 byte-order mark passed over. The profile passes over what it does not
/// know; a poll file says what to read and store, so a mistyped name would silently drop
/// meters or settings. Hence a line that is neither a section nor a setting, a setting before
/// the first section, a section or key the poll does not know, and a section (but [meter], one
/// per meter) or key given twice are refused: false with `problem` naming it and its line ("line 4:
/// unknown key evry= in [poll]").
bool readPollFile(std::string_view text, std::vector<PollFileSection>& sections,
                  std::string& problem);

}  // namespace cli
