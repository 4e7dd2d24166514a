#include "cli/decode_command.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "mbus/decode_reply.h"

namespace cli {
namespace {

constexpr int EXIT_DECODED = 0;
constexpr int EXIT_NOT_DECODED = 3;
constexpr int EXIT_USAGE = 64;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// Appends the bytes written in `text` to `bytes`. Bytes are pairs of hexadecimal digits, which may
/// stand together ("6803") or apart ("68 03"); a digit may not be split from its partner by a
/// blank, so "6 8" is refused rather than guessed.
bool parseHexBytes(std::string_view text, std::vector<unsigned char>& bytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) return false;
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<unsigned char>(high << 4 | low));
        i += 2;
    }
    return true;
}

int usage() {
    std::fputs(
        "usage: duvaro-cli decode [HEX ...]   (hexadecimal reply bytes, or on standard input)\n",
        stderr);
    return EXIT_USAGE;
}

}  // namespace

int runDecodeCommand(int argc, char** argv) {
    std::vector<unsigned char> bytes;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            if (!parseHexBytes(argv[i], bytes)) return usage();
        }
    } else {
        const std::string input{std::istreambuf_iterator<char>(std::cin),
                                std::istreambuf_iterator<char>()};
        if (!parseHexBytes(input, bytes)) return usage();
    }
    // A reply frame has at most 261 bytes; anything longer is refused by the decoder, so the
    // length passed on is capped rather than allowed to wrap.
    const int length = bytes.size() > 1024 ? 1024 : static_cast<int>(bytes.size());
    std::string xml;
    if (!mbus::decodeReplyXml(bytes.data(), length, xml)) {
        std::fprintf(stderr, "duvaro-cli decode: %s\n", mbus::decoderErrorText());
        return EXIT_NOT_DECODED;
    }
    // The hand-off also renders a frame that failed its checks (check sum, stop byte, control
    // code); the decoder's text then names the failure, which a user decoding a capture must see.
    if (mbus::decoderErrorText()[0] != '\0') {
        std::fprintf(stderr, "duvaro-cli decode: warning: %s\n", mbus::decoderErrorText());
    }
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return std::fflush(stdout) == 0 ? EXIT_DECODED : EXIT_NOT_DECODED;
}

}  // namespace cli
