/*
 * Reads and edits INI settings directly in the text, without building a table of them, so that the
 * bytes around a changed value survive. A search walks the text line by line and returns offsets;
 * reading cuts the value out at these offsets, and setting replaces it there or inserts new lines.
 * The file functions around it load the text, look up one value or write an edited text back.
 * Offsets and views point into the text, so they hold only until it is changed.
 */
#include "app/core/profile.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "files/read_file.h"
#include "files/replace_file.h"

namespace app {
namespace {

// A profile is a few hundred bytes; anything near this is no profile of ours.
constexpr std::uint64_t kMaxProfileSize = std::uint64_t{1} << 20;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 names compare exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An older Duvaro wrote keys %-escaped ("Open%20File"); such a key names the same setting.
std::string unescapedKey(std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // An escape needs two hex digits inside the key; a "%" without them is copied as it
        // stands. For "%20" the digits give 2 * 16 + 0 = 32, a blank.
        if (key[i] == '%' && i + 2 < key.size() && hexValue(key[i + 1]) >= 0 &&
            hexValue(key[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(key[i + 1]) * 16 + hexValue(key[i + 2])));
            i += 2;
        } else {
            out.push_back(key[i]);
        }
    }
    return out;
}

bool sameKey(std::string_view written, std::string_view key) {
    if (sameName(written, key)) return true;
    // Unescaping is only tried after the plain comparison failed, so a key that really contains
    // "%" still matches itself.
    return written.find('%') != std::string_view::npos && sameName(unescapedKey(written), key);
}

// One line of the text: where it starts, where its content ends (before "\r\n" or "\n") and
// where the next line starts.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t next = 0;
};

Line lineAt(const std::string& text, std::size_t begin) {
    Line line;
    line.begin = begin;
    const std::size_t newline = text.find('\n', begin);
    // For a `begin` inside the text, `next` is always greater than `begin`, even on a last line
    // without "\n"; the loop in `findKey` relies on this to end.
    line.next = newline == std::string::npos ? text.size() : newline + 1;
    line.contentEnd = newline == std::string::npos ? text.size() : newline;
    // The test against `begin` keeps an empty line from looking at the character before it.
    if (line.contentEnd > begin && text[line.contentEnd - 1] == '\r') --line.contentEnd;
    return line;
}

enum class LineKind { Other, Section, Setting };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;       // the section's or the key's
    std::size_t valueBegin = 0;  // Setting: offset of the value in the text, after "=" and blanks
};

// The returned name is a view into `text` and dies with any change to it.
ParsedLine parse(const std::string& text, const Line& line) {
    const std::string_view content(text.data() + line.begin, line.contentEnd - line.begin);
    const std::string_view trimmed = trim(content);
    ParsedLine parsed;
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return parsed;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        if (close == std::string_view::npos) return parsed;
        parsed.kind = LineKind::Section;
        // Text after "]" is ignored: in "[Ports] x" the bracket is at 6, so the five characters
        // from 1 on give "Ports".
        parsed.name = trim(trimmed.substr(1, close - 1));
        return parsed;
    }
    // The first "=" ends the key, so a value may contain more of them. The search runs on the
    // untrimmed content because the value's offset is counted from the start of the line.
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return parsed;
    parsed.name = trim(content.substr(0, equals));
    if (parsed.name.empty()) return parsed;
    parsed.kind = LineKind::Setting;
    std::size_t value = equals + 1;
    while (value < content.size() && (content[value] == ' ' || content[value] == '\t')) ++value;
    // In "Baud = 5" the "=" is at 5 and the value at 7. With nothing after the "=", the offset
    // equals the line's content end and the value has length zero.
    parsed.valueBegin = line.begin + value;
    return parsed;
}

// Where a key was found, or where a missing one goes.
struct KeyPlace {
    bool found = false;
    Line line;                   // found: the line holding the key
    std::size_t valueBegin = 0;  // found: where its value starts
    bool sectionFound = false;
    std::size_t insertAt = 0;  // missing key in a found section: after its last setting
};

// Sections may occur more than once: the key is sought in all those of the name and the first
// match wins, while the place for a missing key comes from the first occurrence alone.
KeyPlace findKey(const std::string& text, std::string_view section, std::string_view key) {
    KeyPlace place;
    bool inSection = false;
    bool inFirstSection = false;
    for (std::size_t begin = 0; begin < text.size();) {
        const Line line = lineAt(text, begin);
        const ParsedLine parsed = parse(text, line);
        if (parsed.kind == LineKind::Section) {
            inSection = sameName(parsed.name, section);
            // `sectionFound` is still false only at the first occurrence, so a later section of
            // the same name is searched without moving `insertAt`.
            inFirstSection = inSection && !place.sectionFound;
            if (inFirstSection) {
                place.sectionFound = true;
                // A section without settings takes a new key directly below its header.
                place.insertAt = line.next;
            }
        } else if (parsed.kind == LineKind::Setting && inSection) {
            if (sameKey(parsed.name, key)) {
                place.found = true;
                place.line = line;
                place.valueBegin = parsed.valueBegin;
                return place;
            }
            // Comments and empty lines do not move this place, so a new key lands before those
            // that follow the last setting.
            if (inFirstSection) place.insertAt = line.next;
        }
        begin = line.next;
    }
    return place;
}

std::string_view unquoted(std::string_view value) {
    value = trim(value);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Blanks inside the quotes survive, since trimming came before.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::string printableValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative
        // and UTF-8 text would be dropped.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
    }
    return out;
}

}  // namespace

std::string profilePath() {
    const char* explicitPath = std::getenv("DUVARO_PROFILE");
    // A variable that is set but empty counts as not set, and the next one is tried.
    if (explicitPath && *explicitPath) return explicitPath;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/Duvaro/Duvaro.ini";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/Duvaro/Duvaro.ini";
    return {};
}

std::optional<std::string> ProfileText::value(std::string_view section,
                                              std::string_view key) const {
    const KeyPlace place = findKey(text_, section, key);
    if (!place.found) return std::nullopt;
    return std::string(unquoted(std::string_view(text_).substr(
        place.valueBegin, place.line.contentEnd - place.valueBegin)));
}

void ProfileText::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string written = printableValue(value);
    const KeyPlace place = findKey(text_, section, key);
    if (place.found) {
        // The replaced span runs to the end of the content, so old quotes and trailing blanks go
        // with the old value, while the line ending stays.
        text_.replace(place.valueBegin, place.line.contentEnd - place.valueBegin, written);
        return;
    }
    // New lines follow the text's own line ending.
    const std::string ending = text_.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string setting = std::string(key) + "=" + written + ending;
    if (place.sectionFound) {
        std::size_t at = place.insertAt;
        // A section header or setting on the last line without a line ending gets one first.
        if (at == text_.size() && !text_.empty() && text_.back() != '\n') {
            text_ += ending;
            // `at` must move behind the added ending; at its old offset the setting would be glued
            // to the last line.
            at = text_.size();
        }
        text_.insert(at, setting);
        return;
    }
    if (!text_.empty() && text_.back() != '\n') text_ += ending;
    text_ += "[" + std::string(section) + "]" + ending + setting;
}

ProfileText readProfile() {
    const std::string path = profilePath();
    std::string text, error;
    if (path.empty() || !files::readFile(path, text, error, kMaxProfileSize)) return {};
    return ProfileText(std::move(text));
}

bool writeProfile(const ProfileText& profile, std::string& reason) {
    const std::string path = profilePath();
    if (path.empty()) {
        reason = "no profile path: none of DUVARO_PROFILE, XDG_CONFIG_HOME and HOME is set";
        return false;
    }
    std::string current, error;
    // A failed read, as for a file that does not exist yet, falls through to writing.
    if (files::readFile(path, current, error, kMaxProfileSize) && current == profile.text()) {
        return true;
    }
    std::error_code ignored;
    // An error in making the folder is dropped; the replace below decides the result and gives the
    // reason.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return files::replaceFile(path, profile.text(), reason);
}

std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view fallback) {
    return readProfile().value(section, key).value_or(std::string(fallback));
}

int profileInteger(const std::optional<std::string>& value, int fallback) {
    if (!value) return fallback;
    std::string_view digits = trim(*value);
    // `from_chars` takes a "-" but no "+", so a plus is removed by hand. "+-5" keeps its plus and
    // is therefore refused instead of being read as -5.
    if (digits.starts_with('+') && !digits.starts_with("+-")) digits.remove_prefix(1);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Parsing must reach the end: "5x" stops at the "x" and gives the fallback, as does a number
    // too large for an int.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return fallback;
    }
    return number;
}

}  // namespace app
