/*
 * Checks how values are read from INI text and how the profile's path is chosen. One test passes a
 * fixed text to readIniString and compares what comes back, a value or the fallback, with a table.
 * The other runs on a fixture that owns a temporary folder, changes the environment step by step
 * and asks profilePath again after each change, so its steps depend on their order.
 */
#include "scan/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace scan {
namespace {

// What QSettings(IniFormat) writes for the settings of the dialog.
const char* kIni =
    "[Duvaro]\n"
    "Baud=2400\r\n"
    "ComPort=2\n"
    "DeviceID=\"06479587\"\n"
    "Note=\"a, b\", c\n"
    "Escaped=\"tab\\there \\\"q\\\" \\x8868\"\n"
    "; a comment\n"
    "\n"
    "[Paths]\n"
    "Open%20File=/home/u/a b.xls\n"
    "[Ports]\n"
    "COM1 = /dev/ttyUSB0\n";

TEST(Profile, ReadsWhatQSettingsWrites) {
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"Duvaro", "Baud", "2400"},
        {"Duvaro", "DeviceID", "06479587"},
        {"Duvaro", "Note", "a, b, c"},
        {"Duvaro", "Escaped", "tab\there \"q\" \xe8\xa1\xa8"},
        {"Paths", "Open File", "/home/u/a b.xls"},
        {"Ports", "COM1", "/dev/ttyUSB0"},
        {"Ports", "com1", "fallback"},  // keys are case-sensitive
        {"Duvaro", "Missing", "fallback"},
        {"Nowhere", "Baud", "fallback"},
        {"Paths", "Baud", "fallback"},  // a key of another section
    };
    for (const Case& c : cases)
        EXPECT_EQ(readIniString(kIni, c.section, c.key, "fallback"), c.expected) << c.key;
}

class ProfileFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/duvaro-profile-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/Duvaro.ini";
    }
    void TearDown() override {
        // The environment belongs to the whole process: left set, the variable would lead later
        // tests to a folder that is gone.
        unsetenv("DUVARO_PROFILE");
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    void write(const std::string& text) { std::ofstream(path_) << text; }
    std::string dir_, path_;
};

TEST_F(ProfileFile, PathFollowsTheEnvironment) {
    setenv("HOME", "/home/u", 1);
    unsetenv("DUVARO_PROFILE");
    // Both variables are cleared first because the shell that runs the tests may have set them,
    // which would hide the default below HOME.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(profilePath(), "/home/u/.config/Duvaro/Duvaro.ini");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(profilePath(), "/cfg/Duvaro/Duvaro.ini");
    // XDG_CONFIG_HOME is still set here, so this shows which one wins. The value is the whole path
    // of the file; nothing is appended to it.
    setenv("DUVARO_PROFILE", path_.c_str(), 1);
    EXPECT_EQ(profilePath(), path_);
}

}  // namespace
}  // namespace scan
