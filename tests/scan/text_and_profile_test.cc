/*
 * Checks the conversions between UTF-8 and UTF-16, the reading of INI text, and the path from a
 * COM name to a device. Text and INI cases are plain tables of input and expected output. The
 * profile tests work through environment variables and a temporary file, because profilePath looks
 * at the environment and resolvePortDevice looks into the profile it names. Environment and port
 * overrides belong to the whole process, so the order of the steps inside those tests matters.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "scan/ansi_text.h"
#include "scan/port_names.h"
#include "scan/profile.h"

namespace scan {
namespace {

TEST(AnsiText, Utf8ToUtf16ReplacesEachInvalidByte) {
    // A broken sequence yields one U+FFFD per byte, not one per sequence: E8 A1 gives two. The
    // literal "a\x80" is split before the b because a hex escape would take the b as another
    // digit.
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"COM3:", u"COM3:"},
        {"\xe8\xa1\xa8\xe5\x9c\xb0\xe5\x9d\x80", u"\u8868\u5730\u5740"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"a\x80"
         "b",
         u"a\uFFFDb"},
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xe8\xa1", u"\uFFFD\uFFFD"},                      // cut short
        {std::string("\0x", 2), std::u16string(u"\0x", 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(ansiToUtf16(c.in), c.out) << c.in;
}

TEST(AnsiText, Utf16ToUtf8ReplacesLoneSurrogates) {
    EXPECT_EQ(utf16ToAnsi(u"\u8868\u5730 \U0001F600"), "\xe8\xa1\xa8\xe5\x9c\xb0 \xf0\x9f\x98\x80");
    // The strings are built from code units since a universal character name cannot denote a
    // surrogate. EF BF BD is U+FFFD in UTF-8, and the b after the lone high surrogate must
    // survive.
    EXPECT_EQ(utf16ToAnsi(std::u16string{u'a', char16_t(0xD800), u'b'}),
              "a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(utf16ToAnsi(std::u16string{char16_t(0xDC00)}), "\xef\xbf\xbd");
}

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
        // The expected values show the unescaping: a value that is quoted in part loses its
        // quotes, \x8868 becomes three UTF-8 bytes, %20 in a key becomes a space, and a carriage
        // return or spaces around the equals sign are dropped.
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
        // mkdtemp writes the name it chose over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/duvaro-profile-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/Duvaro.ini";
    }
    // The variable would otherwise send later tests to a removed directory. The file goes before
    // the directory because rmdir needs it empty; a test that wrote no file merely makes unlink
    // fail.
    void TearDown() override {
        unsetenv("DUVARO_PROFILE");
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before anything reads it.
    void write(const std::string& text) { std::ofstream(path_) << text; }
    std::string dir_, path_;
};

TEST_F(ProfileFile, PathFollowsTheEnvironment) {
    // The variables are set from the weakest to the strongest: HOME with .config, then
    // XDG_CONFIG_HOME, then DUVARO_PROFILE, which names the file itself and not a directory.
    setenv("HOME", "/home/u", 1);
    unsetenv("DUVARO_PROFILE");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(profilePath(), "/home/u/.config/Duvaro/Duvaro.ini");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(profilePath(), "/cfg/Duvaro/Duvaro.ini");
    setenv("DUVARO_PROFILE", path_.c_str(), 1);
    EXPECT_EQ(profilePath(), path_);
}

TEST_F(ProfileFile, PortNamesMapToDevices) {
    setenv("DUVARO_PROFILE", path_.c_str(), 1);
    write("[Ports]\nCOM2=/dev/ttyUSB0\n");
    struct Case {
        std::string name;
        std::string device;
    } cases[] = {
        {"COM1:", "/dev/ttyS0"},
        {"COM2:", "/dev/ttyUSB0"},
        {"\\\\.\\COM12", "/dev/ttyS11"},
        {"com3", "/dev/ttyS2"},
        {"/dev/pts/4", "/dev/pts/4"},
        {"COM0:", ""},
        {"COMx:", ""},
        {"ttyS0", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(resolvePortDevice(c.name), c.device) << c.name;

    // An override beats the profile, and an empty device removes it again. It is set without a
    // colon and removed with one, so both spellings must reach the same entry.
    overridePortDevice("COM2", "/dev/pts/9");
    EXPECT_EQ(resolvePortDevice("COM2:"), "/dev/pts/9");
    overridePortDevice("COM2:", "");
    EXPECT_EQ(resolvePortDevice("COM2:"), "/dev/ttyUSB0");
    unsetenv("DUVARO_PROFILE");
    // Pointing this at a missing directory keeps a real profile of the user from answering, so the
    // built-in mapping is what remains.
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    EXPECT_EQ(resolvePortDevice("COM2:"), "/dev/ttyS1");
}

TEST(PortNames, DialogFormsNamesByNumber) {
    EXPECT_EQ(comPortName(9), "COM9:");
    EXPECT_EQ(comPortName(10), "\\\\.\\COM10");
    EXPECT_EQ(comPortName(0), "COM0:");
}

}  // namespace
}  // namespace scan
