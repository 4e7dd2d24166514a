/*
 * Drives the built duvaro-cli as a child process and checks the exit status, standard output and
 * standard error of its decode subcommand. A test spells frame bytes with hex and hands the text
 * to runDecode as arguments or standard input; runDecode goes through runProgram, which forks,
 * feeds the pipes and collects a ProgramRun. XML output is compared with what the library decoder
 * gives inside the test process, while JSON output is read back by a Python child. The statuses
 * expected are 0 for a decoded reply even if it was flawed, 3 for one that cannot be decoded and
 * 64 for wrong usage.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "mbus/decode_reply.h"
#include "sim/samples.h"
#include "tests/mbus/frames.h"

namespace {

using mbus::test::Bytes;
using mbus::test::concat;
using mbus::test::kamstrupHeader;
using mbus::test::longFrame;

// status is the exit code of a child that ended by itself. It is -1 when the pipes could not be
// made, the input could not be written or a signal ended the child, so it matches none of the
// statuses the tests expect.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until end of file, which a pipe gives once no process holds its write end; a read error
// ends the text too. The caller must have closed its own copy of the write end first, or the loop
// waits forever.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs `program` with `arguments` and `input` on standard input. With `keepStandardInput` the
// program reads the test's own standard input instead.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input, bool keepStandardInput = false) {
    // Index 0 of a pair is the read end and index 1 the write end: the child uses in[0], out[1]
    // and err[1], the parent the other three.
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        if (!keepStandardInput) dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Descriptors 0 to 2 now refer to the pipes, so the six originals can go. A copy of in[1]
        // left open in the child would keep its standard input from ever reaching end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // execv wants pointers to non-const char with a null pointer at the end. They point into
        // program and arguments, which outlive the call, and argv[0] is the program's path.
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached when execv fails, for instance because the program is not there; 127 is the
        // shell's code for a command not found. _exit skips the exit handlers and stream buffers
        // that the fork copied from the test process.
        _exit(127);
    }
    // While the parent held out[1] or err[1], readAll would not see the end of the child's output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Inputs are small, far below a pipe's capacity, so writing all first cannot block.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) return {};
    // This close is what ends the child's standard input. With empty input nothing was written,
    // and the program meets end of file at once.
    close(in[1]);
    ProgramRun run;
    // Standard output is read to its end before standard error, so what the program writes to
    // standard error has to fit in that pipe meanwhile.
    run.out = readAll(out[0]);
    run.err = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Waiting comes after the reads: a child blocked on a full output pipe would not exit, and the
    // parent would wait for it in vain.
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs `duvaro-cli decode` with `arguments` and `input` on standard input.
ProgramRun runDecode(const std::vector<std::string>& arguments, const std::string& input = "",
                     bool keepStandardInput = false) {
    // Without the variable the path is relative to the working directory, ./cli/duvaro-cli. execv
    // does not search PATH, so the path must lead to the program itself.
    const char* buildDir = std::getenv("DUVARO_BUILD_DIR");
    const std::string program =
        std::string(buildDir != nullptr ? buildDir : ".") + "/cli/duvaro-cli";
    std::vector<std::string> decode = {"decode"};
    decode.insert(decode.end(), arguments.begin(), arguments.end());
    return runProgram(program, decode, input, keepStandardInput);
}

// Writes two lower-case digits for a byte and puts the separator between bytes, not after the
// last: {0x68, 0x19} gives "68 19" with a space and "6819" with an empty separator.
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

// A valid reply with two records: the 32-bit energy 0x3039, which is 12345, and a 16-bit date in
// storage 1. The data takes 12 + 10 = 22 bytes, so the length fields hold 25 (0x19), the frame has
// 7 + 22 + 2 = 31 bytes and the check sum is 0xC9. Expected messages further down rest on these
// numbers.
const Bytes kReply = longFrame(concat(kamstrupHeader, {0x04, 0x06, 0x39, 0x30, 0x00, 0x00,  //
                                                       0x42, 0x6C, 0x67, 0x23}));

// Decodes kReply with the library to get the document that the program must print byte for byte. A
// failed decode is recorded as a test failure, and the text returned is then empty.
std::string expectedXml() {
    std::string xml;
    EXPECT_TRUE(mbus::decodeReplyXml(kReply.data(), static_cast<int>(kReply.size()), xml));
    return xml;
}

// One frame in four spellings must give one and the same document, with nothing on standard error.
TEST(DecodeCommand, WritesDocumentFromArgumentsOrStandardInput) {
    const std::string xml = expectedXml();
    const std::string spaced = hex(kReply, " ");
    const std::string joined = hex(kReply, "");
    // Twelve characters are the first four bytes with their spaces, "68 19 19 68 ", so neither
    // argument is a frame by itself and the program has to join them.
    const ProgramRun fromArguments = runDecode({spaced.substr(0, 12), spaced.substr(12)});
    const ProgramRun fromJoined = runDecode({joined});
    const ProgramRun fromInput = runDecode({}, hex(kReply, "\n") + "\n");
    std::string upper = hex(Bytes(kReply.begin() + 4, kReply.end()), "\t");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The first four bytes are spelled out here, which is why upper starts at byte 4, the control
    // code. This input mixes leading blanks, a CRLF, tabs and upper-case digits.
    const ProgramRun fromUpper = runDecode({}, "  68 19 19 68\r\n" + upper);
    for (const ProgramRun* run : {&fromArguments, &fromJoined, &fromInput, &fromUpper}) {
        EXPECT_EQ(run->status, 0) << run->err;
        EXPECT_EQ(run->out, xml);
        EXPECT_EQ(run->err, "");
    }
}

// The bytes changed here lie outside the reply's data, so the document stays that of the sound
// frame and the status stays 0; the flaw shows as a warning on standard error.
TEST(DecodeCommand, WarnsAboutFrameThatFailedItsChecks) {
    struct Case {
        std::size_t index;
        unsigned char value;
        const char* warning;
    };
    // The texts are compared as beginnings of the output, so the check sum case can stop before
    // the computed value.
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
        // The code is replaced after the check sum was adjusted by the difference, 0x09 - 0x08 =
        // 1, which turns 0xC9 into 0xCA. In the other order the difference would be 0.
        frame[c.index] = c.value;
        const ProgramRun run = runDecode({hex(frame, " ")});
        EXPECT_EQ(run.status, 0) << c.warning;
        EXPECT_EQ(run.out, expectedXml());
        EXPECT_EQ(run.err.rfind(std::string("duvaro-cli decode: warning: ") + c.warning, 0), 0u)
            << run.err;
    }
}

// Input that is no whole data reply ends with status 3, an empty standard output and exactly one
// line of error, so a script can tell it from wrong usage.
TEST(DecodeCommand, FrameLevelRejectionsKeepTheirOwnMessage) {
    Bytes tooLong = kReply;
    tooLong.push_back(0x00);
    Bytes lengthsDiffer = kReply;
    // Turns the second length field from 0x19 into 0x18 and leaves the first alone.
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
        // Lines of eight bytes, with 0x on the first byte of a line and no comma after the eighth.
        // The 31st byte ends the text with ", ", so the program must take mixed prefixes and a
        // trailing comma.
        text += (i % 8 == 0 ? "0x" : "") + hex({kReply[i]}, "") + (i % 8 == 7 ? "\n" : ", ");
    }
    const ProgramRun run = runDecode({}, text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expectedXml());
}

// A malformed word is wrong usage, so the status is 64 and the usage follows. Positions count from
// 1: in "68 1" the lone digit stands at column 4. In "68\n6 8" the digits 6 and 8 must not be
// joined into a byte, and the message names the line too.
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

// What the records mean, as JSON read back by Python's own parser: the simulated heat meter's
// two "Energy" records differ in storage, and 725 at 10^-1 deg C comes out as 72.5.
TEST(DecodeCommand, JsonFormatReadsBackWithAnIndependentParser) {
    const Bytes heat = sim::findSample("heat")->reply;
    const ProgramRun run = runDecode({"--format", "json", hex(heat, " ")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const char* script =
        "import json, sys\n"
        "reply = json.load(sys.stdin)\n"
        "meter = reply['identification']\n"
        "print(meter['id'], meter['manufacturer'], meter['medium'], meter['access_number'])\n"
        "for r in reply['records']:\n"
        "    print('|'.join(json.dumps(r[k]) for k in ('id', 'name', 'function', 'storage',\n"
        "          'tariff', 'subunit', 'quantity', 'value', 'unit', 'modifiers')))\n";
    const ProgramRun python = runProgram("/usr/bin/python3", {"-c", script}, run.out);
    EXPECT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(
        python.out,
        "06479587 KAM heat_outlet 26\n"
        R"(0|"Energy"|"instantaneous"|0|0|0|"energy"|12345000|"Wh"|[])"
        "\n"
        R"(1|"Volume"|"instantaneous"|0|0|0|"volume"|123.456|"m\u00b3"|[])"
        "\n"
        R"(2|"Volume flow"|"instantaneous"|0|0|0|"volume_flow"|0.345|"m\u00b3/h"|[])"
        "\n"
        R"(3|"Power"|"instantaneous"|0|0|0|"power"|1234|"W"|[])"
        "\n"
        R"(4|"Flow temperature"|"instantaneous"|0|0|0|"flow_temperature"|72.5|"\u00b0C"|[])"
        "\n"
        R"(5|"Return temperature"|"instantaneous"|0|0|0|"return_temperature"|42.3|"\u00b0C"|[])"
        "\n"
        R"(6|"Temperature Difference"|"instantaneous"|0|0|0|"temperature_difference"|30.2|"K"|[])"
        "\n"
        R"(7|"On time"|"instantaneous"|0|0|0|"on_time"|8760|"h"|[])"
        "\n"
        R"(8|"Time Point"|"instantaneous"|0|0|0|"datetime"|"2026-12-22T14:30:00"|null|[])"
        "\n"
        R"(9|"Energy"|"instantaneous"|1|0|0|"energy"|11000000|"Wh"|[])"
        "\n"
        R"(10|"Time Point"|"instantaneous"|1|0|0|"date"|"2026-12-01"|null|[])"
        "\n"
        R"(11|"Fabrication number"|"instantaneous"|0|0|0|"fabrication_number"|12345678|null|[])"
        "\n"
        R"(12|"Error flags"|"instantaneous"|0|0|0|"error_flags"|0|null|[])"
        "\n");
}

// A meter's plain-text unit with control characters and bytes that are no UTF-8 still gives a
// document that a strict parser takes.
TEST(DecodeCommand, JsonStaysValidWhateverTheMeterSends) {
    // The first record has a unit of four bytes, sent last character first: 0xFF, a quote, a line
    // feed, 0xC3. Read backwards, the two bytes that are no UTF-8 become U+FFFD and the others are
    // escaped. The second record is a two-byte text, zero and backslash, whose zero does not
    // appear in the value.
    const Bytes frame = longFrame(concat(kamstrupHeader, {0x01, 0x7C, 0x04, 0xFF, '"', 0x0A, 0xC3,
                                                          0x05, 0x0D, 0x13, 0x02, 0x00, '\\'}));
    const ProgramRun run = runDecode({"--format=json", hex(frame, " ")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Reading the raw bytes and decoding them strictly makes Python fail with a nonzero status on
    // a single invalid byte, where its text input could depend on the locale.
    const char* script =
        "import json, sys\n"
        "records = json.loads(sys.stdin.buffer.read().decode('utf-8', 'strict'))['records']\n"
        "print(json.dumps([(r['unit'], r['value']) for r in records]))\n";
    const ProgramRun python = runProgram("/usr/bin/python3", {"-c", script}, run.out);
    EXPECT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(python.out, R"([["\ufffd\n\"\ufffd", 5], ["m\u00b3", "\\"]])"
                          "\n");
}

TEST(DecodeCommand, FormatsBesideTheDocument) {
    // The default and --format xml give the same document.
    const ProgramRun xml = runDecode({"--format", "xml", hex(kReply, " ")});
    EXPECT_EQ(xml.status, 0);
    EXPECT_EQ(xml.out, expectedXml());

    // The option is also taken after the bytes. The record's 12345 comes out scaled to the unit
    // shown, as 12345000 Wh.
    const ProgramRun table = runDecode({hex(kReply, " "), "--format", "table"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("\n0   Energy      instantaneous  0        0       0        energy    "
                             "12345000    Wh\n"),
              std::string::npos)
        << table.out;

    const ProgramRun explain = runDecode({"--format=explain", hex(kReply, " ")});
    EXPECT_EQ(explain.status, 0) << explain.err;
    EXPECT_EQ(explain.out.rfind("    0  68                       start of a long frame\n", 0), 0u);

    // A short header, which the document does not read: the meaning does, without names.
    const Bytes shortHeader =
        longFrame({0x2A, 0x00, 0x00, 0x00, 0x04, 0x06, 0x39, 0x30, 0x00, 0x00}, 0x7A);
    EXPECT_EQ(runDecode({hex(shortHeader, " ")}).status, 3);
    const ProgramRun json = runDecode({"--format", "json", hex(shortHeader, " ")});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"({"id":0,"name":null,"function":"instantaneous")"), std::string::npos)
        << json.out;

    // A flawed frame warns as the document does.
    Bytes flawed = kReply;
    // Flipping all eight bits gives a different check sum whatever it was, here 0x36 instead of
    // 0xC9.
    flawed[flawed.size() - 2] ^= 0xFF;
    const ProgramRun warned = runDecode({"--format", "json", hex(flawed, " ")});
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err.rfind("duvaro-cli decode: warning: a wrong checksum", 0), 0u)
        << warned.err;
}

// The explain format prints what it can of a cut frame on standard output and still returns 3 with
// the usual error, so callers must not take output as success. The cut frame has 31 - 3 = 28
// bytes.
TEST(DecodeCommand, UnreadableRepliesFailWhileTheExplanationComesOut) {
    const Bytes cut(kReply.begin(), kReply.end() - 3);
    const ProgramRun explained = runDecode({"--format", "explain", hex(cut, " ")});
    EXPECT_EQ(explained.status, 3);
    EXPECT_NE(explained.out.find("the frame ends here: 3 more bytes expected\n"), std::string::npos)
        << explained.out;
    EXPECT_EQ(explained.err, "duvaro-cli decode: a cut frame: 3 more bytes are needed after the " +
                                 std::to_string(cut.size()) + " given\n");

    const ProgramRun unknownCi =
        runDecode({"--format", "table", hex(longFrame({0x01}, 0x51), " ")});
    EXPECT_EQ(unknownCi.status, 3);
    EXPECT_EQ(unknownCi.out, "");
    EXPECT_EQ(unknownCi.err, "duvaro-cli decode: unknown control information 0x51\n");

    // E5 alone ends with 3, so 64 shows that a bad option wins over the frame. The second list
    // ends in --format without a value.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--format", "yaml", "E5"}, {"E5", "--format"}}) {
        const ProgramRun run = runDecode(arguments);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(runDecode({"--format", "yaml", "E5"})
                  .err.rfind("duvaro-cli decode: unknown format yaml\n", 0),
              0u);
}

// A terminal as standard input gets the usage at once instead of a silent wait.
TEST(DecodeCommand, NoArgumentOnATerminalPrintsTheUsage) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a pointer to static storage, so the name is copied at once.
    const std::string terminal = ptsname(master);
    const int terminalFd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalFd, 0);
    // The ASSERTs stand before this swap because a failing one returns from the test, which would
    // leave descriptor 0 on the pseudo-terminal for the tests after it.
    const int saved = dup(0);
    dup2(terminalFd, 0);
    close(terminalFd);
    const ProgramRun run = runDecode({}, "", /*keepStandardInput=*/true);
    // Standard input is put back before the results are checked. The master stays open until the
    // child has ended, since closing it hangs up the terminal the child reads.
    dup2(saved, 0);
    close(saved);
    close(master);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err,
              "duvaro-cli decode: no reply bytes given\n"
              "usage: duvaro-cli decode [OPTIONS] [HEX...]\n"
              "Decodes one reply frame written as hexadecimal bytes (\"68 1F 1F 68 ...\", "
              "\"0x68,\",\n\"# comments\") in the arguments, or on standard input when there "
              "are none.\n"
              "  --format xml|json|table|explain  xml: the reply's XML document (the default); "
              "json or table:\n"
              "                                   what each record means (function, storage, "
              "tariff, subunit,\n"
              "                                   quantity, scaled value, unit); explain: the "
              "frame byte by\n"
              "                                   byte\n"
              "  HEX                              the reply's bytes\n");
}

// Help that was asked for is a success on standard output, unlike the same usage text after an
// error, which goes to standard error with 64.
TEST(DecodeCommand, HelpGoesToStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun run = runDecode({option});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("usage: duvaro-cli decode", 0), 0u);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
