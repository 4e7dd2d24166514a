#include "cli/decode_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/decode_formats.h"
#include "cli/exit_status.h"
#include "cli/frame_check.h"
#include "cli/option_reader.h"
#include "files/read_file.h"
#include "mbus/decode_reply.h"
#include "mbus/hex_bytes.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: duvaro-cli decode [--format xml|json|table|explain] [HEX ...]\n"
    "  decodes one reply frame written as hexadecimal bytes (\"68 1F 1F 68 ...\", \"0x68,\"\n"
    "  \"# comments\") in the arguments, or on standard input when there are none\n"
    "  --format  xml: the reply's XML document (the default); json or table: what each record\n"
    "            means (function, storage, tariff, subunit, quantity, scaled value, unit);\n"
    "            explain: the frame byte by byte\n";

int usageError(const std::string& problem) { return reportUsageError("decode", problem, kUsage); }

int notDecoded(const std::string& reason) {
    std::fprintf(stderr, "duvaro-cli decode: %s\n", reason.c_str());
    return kExitBadReply;
}

bool readStandardInput(std::string& text) {
    char buffer[65536];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        text.append(buffer, count);
        if (text.size() > files::kMaxInputSize) return false;
    }
    return std::ferror(stdin) == 0;
}

// The explanation comes out for any bytes, the other forms only for a reply they can read.
int writeMeaning(const std::vector<unsigned char>& bytes, DecodeFormat format,
                 const FrameCheck& frame) {
    std::string text;
    std::string reason;
    bool decoded = false;
    if (frame.verdict != FrameVerdict::NotDecoded || format == DecodeFormat::Explain) {
        decoded = formatReplyMeaning(bytes, format, text, reason);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (frame.verdict == FrameVerdict::NotDecoded) return notDecoded(frame.message);
    if (!decoded) {
        return notDecoded(frame.verdict == FrameVerdict::Flawed ? frame.message + "; " + reason
                                                                : reason);
    }
    if (frame.verdict == FrameVerdict::Flawed) {
        std::fprintf(stderr, "duvaro-cli decode: warning: %s\n", frame.message.c_str());
    }
    return kExitSuccess;
}

}  // namespace

int runDecodeCommand(int argc, char** argv) {
    std::vector<unsigned char> bytes;
    std::string problem;
    DecodeFormat format = DecodeFormat::Xml;
    bool hexArguments = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return kExitSuccess;
        }
        // Hexadecimal words never begin with "--", so the option may stand anywhere.
        if (std::strncmp(argv[i], "--format", 8) == 0 &&
            (argv[i][8] == '\0' || argv[i][8] == '=')) {
            const char* value = argv[i][8] == '=' ? argv[i] + 9 : nullptr;
            if (argv[i][8] == '\0' && i + 1 < argc) value = argv[++i];
            if (value == nullptr) return usageError(std::string(argv[i]) + " needs a value");
            if (!parseDecodeFormat(value, format)) {
                return usageError(std::string("unknown format ") + value);
            }
            continue;
        }
        hexArguments = true;
        if (!mbus::readHexBytes(argv[i], bytes, problem)) {
            return usageError("argument " + std::to_string(i) + ": " + problem);
        }
    }
    if (!hexArguments) {
        // Nobody types a frame at a prompt that gives no hint; say what is expected instead.
        if (::isatty(STDIN_FILENO)) return usageError("no reply bytes given");
        std::string input;
        if (!readStandardInput(input)) {
            return usageError("cannot read the standard input, or it holds more than " +
                              files::sizeText(files::kMaxInputSize));
        }
        if (!mbus::readHexBytes(input, bytes, problem)) return usageError(problem);
    }

    const FrameCheck frame = checkReplyFrame(bytes);
    if (format != DecodeFormat::Xml) return writeMeaning(bytes, format, frame);
    // What passes the check is one frame of at most 261 bytes, so its length fits an int.
    if (frame.verdict == FrameVerdict::NotDecoded) return notDecoded(frame.message);
    std::string xml;
    if (!mbus::decodeReplyXml(bytes.data(), static_cast<int>(bytes.size()), xml)) {
        const std::string reason = mbus::decoderErrorText();
        return notDecoded(frame.verdict == FrameVerdict::Flawed ? frame.message + "; " + reason
                                                                : reason);
    }
    // The hand-off also renders a frame that failed its checks; a user decoding a capture
    // must see which.
    if (frame.verdict == FrameVerdict::Flawed) {
        std::fprintf(stderr, "duvaro-cli decode: warning: %s\n", frame.message.c_str());
    }
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return kExitSuccess;
}

}  // namespace cli
