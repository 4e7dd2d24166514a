#pragma once

#include <QString>

namespace app {

/// "Build: Mar  6 2018(Unicode)": the build line of both dialogs, with the date on which this
/// program was compiled (month abbreviation, day padded to two places, four-digit year).
QString buildText();

/// The user guide that the maker's link opens: "duvaro-guide.html" beside the program (a build
/// tree), else in the documentation folder of an installed program (bin/../share/doc/duvaro).
QString userGuidePath();

/// `userGuidePath` for a program in `programDir`; when neither file exists, the one beside it.
QString userGuidePathFrom(const QString& programDir);

/// The maker's name shown as the link in both dialogs.
QString companyName();

}  // namespace app
