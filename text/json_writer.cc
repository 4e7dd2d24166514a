/*
 * Appends JSON straight to one growing string, with no tree in between and nothing rewritten
 * later. Keys and values first pass through beforeValue, which decides from a stack of flags and a
 * pending-key flag whether a comma is due; opening and closing a container pushes and pops that
 * stack. Keys and strings share one escaping routine, which jsonString also uses without a writer.
 */
#include "text/json_writer.h"

#include <charconv>
#include <cmath>

#include "text/utf8_text.h"

namespace text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void appendUnicodeEscape(std::string& out, unsigned char code) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[code >> 4];
    out += kHex[code & 0xF];
}

// Advances by whole UTF-8 sequences, so a multi-byte character is never split; only ASCII reaches
// the switch.
void appendEscaped(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, at);
            // Only one byte is given up, so a good character right after a broken lead byte
            // survives.
            if (length == 0) {
                out += kReplacement;
                ++at;
            } else if (length == 2 && c == 0xC2 &&
                       static_cast<unsigned char>(text[at + 1]) < 0xA0) {
                // C1 controls (U+0080 to U+009F): a terminal may take U+009B for CSI.
                appendUnicodeEscape(out, static_cast<unsigned char>(text[at + 1]));
                at += 2;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        ++at;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // JSON forbids raw C0 controls inside a string; DEL would be legal but is escaped
                // too.
                if (c < 0x20 || c == 0x7F) {
                    appendUnicodeEscape(out, c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

}  // namespace

// Must run exactly once per key or value. In {"a":1,"b":2} key "a" marks the object as filled, the
// value 1 only clears `afterKey_`, and key "b" gets the comma.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMember_.empty()) {
        if (hasMember_.back()) text_ += ',';
        hasMember_.back() = true;
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    text_ += '{';
    // beforeValue has already marked the parent as filled, so this entry concerns only the new
    // container.
    hasMember_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    text_ += '}';
    // pop_back on an empty vector is undefined, hence the test.
    if (!hasMember_.empty()) hasMember_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    text_ += '[';
    hasMember_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    text_ += ']';
    if (!hasMember_.empty()) hasMember_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    appendEscaped(text_, name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    beforeValue();
    appendEscaped(text_, text);
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t number) {
    beforeValue();
    text_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::number(double number) {
    // JSON has no NaN or infinity. This comes before beforeValue because null() calls it too, and
    // a second call would add a stray comma.
    if (!std::isfinite(number)) return null();
    beforeValue();
    // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
    // room. It writes no NUL; `result.ptr` marks the end.
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    text_.append(digits, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::number(const std::optional<double>& number) {
    return number ? this->number(*number) : null();
}

JsonWriter& JsonWriter::integerOrNull(const std::optional<int>& number) {
    return number ? integer(*number) : null();
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::numberText(std::string_view number) {
    beforeValue();
    text_ += number;
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    text_ += "null";
    return *this;
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

}  // namespace text
