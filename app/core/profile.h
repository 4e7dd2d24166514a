#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

/// The application profile: `$DUVARO_PROFILE` when set and not empty, else
/// `$XDG_CONFIG_HOME/Duvaro/Duvaro.ini`, else `$HOME/.config/Duvaro/Duvaro.ini`.
/// Empty when none of these variables is set.
std::string profilePath();

/// The text of a profile in the plain INI dialect that people edit by hand: "[Section]" lines
/// and "key=value" lines, blanks around names and values ignored, a value in double quotes
/// taken without them, lines starting with ";" or "#" comments. Section and key names compare
/// without regard to ASCII case, as the Windows profile functions do; a key escaped the way an
/// older Duvaro wrote it ("Open%20File") is found too. Lines that fit none of this are kept and
/// passed over.
///
/// Editing changes only the value of the line that holds the key; every other byte of the text
/// (comments, unknown lines, blanks, other sections, line endings) stays as it was.
class ProfileText {
  public:
    ProfileText() = default;
    explicit ProfileText(std::string text) : text_(std::move(text)) {}

    /// The value of `key` in the first "[section]" that holds it; none when absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    /// Gives `key` in `section` the value `value` (control characters, which would break the
    /// line, are dropped). The line that `value` reads is changed in place after its "=";
    /// a missing key is added after the last setting of the section's first occurrence, a
    /// missing section at the end of the text, in the text's own line ending.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

/// Reads the profile file at `profilePath()`; a missing or unreadable file gives an empty text.
ProfileText readProfile();

/// Writes `profile` to `profilePath()` through the safe replace, making its folder if needed;
/// nothing is written when the file already holds exactly this text. False, with `reason`,
/// when it cannot be written (or no profile path is known).
bool writeProfile(const ProfileText& profile, std::string& reason);

/// One text value of the profile, read anew at every call so that another program's change is
/// seen at once; `fallback` when the file, the section or the key is missing.
std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view fallback);

/// A profile value read as an integer: optional blanks, an optional sign and decimal digits
/// that fit an int. Anything else (`Baud=5x`, binary bytes, an empty value) gives `fallback`,
/// as a missing key does.
int profileInteger(const std::optional<std::string>& value, int fallback);

}  // namespace app
