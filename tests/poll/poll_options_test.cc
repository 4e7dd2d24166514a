/*
 * Runs the built poll command with broken poll files, contradictory options or unusable files, and
 * checks that it ends at once with the right exit status and message. Each test writes its input
 * into a scratch folder, and runPoll starts the program there, waits for its end and returns what
 * it wrote. The tests then compare the status and the text exactly, so a change of wording in the
 * program has to be made here too. Status 64 stands for mistakes in options or in the poll file's
 * content, 66 for files that cannot be read or used.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/poll/poll_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;

// The result of one run; status keeps -1 when the process could not be started or did not end
// within the wait, so it can match neither 64 nor 66.
struct Refusal {
    int status = -1;
    std::string firstLine;  ///< what the poll wrote first, without its line end
    std::string output;     ///< all it wrote
};

// Runs a poll that must be refused at start. A bound on its rounds keeps a poll that takes the
// command line after all from running on.
Refusal runPoll(const std::string& folder, std::vector<std::string> args) {
    // The subcommand has to come before its options, so it goes in front of whatever the test
    // passed.
    args.insert(args.begin(), "poll");
    // "--db" stands last because its value, the database path in the scratch folder, is pushed
    // right after the loop.
    for (const char* bound : {"--count", "1", "--drain-timeout", "1s", "--db"})
        args.push_back(bound);
    args.push_back(folder + "/readings.sqlite");
    poll_test::ChildProcess poll;
    Refusal refusal;
    // This covers only a process that could not be created. A program that could not be executed
    // does start, then ends with status 127, which fails the status check in the tests.
    if (!poll.start(poll_test::cliPath(), args, folder + "/log")) return refusal;
    // The log is read only after the wait, when the ended program has written all it will. After a
    // timeout the status is -1, and the destructor of the child kills it when this function
    // returns.
    refusal.status = poll.wait(60s);
    refusal.output = poll_test::fileText(folder + "/log");
    // Output without a line end gives npos, and substr then takes the whole text; empty output
    // gives an empty first line.
    refusal.firstLine = refusal.output.substr(0, refusal.output.find('\n'));
    return refusal;
}

std::string writeFile(const std::string& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller can start a program that reads the file. An existing file is replaced, which lets
    // the loops below reuse one name.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(PollOptions, MistakesInThePollFileAreRefusedWithTheirLine) {
    const std::string folder = test_support::scratchFolder("poll-file");
    const std::string line1 = "[line1]\nport=/dev/null\nids=06479587\n";
    // Blank lines and comments count towards the line number, as in the case of every= given
    // twice: heading 1, first key 2, comment 3, second key 4. That case also shows that "Every"
    // and "every" are one key, and the meter case that 6479587 and 06479587 are one number,
    // reported with 8 digits.
    const struct {
        std::string text;
        std::string problem;  ///< after "FILE, "
    } cases[] = {
        {"[poll]\nevry=1m\n" + line1, "line 2: unknown key evry= in [poll]"},
        {"[line1]\nport=/dev/null\nadresses=1 2\n", "line 3: unknown key adresses= in [line1]"},
        {"[line0]\nport=/dev/null\nids=06479587\n",
         "line 1: unknown section [line0] (a poll file has [poll], [mqtt], [modbus], [meter] "
         "and [line1] to [line99])"},
        {line1 + "\n[line1]\nport=/dev/ttyS1\nids=12345678\n",
         "line 5: [line1] is given twice (first on line 1)"},
        {"[poll]\nevery=1m\n# again\nEvery = 5m\n" + line1,
         "line 4: every= is given twice in [poll] (first on line 2)"},
        {"[line1]\nport=/dev/null\nids=06479587, 6479587\n",
         "line 3: the meter 06479587 is given twice in [line1]"},
        {"[line1]\nport=/dev/null\naddresses=3 3\n",
         "line 3: the primary address 3 is given twice in [line1]"},
        {line1 + "[line2]\nport=/dev/null\naddresses=1\n",
         "line 4: [line2] names the port /dev/null of [line1] again; list all its meters in one "
         "section"},
        {"[line2]\nids=06479587\n", "line 1: [line2] names no port="},
        {"[mqtt]\nha-discovery=true\n" + line1,
         "line 2: [mqtt] ha-discovery= goes with a broker: url= in [mqtt] or --mqtt"},
        {"[mqtt]\nca=/etc/duvaro/ca.pem\n" + line1,
         "line 2: [mqtt] ca= goes with a broker: url= in [mqtt] or --mqtt"},
        {"[poll]\nevery=1ms\n" + line1,
         "line 2: [poll] every=1ms is shorter than the shortest round, 1s"},
        {"[poll]\nlog-format=json\n" + line1,
         "line 2: [poll] log-format= takes plain or time, not json"},
        {"port=/dev/null\n" + line1, "line 1: port= stands before any [section]"},
        {"[line1]\nport /dev/null\n",
         "line 2: neither a [section] nor a key=value setting: port /dev/null"},
    };
    for (const auto& c : cases) {
        const std::string config = writeFile(folder + "/poll.ini", c.text);
        // Only the configuration is passed, so the refusal comes from the file and not from a
        // clash with other options.
        const Refusal refusal = runPoll(folder, {"--config", config});
        EXPECT_EQ(refusal.status, 64) << c.problem << "\n" << refusal.output;
        // Only the first line is compared, since more text may follow it; the full output is
        // printed when the status differs.
        EXPECT_EQ(refusal.firstLine, "duvaro-cli poll: " + config + ", " + c.problem);
    }
}

// The dialect of the profile: names in any case, blanks, quotes, comments, CRLF and a
// byte-order mark; the file's meters are then refused for a reason of their own.
TEST(PollOptions, ThePollFileKeepsTheProfilesDialect) {
    const std::string folder = test_support::scratchFolder("poll-dialect");
    const std::string config =
        writeFile(folder + "/poll.ini",
                  "\xEF\xBB\xBF; poll\r\n[POLL] ; the schedule\r\nEvery = \"2m\"\r\n"
                  "[Line7]\r\nPort=/dev/null\r\n  IDS = 06479587 , 0647958x\r\n");
    const Refusal refusal = runPoll(folder, {"--config", config});
    EXPECT_EQ(refusal.status, 64) << refusal.output;
    EXPECT_EQ(refusal.firstLine,
              "duvaro-cli poll: " + config +
                  ", line 6: the meter number must have 7 or 8 digits, or be 16 hexadecimal "
                  "characters: 0647958x in [line7]");
}

TEST(PollOptions, ACommandLineThatWouldPollWronglyIsRefused) {
    const std::string folder = test_support::scratchFolder("poll-command-line");
    const std::vector<std::string> meter = {"--port", "/dev/null", "--id", "06479587"};
    const std::string config =
        writeFile(folder + "/poll.ini", "[line1]\nport=/dev/null\nbaud=2400\nids=06479587\n");
    // Puts a complete port and meter before the extra options, so the case fails for its extra
    // options and not for a missing meter. The argument is taken by value because it is changed
    // and returned.
    const auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), meter.begin(), meter.end());
        return extra;
    };
    // 999ms lies just below the limit of 1s. The long meter number is given once in lower and once
    // in upper case and must count as the same meter, named in upper case. Cases with --address,
    // --bus or --config bring their own arguments instead of using the helper.
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {with({"--every", "1ms"}), "--every 1ms is shorter than the shortest round, 1s"},
        {with({"--every", "999ms"}), "--every 999ms is shorter than the shortest round, 1s"},
        {with({"--mqtt", ""}), "--mqtt needs a value, not an empty one"},
        {with({"--id", "6479587"}), "the meter 06479587 is given twice"},
        {with({"--id", "064795872d2c0804", "--id", "064795872D2C0804"}),
         "the meter 064795872D2C0804 is given twice"},
        {{"--port", "/dev/null", "--address", "1", "--address", "1"},
         "the primary address 1 is given twice"},
        {{"--port", "/dev/null", "--bus", "--primary", "--secondary"},
         "--primary and --secondary exclude each other"},
        {with({"--mqtt", "mqtt://127.0.0.1", "--mqtt-ca", folder + "/ca.pem"}),
         "a CA file (" + folder + "/ca.pem) goes with an mqtts:// URL, not mqtt://127.0.0.1"},
        // The file's lines would be polled at their own settings, these silently dropped.
        {{"--config", config, "--baud", "9600"},
         "--baud and --parity go with --port and its meters; a [lineN] of the file takes baud= "
         "and parity="},
        {{"--config", config, "--parity", "none"},
         "--baud and --parity go with --port and its meters; a [lineN] of the file takes baud= "
         "and parity="},
    };
    for (const auto& c : cases) {
        const Refusal refusal = runPoll(folder, c.args);
        EXPECT_EQ(refusal.status, 64) << c.problem << "\n" << refusal.output;
        EXPECT_EQ(refusal.firstLine, "duvaro-cli poll: " + c.problem);
    }
}

// A CA file that cannot be used would fail every connection for as long as the poll runs, with
// the library's "Invalid function arguments provided".
TEST(PollOptions, FilesThatCannotBeReadAreRefusedAtStartWith66) {
    const std::string folder = test_support::scratchFolder("poll-files");
    const std::vector<std::string> meter = {"--port", "/dev/null", "--id", "06479587"};
    // The file exists and can be read, so only a look at its content can refuse it.
    const std::string garbage = writeFile(folder + "/garbage.pem", "not a certificate\n");
    // The same missing CA file as in the first case below, but named by the poll file: both ways
    // have to end in the same message and in 66, not in the 64 of a mistake in the file's text.
    const std::string fileCa =
        writeFile(folder + "/ca.ini",
                  "[mqtt]\nurl=mqtts://127.0.0.1\nca=/nonexistent.pem\n[line1]\n"
                  "port=/dev/null\nids=06479587\n");
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--mqtt", "mqtts://127.0.0.1", "--mqtt-ca", "/nonexistent.pem"},
         "cannot use the CA file /nonexistent.pem: No such file or directory"},
        {{"--mqtt", "mqtts://127.0.0.1", "--mqtt-ca", garbage},
         "cannot use the CA file " + garbage + ": it holds no PEM certificate"},
        {{"--mqtt", "mqtts://127.0.0.1", "--mqtt-ca", folder},
         "cannot use the CA file " + folder + ": it is a folder, not a file that can be read"},
        {{"--config", fileCa},
         "cannot use the CA file /nonexistent.pem: No such file or directory"},
        {{"--config", folder + "/none.ini"},
         "cannot read the configuration file " + folder + "/none.ini: No such file or directory"},
    };
    for (const auto& c : cases) {
        // A copy, because the case is const and the meter may have to be put in front.
        std::vector<std::string> args = c.args;
        // The CA cases need a meter to be complete command lines; with --config the file is the
        // source of the meters, so none are added.
        if (args[0] != "--config") args.insert(args.begin(), meter.begin(), meter.end());
        const Refusal refusal = runPoll(folder, args);
        EXPECT_EQ(refusal.status, 66) << c.problem << "\n" << refusal.output;
        // The whole output: the problem is not one of usage.
        EXPECT_EQ(refusal.output, "duvaro-cli poll: " + c.problem + "\n");
    }
}

}  // namespace
