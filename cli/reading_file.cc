/*
 * Loads a saved meter reading and decides whether a command can use it. readReadingFile takes the
 * raw bytes, decodeText turns them into UTF-16 by their byte-order mark, and app::checkReading
 * then classifies the text. Each way out is a ReadingFile: the text with status 0, or an exit
 * status and a problem built by refused, with no text.
 */
#include "cli/reading_file.h"

#include "app/core/reading_check.h"
#include "cli/exit_status.h"
#include "files/read_file.h"
#include "text/ansi_text.h"

namespace cli {
namespace {

enum class ByteOrder { Little, Big };

// Joins each byte pair into one UTF-16 code unit; surrogate pairs pass through as two units. In
// little-endian order the bytes 41 00 give 0x41 | 0x00 << 8, which is U+0041.
std::u16string fromUtf16(std::string_view bytes, ByteOrder order) {
    std::u16string text;
    text.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Without the unsigned cast, a byte from 0x80 up could be negative and its sign bits would
        // spill over the other half.
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(order == ByteOrder::Little ? first | second << 8
                                                                        : first << 8 | second));
    }
    // A byte without its partner is no character.
    if (bytes.size() % 2 != 0) text.push_back(u'\uFFFD');
    return text;
}

std::u16string decodeText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return fromUtf16(bytes.substr(2), ByteOrder::Little);
    if (bytes.starts_with("\xFE\xFF")) return fromUtf16(bytes.substr(2), ByteOrder::Big);
    // The mark is dropped so that it does not become a character ahead of the first element.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return text::ansiToUtf16(bytes);
}

ReadingFile refused(int exitStatus, std::string problem) {
    return ReadingFile{exitStatus, std::move(problem), {}};
}

}  // namespace

std::string meterErrorText(const std::u16string& meterError) {
    return "the meter reported an error: " + text::utf16ToAnsi(meterError);
}

ReadingFile readReadingFile(const std::string& path) {
    std::string bytes, error;
    if (!files::readFile(path, bytes, error)) return refused(kExitNoInput, error);
    if (bytes.empty()) return refused(kExitDataError, "the file is empty, not a meter reading");

    ReadingFile reading;
    // Zeros are looked for only after decoding, since in UTF-16 every ASCII character has a zero
    // byte.
    reading.text = decodeText(bytes);
    // The reader ends a text at its first zero, so a zero would silently cut the reading.
    if (const std::size_t zero = reading.text.find(u'\0'); zero != std::u16string::npos) {
        return refused(kExitDataError, "binary data (a zero character at character " +
                                           std::to_string(zero) + "), not a meter reading");
    }
    const app::ReadingCheck check = app::checkReading(reading.text);
    switch (check.kind) {
        case app::ReadingKind::Reading:
            return reading;
        case app::ReadingKind::MeterError:
            return refused(kExitMeterError, meterErrorText(check.detail));
        case app::ReadingKind::NoElement:
            return refused(kExitDataError, "no XML element in it, not a meter reading");
        case app::ReadingKind::NotAReading:
            break;
    }
    return refused(kExitDataError, "no MBusData element (its first element is <" +
                                       text::utf16ToAnsi(check.detail) + ">), not a meter reading");
}

}  // namespace cli
