#include "cli/decode_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/frame_check.h"
#include "cli/option_reader.h"
#include "files/read_file.h"
#include "mbus/decode_reply.h"
#include "mbus/hex_bytes.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: duvaro-cli decode [HEX ...]\n"
    "  decodes one reply frame written as hexadecimal bytes (\"68 1F 1F 68 ...\", \"0x68,\"\n"
    "  \"# comments\") in the arguments, or on standard input when there are none\n";

int usageError(const std::string& problem) { return reportUsageError("decode", problem, kUsage); }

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

}  // namespace

int runDecodeCommand(int argc, char** argv) {
    std::vector<unsigned char> bytes;
    std::string problem;
    if (argc > 1 && argv[1][0] == '-') {
        // No reply byte starts with "-": the arguments are options, of which decode has only
        // --help, read as every command reads them.
        if (readOptions({argv + 1, argv + argc}, {}, {}, problem) == OptionsRead::Help) {
            std::fputs(kUsage, stdout);
            return kExitSuccess;
        }
        return usageError(problem);
    }
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            if (!mbus::readHexBytes(argv[i], bytes, problem)) {
                return usageError("argument " + std::to_string(i) + ": " + problem);
            }
        }
    } else {
        // Nobody types a frame at a prompt that gives no hint; say what is expected instead.
        if (::isatty(STDIN_FILENO)) return usageError("no reply bytes given");
        std::string input;
        if (!readStandardInput(input, problem)) {
            std::fprintf(stderr, "duvaro-cli decode: %s\n", problem.c_str());
            return kExitNoInput;
        }
        if (!mbus::readHexBytes(input, bytes, problem)) return usageError(problem);
    }

    const FrameCheck frame = checkReplyFrame(bytes);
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
