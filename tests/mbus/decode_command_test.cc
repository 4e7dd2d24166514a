#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "mbus/decode_reply.h"
#include "tests/mbus/frames.h"

namespace {

using mbus::test::Bytes;
using mbus::test::concat;
using mbus::test::kamstrupHeader;
using mbus::test::longFrame;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs `duvaro-cli decode` with `arguments` and `input` on standard input.
// With `keepStandardInput` the program reads the test's own standard input instead.
ProgramRun runDecode(const std::vector<std::string>& arguments, const std::string& input = "",
                     bool keepStandardInput = false) {
    const char* buildDir = std::getenv("DUVARO_BUILD_DIR");
    const std::string program =
        std::string(buildDir != nullptr ? buildDir : ".") + "/cli/duvaro-cli";
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        if (!keepStandardInput) dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("decode")};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Inputs are small, far below a pipe's capacity, so writing all first cannot block.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) return {};
    close(in[1]);
    ProgramRun run;
    run.out = readAll(out[0]);
    run.err = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string hex(const Bytes& bytes, const char* separator) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += separator;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

const Bytes kReply = longFrame(concat(kamstrupHeader, {0x04, 0x06, 0x39, 0x30, 0x00, 0x00,  //
                                                       0x42, 0x6C, 0x67, 0x23}));

std::string expectedXml() {
    std::string xml;
    EXPECT_TRUE(mbus::decodeReplyXml(kReply.data(), static_cast<int>(kReply.size()), xml));
    return xml;
}

TEST(DecodeCommand, WritesDocumentFromArgumentsOrStandardInput) {
    const std::string xml = expectedXml();
    const std::string spaced = hex(kReply, " ");
    const std::string joined = hex(kReply, "");
    const ProgramRun fromArguments = runDecode({spaced.substr(0, 12), spaced.substr(12)});
    const ProgramRun fromJoined = runDecode({joined});
    const ProgramRun fromInput = runDecode({}, hex(kReply, "\n") + "\n");
    std::string upper = hex(Bytes(kReply.begin() + 4, kReply.end()), "\t");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const ProgramRun fromUpper = runDecode({}, "  68 19 19 68\r\n" + upper);
    for (const ProgramRun* run : {&fromArguments, &fromJoined, &fromInput, &fromUpper}) {
        EXPECT_EQ(run->status, 0) << run->err;
        EXPECT_EQ(run->out, xml);
        EXPECT_EQ(run->err, "");
    }
}

TEST(DecodeCommand, WarnsAboutFrameThatFailedItsChecks) {
    struct Case {
        std::size_t index;
        unsigned char value;
        const char* warning;
    };
    const Case cases[] = {
        {kReply.size() - 2, 0x00, "a wrong checksum 0x00 (the bytes give 0x"},
        {kReply.size() - 1, 0x17, "a bad stop byte 0x17 (0x16 expected)"},
        {3, 0x69, "a bad start byte 0x69 at the fourth byte (0x68 expected)"},
        {4, 0x09, "Unknown Control Code 0x09"},
    };
    for (const Case& c : cases) {
        Bytes frame = kReply;
        // The check sum follows a changed control code, so that only the code is wrong.
        if (c.index == 4) frame[frame.size() - 2] += c.value - frame[4];
        frame[c.index] = c.value;
        const ProgramRun run = runDecode({hex(frame, " ")});
        EXPECT_EQ(run.status, 0) << c.warning;
        EXPECT_EQ(run.out, expectedXml());
        EXPECT_EQ(run.err.rfind(std::string("duvaro-cli decode: warning: ") + c.warning, 0), 0u)
            << run.err;
    }
}

TEST(DecodeCommand, FrameLevelRejectionsKeepTheirOwnMessage) {
    Bytes tooLong = kReply;
    tooLong.push_back(0x00);
    Bytes lengthsDiffer = kReply;
    lengthsDiffer[2] ^= 0x01;
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string error;
    } cases[] = {
        {{"E5"}, "", "a single 0xE5 acknowledgement, not a data reply"},
        {{"10 5B FD 58 16"}, "", "a short frame (control code 0x5B), not a data reply"},
        {{hex(Bytes(kReply.begin(), kReply.end() - 3), " ")},
         "",
         "a cut frame: 3 more bytes are needed after the " + std::to_string(kReply.size() - 3) +
             " given"},
        {{hex(lengthsDiffer, " ")}, "", "wrong length fields: 0x19 and 0x18 differ"},
        {{"68 02 02 68 08 01 16"}, "", "wrong length field 0x02: C, A and CI alone take 3 bytes"},
        {{hex(tooLong, " ")},
         "",
         "more bytes than the frame holds: its length field gives 31 bytes, the input has 32"},
        {{"12 34"}, "", "a bad start byte 0x12 (a reply begins with 0x68)"},
        {{hex(longFrame({}, 0x72), " ")}, "", "Got zero data_size."},
        {{}, "", "no bytes to decode"},
        {{}, "# only a comment\n", "no bytes to decode"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runDecode(c.arguments, c.input);
        EXPECT_EQ(run.status, 3) << c.error;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "duvaro-cli decode: " + c.error + "\n");
    }
}

TEST(DecodeCommand, ReadsTheSimulatorsReplyFileText) {
    std::string text = "# the reply of a heat meter\n";
    for (std::size_t i = 0; i < kReply.size(); ++i) {
        text += (i % 8 == 0 ? "0x" : "") + hex({kReply[i]}, "") + (i % 8 == 7 ? "\n" : ", ");
    }
    const ProgramRun run = runDecode({}, text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expectedXml());
}

TEST(DecodeCommand, RefusesInputThatIsNotHexadecimalNamingTheWord) {
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string error;
    } cases[] = {
        {{"68", "zz"}, "", "argument 2: \"zz\" at column 1 is not hexadecimal bytes"},
        {{"6"}, "", "argument 1: \"6\" at column 1 is not hexadecimal bytes"},
        {{}, "68 1", "\"1\" at column 4 is not hexadecimal bytes"},
        {{}, "68\n6 8", "\"6\" at line 2, column 1 is not hexadecimal bytes"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runDecode(c.arguments, c.input);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("duvaro-cli decode: " + c.error + "\nusage: duvaro-cli decode", 0),
                  0u)
            << run.err;
    }
}

// A terminal as standard input gets the usage at once instead of a silent wait.
TEST(DecodeCommand, NoArgumentOnATerminalPrintsTheUsage) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    const int terminalFd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalFd, 0);
    const int saved = dup(0);
    dup2(terminalFd, 0);
    close(terminalFd);
    const ProgramRun run = runDecode({}, "", /*keepStandardInput=*/true);
    dup2(saved, 0);
    close(saved);
    close(master);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err,
              "duvaro-cli decode: no reply bytes given\n"
              "usage: duvaro-cli decode [--format xml|json|table|explain] [HEX ...]\n"
              "  decodes one reply frame written as hexadecimal bytes (\"68 1F 1F 68 ...\", "
              "\"0x68,\"\n  \"# comments\") in the arguments, or on standard input when there "
              "are none\n"
              "  --format  xml: the reply's XML document (the default); json or table: what each "
              "record\n            means (function, storage, tariff, subunit, quantity, scaled "
              "value, unit);\n            explain: the frame byte by byte\n");
}

TEST(DecodeCommand, HelpGoesToStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun run = runDecode({option});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("usage: duvaro-cli decode", 0), 0u);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
