/*
 * Converts between hexadecimal text and bytes. The reader scans the text once, skipping separators
 * and comments, and passes each remaining word to a helper that appends its bytes or rejects it
 * whole. Position is tracked along the way so that a rejected word can be reported with its place.
 * The writer produces the spaced form that the reader accepts.
 */
#include "mbus/hex_bytes.h"

namespace mbus {
namespace {

// Returns -1 for a non-digit, which the caller must test before shifting the value into a byte.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// Appends the bytes of one word; false when it is not whole pairs of digits.
bool readWord(std::string_view word, std::vector<unsigned char>& bytes) {
    // The prefix goes only when something follows it, so a bare "0x" stays and fails on its "x".
    // "0x6803" becomes "6803" and yields 68 03.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
    }
    if (word.size() % 2 != 0) return false;
    // Remembered so that a bad digit late in a word, as in "68zz", also takes back the bytes
    // already appended from it.
    const std::size_t before = bytes.size();
    for (std::size_t i = 0; i < word.size(); i += 2) {
        const int high = hexDigit(word[i]);
        const int low = hexDigit(word[i + 1]);
        if (high < 0 || low < 0) {
            bytes.resize(before);
            return false;
        }
        bytes.push_back(static_cast<unsigned char>(high << 4 | low));
    }
    return true;
}

// The word as a message shows it: short, and without control characters that would reach
// the terminal.
std::string shown(std::string_view word) {
    constexpr std::size_t kShownLength = 20;
    std::string text(word.substr(0, kShownLength));
    for (char& c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
        // negative and turn into "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (word.size() > kShownLength) text += "...";
    return text;
}

}  // namespace

bool readHexBytes(std::string_view text, std::vector<unsigned char>& bytes, std::string& error) {
    // A single line break at the very end still counts as one line, so the message then names just
    // the column.
    const bool oneLine =
        text.find('\n') == std::string_view::npos || text.find('\n') == text.size() - 1;
    std::size_t line = 1;
    std::size_t lineStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = ++i;
        } else if (isSeparator(c)) {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && !isSeparator(text[end]) && text[end] != '#') ++end;
            const std::string_view word = text.substr(i, end - i);
            // On failure the bytes of earlier words remain in `bytes`; just the failing word's are
            // removed.
            if (!readWord(word, bytes)) {
                const std::string column = std::to_string(i - lineStart + 1);
                error = "\"" + shown(word) + "\" at " +
                        (oneLine ? "" : "line " + std::to_string(line) + ", ") + "column " +
                        column + " is not hexadecimal bytes";
                return false;
            }
            i = end;
        }
    }
    error.clear();
    return true;
}

std::string hexBytesText(const std::vector<unsigned char>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Three characters per byte cover two digits and a separator, one more than needed because the
    // first pair has no blank.
    text.reserve(bytes.size() * 3);
    for (const unsigned char byte : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace mbus
