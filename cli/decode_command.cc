#include "cli/decode_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/decode_formats.h"
#include "cli/exit_status.h"
#include "cli/frame_check.h"
#include "cli/option_table.h"
#include "files/read_file.h"
#include "mbus/decode_reply.h"
#include "mbus/hex_bytes.h"

namespace cli {
namespace {

constexpr const char* kSummary =
    "Decodes one reply frame written as hexadecimal bytes (\"68 1F 1F 68 ...\", \"0x68,\",\n"
    "\"# comments\") in the arguments, or on standard input when there are none.\n";

int notDecoded(const std::string& reason) {
    std::fprintf(stderr, "duvaro-cli decode: %s\n", reason.c_str());
    return kExitBadReply;
}

// The whole standard input, at most `files::kMaxInputSize` bytes; else the reason.
bool readStandardInput(std::string& text, std::string& problem) {
    char buffer[65536];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        text.append(buffer, count);
        if (text.size() > files::kMaxInputSize) {
            problem = "the standard input holds more than the " +
                      files::sizeText(files::kMaxInputSize) + " that an input may have";
            return false;
        }
    }
    if (std::ferror(stdin) == 0) return true;
    problem = std::string("cannot read the standard input: ") + std::strerror(errno);
    return false;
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
    int words = 0;
    // Hexadecimal words never begin with "-": such arguments are options, which decode reads
    // as every command reads them, wherever they stand among the words.
    OptionTable table("decode", kSummary);
    table.add({"--format", "xml|json|table|explain",
               [&format](const std::string& value) {
                   if (parseDecodeFormat(value, format)) return std::string();
                   return "unknown format " + value;
               },
               "xml: the reply's XML document (the default); json or table: what each record "
               "means (function, storage, tariff, subunit, quantity, scaled value, unit); "
               "explain: the frame byte by byte"});
    table.takeArguments(
        "HEX",
        [&](const std::string& word) {
            ++words;
            std::string why;
            if (mbus::readHexBytes(word, bytes, why)) return std::string();
            return "argument " + std::to_string(words) + ": " + why;
        },
        "the reply's bytes");
    if (int status = 0; !readCommandLine(table, argc, argv, status)) return status;
    if (words == 0) {
        // Nobody types a frame at a prompt that gives no hint; say what is expected instead.
        if (::isatty(STDIN_FILENO)) return table.usageError("no reply bytes given");
        std::string input;
        if (!readStandardInput(input, problem)) {
            std::fprintf(stderr, "duvaro-cli decode: %s\n", problem.c_str());
            return kExitNoInput;
        }
        if (!mbus::readHexBytes(input, bytes, problem)) return table.usageError(problem);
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
