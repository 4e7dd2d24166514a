/*
 * Looks up single values in an INI file and decodes them. `readProfileString` finds the file with
 * `profilePath`, loads it whole and hands the text to `readIniString`, which walks it line by line
 * and returns the first match. Section and key names are unescaped before they are compared, and a
 * value is unescaped only once its key has matched. Nothing is cached between calls, and failures
 * show up only as the caller's fallback.
 */
#include "scan/profile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "text/ansi_text.h"

namespace scan {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The '\r' is cut as well, so files with CRLF line ends read the same as those with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Gives -1 for anything but a hex digit; the callers use this to find the end of an escape or a
// malformed one.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, char32_t cp) {
    std::u16string wide;
    if (cp < 0x10000) {
        wide.push_back(static_cast<char16_t>(cp));
    } else {
        // Above 0xFFFF a character needs two UTF-16 units: 0x1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    out += text::utf16ToAnsi(wide);
}

/// Undoes QSettings' key escaping: "%XX" is one byte-sized character, "%UXXXX" a UTF-16 unit,
/// and a backslash stands for the group separator "/".
std::string unescapeKey(std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c == '\\') {
            out.push_back('/');
        } else if (c == '%') {
            std::size_t digits = 2;
            std::size_t start = i + 1;
            if (start < key.size() && key[start] == 'U') {
                digits = 4;
                ++start;
            }
            char32_t value = 0;
            // Makes sure that all digits lie within the key before the loop reads them.
            bool ok = start + digits <= key.size();
            for (std::size_t d = 0; ok && d < digits; ++d) {
                int h = hexValue(key[start + d]);
                ok = h >= 0;
                value = value * 16 + static_cast<char32_t>(h);
            }
            // A malformed escape is kept as text: only the '%' is copied here, and the characters
            // after it are then read in the normal way, so "%G1" stays "%G1".
            if (!ok) {
                out.push_back(c);
                continue;
            }
            appendUtf8(out, value);
            // Stops on the last digit because the loop steps once more. In "My%20Key" the '%' is
            // at 2, the digits at 3 and 4, and reading goes on at 5.
            i = start + digits - 1;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

/// Undoes QSettings' value escaping: quoted parts keep blanks and commas, backslash escapes
/// as in C (\xHHHH gives one UTF-16 unit), an unquoted comma separates list items.
std::string unescapeValue(std::string_view value) {
    // The type mark is taken off before decoding, so it does not become part of the result.
    if (value.starts_with("@String:")) value.remove_prefix(8);
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // The quotes themselves are dropped, and they may open and close more than once within a
        // value. An escaped quote does not get here, as the backslash branch consumes it.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < value.size()) {
            char e = value[++i];
            switch (e) {
                case 'a':
                    out.push_back('\a');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'v':
                    out.push_back('\v');
                    break;
                case 'x': {
                    char32_t cp = 0;
                    std::size_t n = 0;
                    // Takes at most four digits and stops at the first other character: \xe9
                    // followed by a blank gives U+00E9, stored as the UTF-8 bytes C3 A9.
                    while (n < 4 && i + 1 < value.size() && hexValue(value[i + 1]) >= 0) {
                        cp = cp * 16 + static_cast<char32_t>(hexValue(value[++i]));
                        ++n;
                    }
                    appendUtf8(out, cp);
                    break;
                }
                case '0': {
                    char32_t cp = 0;
                    while (i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7')
                        cp = cp * 8 + static_cast<char32_t>(value[++i] - '0');
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    out.push_back(e);
                    break;
            }
        } else if (c == ',' && !quoted) {
            // A list item boundary; the items are kept joined as QSettings shows a list.
            out += ", ";
            while (i + 1 < value.size() && (value[i + 1] == ' ' || value[i + 1] == '\t')) ++i;
        } else {
            // A backslash at the very end of the value also lands here and is kept, since there is
            // nothing left for it to escape.
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// A variable that is set but empty counts as unset. The first usable one decides, without a look
// at whether the file exists, so a missing file under XDG_CONFIG_HOME does not lead on to HOME.
std::string profilePath() {
    const char* explicitPath = std::getenv("DUVARO_PROFILE");
    if (explicitPath && *explicitPath) return explicitPath;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/Duvaro/Duvaro.ini";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/Duvaro/Duvaro.ini";
    return {};
}

std::string readIniString(std::string_view iniText, std::string_view section, std::string_view key,
                          std::string_view fallback) {
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < iniText.size()) {
        std::size_t end = iniText.find('\n', pos);
        // The last line may lack its line end; `pos` then moves past the text and the loop ends.
        if (end == std::string_view::npos) end = iniText.size();
        std::string_view line = trim(iniText.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            // A header without its bracket is skipped and leaves the current section in force.
            if (close == std::string_view::npos) continue;
            // Each header sets the flag anew, so a section split into several blocks is searched
            // in all of them.
            inSection = unescapeKey(line.substr(1, close - 1)) == section;
            continue;
        }
        if (!inSection) continue;
        // The first '=' divides the line, so a value may contain more of them: "a=b=c" has key "a"
        // and value "b=c".
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Trimming comes before unescaping, so a blank written as %20 at the edge of a key
        // survives.
        if (unescapeKey(trim(line.substr(0, equals))) != key) continue;
        return unescapeValue(trim(line.substr(equals + 1)));
    }
    return std::string(fallback);
}

std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view fallback) {
    std::string path = profilePath();
    // With no path to try, the lookup ends here instead of opening an empty name.
    if (path.empty()) return std::string(fallback);
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string(fallback);
    std::ostringstream text;
    text << file.rdbuf();
    // The temporary string from `text.str()` lives until the call has returned, and the result is
    // a string of its own, so no view outlives the text. An empty file simply gives the fallback.
    return readIniString(text.str(), section, key, fallback);
}

}  // namespace scan
