/*
 * Checks reading and editing of an INI-style profile, first as text in memory through ProfileText,
 * then as a file through the scan settings functions. The rule behind most cases is that an edit
 * changes one line and leaves comments, stray lines, spacing and line ends as they were. The
 * ProfileFile fixture points DUVARO_PROFILE at a path below its own temporary folder, and that
 * folder is not there until a test or a save creates it.
 */
#include "app/core/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/core/scan_settings.h"

namespace app {
namespace {

// A profile as people write it by hand, with what an older Duvaro left in it.
const std::string kHandWritten =
    "; Duvaro settings\r\n"
    "[Duvaro]\r\n"
    "Baud = 5\r\n"
    "comport=2\r\n"
    "DeviceID=\"06479587\"\r\n"
    "Note=a, b, c\r\n"
    "# a comment\r\n"
    "this line means nothing\r\n"
    "=@String(x)\r\n"
    "\r\n"
    "[Paths]\r\n"
    "Open%20File=/home/u/a b.xls\r\n"
    "[ Ports ]\r\n"
    "COM1 = /dev/ttyUSB0\r\n"
    "Path=C:\\data\\meters\r\n";

TEST(Profile, ReadsThePlainDialect) {
    const ProfileText profile(kHandWritten);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"Duvaro", "Baud", "5"},
        {"Duvaro", "ComPort", "2"},  // names compare without regard to case
        {"duvaro", "DeviceID", "06479587"},
        {"Duvaro", "Note", "a, b, c"},
        {"Paths", "Open File", "/home/u/a b.xls"},
        {"Ports", "COM1", "/dev/ttyUSB0"},
        {"Ports", "Path", "C:\\data\\meters"},  // a backslash is a backslash
        {"Duvaro", "this line means nothing", std::nullopt},
        {"Duvaro", "Missing", std::nullopt},
        {"Nowhere", "Baud", std::nullopt},
        {"Paths", "Baud", std::nullopt},  // a key of another section
    };
    // Blanks around names, values and section titles do not count, a pair of quotes around a value
    // is removed, and %20 in a key stands for a space. A line without an equals sign is no
    // setting.
    for (const Case& c : cases) EXPECT_EQ(profile.value(c.section, c.key), c.expected) << c.key;
}

TEST(Profile, NumbersThatDoNotReadGiveTheDefault) {
    struct Case {
        std::optional<std::string> value;
        int expected;
    } cases[] = {
        {"5", 5}, {" 7 ", 7},      {"-1", -1},         {"+3", 3},  {"5x", 9},   {"x5", 9},
        {"", 9},  {"\x01\xff", 9}, {"99999999999", 9}, {"+-3", 9}, {"0x10", 9}, {std::nullopt, 9},
    };
    // After outer blanks are trimmed the whole value must be one decimal int: " 7 " gives 7, while
    // 5x, +-3 and 0x10 do not read and 99999999999 does not fit. No case holds a 9, so a result of
    // 9 can only be the default.
    for (const Case& c : cases) {
        EXPECT_EQ(profileInteger(c.value, 9), c.expected) << c.value.value_or("(none)");
    }
}

TEST(Profile, SettingAValueChangesOnlyItsLine) {
    ProfileText profile(kHandWritten);
    profile.setValue("Duvaro", "Baud", "3");
    profile.setValue("Duvaro", "ComPort", "10");
    profile.setValue("Duvaro", "DeviceID", "12345678");
    profile.setValue("Duvaro", "Parity", "0");  // missing: after the section's last setting
    // The expected text is made by editing the original, so a change anywhere else in the profile
    // fails the comparison.
    std::string expected = kHandWritten;
    // The spaces around the equals sign survive, and so does the lower-case spelling of comport,
    // but quotes go with the old value.
    expected.replace(expected.find("Baud = 5"), 8, "Baud = 3");
    expected.replace(expected.find("comport=2"), 9, "comport=10");
    expected.replace(expected.find("\"06479587\""), 10, "12345678");
    expected.insert(expected.find("# a comment"), "Parity=0\r\n");
    EXPECT_EQ(profile.text(), expected);
}

TEST(Profile, MissingSectionsAndEndsOfFile) {
    struct Case {
        std::string before;
        std::string after;
    } cases[] = {
        {"", "[Duvaro]\nBaud=3\n"},
        {"[Paths]\nOpen File=/x\n", "[Paths]\nOpen File=/x\n[Duvaro]\nBaud=3\n"},
        {"[Paths]\nOpen File=/x", "[Paths]\nOpen File=/x\n[Duvaro]\nBaud=3\n"},
        {"[Duvaro]", "[Duvaro]\nBaud=3\n"},
        {"[Duvaro]\nComPort=1", "[Duvaro]\nComPort=1\nBaud=3\n"},
        {"[Duvaro]\r\nComPort=1\r\n[Ports]\r\n", "[Duvaro]\r\nComPort=1\r\nBaud=3\r\n[Ports]\r\n"},
        {"[Duvaro]\nBaud=\n", "[Duvaro]\nBaud=3\n"},
        {"[Duvaro]\nBaud=1\n[Duvaro]\nBaud=2\n", "[Duvaro]\nBaud=3\n[Duvaro]\nBaud=2\n"},
    };
    // A new line takes the line end the text already uses, or a plain newline in an empty text,
    // and an unfinished last line is ended first. Where a section occurs twice, the first one is
    // changed, and that is also the one value() reads.
    for (const Case& c : cases) {
        ProfileText profile(c.before);
        profile.setValue("Duvaro", "Baud", "3");
        EXPECT_EQ(profile.text(), c.after) << c.before;
        EXPECT_EQ(profile.value("Duvaro", "Baud"), "3");
    }
    ProfileText broken;
    // Line breaks are dropped from a value. Otherwise this one would start a section and a setting
    // of its own; instead its three pieces run together on one line.
    broken.setValue("Duvaro", "DeviceID", "1\n[Ports]\r\nCOM1=/dev/evil");
    EXPECT_EQ(broken.text(), "[Duvaro]\nDeviceID=1[Ports]COM1=/dev/evil\n");
}

class ProfileFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::path(testing::TempDir()) /
                  ("duvaro-profile-" + std::to_string(getpid()));
        // Clears what an earlier run with the same process id may have left behind.
        std::filesystem::remove_all(folder_);
        path_ = (folder_ / "config" / "Duvaro.ini").string();
        setenv("DUVARO_PROFILE", path_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("DUVARO_PROFILE");
        std::filesystem::remove_all(folder_);
    }
    void write(const std::string& text) {
        std::filesystem::create_directories(folder_ / "config");
        // Binary mode keeps \r\n as given. The temporary stream closes at the end of the
        // statement, so the text is on disk before the test reads it.
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string contents() const {
        std::ifstream file(path_, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::filesystem::path folder_;
    std::string path_;
};

TEST_F(ProfileFile, PathFollowsTheEnvironment) {
    setenv("HOME", "/home/u", 1);
    // Takes away the two stronger variables, then sets them again one by one: DUVARO_PROFILE beats
    // XDG_CONFIG_HOME, which beats the folder under HOME.
    unsetenv("DUVARO_PROFILE");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(profilePath(), "/home/u/.config/Duvaro/Duvaro.ini");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(profilePath(), "/cfg/Duvaro/Duvaro.ini");
    setenv("DUVARO_PROFILE", path_.c_str(), 1);
    EXPECT_EQ(profilePath(), path_);
}

TEST_F(ProfileFile, UnreadableSettingsGiveTheirDefaults) {
    write("[Duvaro]\nComPort=4\nBaud=5x\nParity=\x01\xff\xfe\nDeviceID=\n");
    // Each setting falls back by itself: 5x gives baud index 3 and the unreadable bytes parity
    // index 2, while the good ComPort stays 4.
    const ScanSettings settings = readScanSettings();
    EXPECT_EQ(settings.comIndex, 4);
    EXPECT_EQ(settings.baudIndex, 3);
    EXPECT_EQ(settings.parityIndex, 2);
    EXPECT_EQ(settings.deviceId, u"");  // a text is taken as it is
}

TEST_F(ProfileFile, SearchWritesOnlyItsOwnKeys) {
    write(kHandWritten);
    std::string reason;
    // The values are port index, baud index, parity index and device id, in that order.
    ASSERT_TRUE(writeScanSettings({1, 6, 1, u"6479587"}, reason)) << reason;
    std::string expected = kHandWritten;
    expected.replace(expected.find("Baud = 5"), 8, "Baud = 6");
    expected.replace(expected.find("comport=2"), 9, "comport=1");
    expected.replace(expected.find("\"06479587\""), 10, "6479587");
    expected.insert(expected.find("# a comment"), "Parity=1\r\n");
    EXPECT_EQ(contents(), expected);
    EXPECT_EQ(readProfileString("Paths", "Open File", ""), "/home/u/a b.xls");
    EXPECT_EQ(exportStartFolder(), "/home/u/a b.xls");
}

TEST_F(ProfileFile, FirstSearchMakesTheProfileAndItsFolder) {
    std::string reason;
    ASSERT_TRUE(writeScanSettings({}, reason)) << reason;
    // Default settings are written out in full, not left out as being the defaults.
    EXPECT_EQ(contents(), "[Duvaro]\nComPort=0\nBaud=3\nParity=2\nDeviceID=06479587\n");
}

TEST_F(ProfileFile, ProfileThatCannotBeWrittenSaysWhy) {
    write("[Duvaro]\nBaud=1\n");
    // The file has to go first, because a folder cannot be created where a regular file has the
    // same name.
    std::filesystem::remove(path_);
    std::filesystem::create_directories(path_);  // a folder where the file should be
    std::string reason;
    EXPECT_FALSE(writeScanSettings({}, reason));
    EXPECT_EQ(reason, "it is a folder, which a save does not replace");
}

}  // namespace
}  // namespace app
