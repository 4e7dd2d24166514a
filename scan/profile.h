#pragma once

#include <string>
#include <string_view>

namespace scan {

/// The application profile: `$DUVARO_PROFILE` when set and not empty, else
/// `$XDG_CONFIG_HOME/Duvaro/Duvaro.ini`, else `$HOME/.config/Duvaro/Duvaro.ini`.
/// Empty when none of these variables is set.
std::string profilePath();

/// Reads one value of the profile at `profilePath()`, as Qt's QSettings in INI format writes it:
/// `[Section]` lines, `key=value` lines, keys and sections %-escaped (a blank is "%20"), values
/// optionally double-quoted with backslash escapes. Comparison is case-sensitive, like QSettings
/// on Linux. Returns `fallback` when the file, the section or the key is missing.
/// The file is read anew at every call, so changes by the GUI are seen at once.
std::string readProfileString(std::string_view section, std::string_view key,
                              std::string_view fallback);

/// The same lookup in the given INI text instead of the profile file.
std::string readIniString(std::string_view iniText, std::string_view section, std::string_view key,
                          std::string_view fallback);

}  // namespace scan
