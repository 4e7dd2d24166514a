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
ProgramRun runDecode(const std::vector<std::string>& arguments, const std::string& input = "") {
    const char* buildDir = std::getenv("DUVARO_BUILD_DIR");
    const std::string program =
        std::string(buildDir != nullptr ? buildDir : ".") + "/cli/duvaro-cli";
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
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
    Bytes frame = kReply;
    frame[frame.size() - 2] ^= 0x01;
    const ProgramRun run = runDecode({hex(frame, " ")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expectedXml());
    EXPECT_NE(run.err.find("warning: Invalid checksum (0x"), std::string::npos) << run.err;
}

TEST(DecodeCommand, ReportsUndecodableReply) {
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        const char* error;
    } cases[] = {
        {{"E5"}, "", "Unknown control information 0x00"},
        {{hex(longFrame({}, 0x72), " ")}, "", "Got zero data_size."},
        {{}, "", "Unknown control information 0x00"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runDecode(c.arguments, c.input);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

TEST(DecodeCommand, RefusesInputThatIsNotHexadecimal) {
    const struct {
        std::vector<std::string> arguments;
        std::string input;
    } cases[] = {{{"68", "zz"}, ""}, {{"6"}, ""},    {{}, "68 1"},
                 {{}, "6 8"},        {{"0x68"}, ""}, {{"--help"}, ""}};
    for (const auto& c : cases) {
        const ProgramRun run = runDecode(c.arguments, c.input);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("usage: duvaro-cli decode", 0), 0u) << run.err;
    }
}

}  // namespace
