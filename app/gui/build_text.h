#pragma once

#include <QLocale>
#include <QString>

namespace app {

/// "Build: Mar  6 2018(Unicode)": the build line of both dialogs, with the date on which this
/// program was compiled (month abbreviation, day padded to two places, four-digit year).
QString buildText();

/// The user guide that the maker's link opens, in the language of the system's locale: the
/// Chinese guide "duvaro-guide.zh_CN.html" for a Chinese locale, else "duvaro-guide.html".
/// Each is looked for beside the program (a build tree), then in the documentation folder of
/// an installed program (bin/../share/doc/duvaro).
QString userGuidePath();

/// `userGuidePath` for a program in `programDir` and a user of `locale`; a Chinese locale
/// whose guide is missing gets the English one. When neither file exists, the English one
/// beside the program.
QString userGuidePathFrom(const QString& programDir, const QLocale& locale);

/// What the link says when the guide at `target` could not be opened: where the guide is and,
/// when no program that opens it (xdg-open) is installed, which package brings one.
QString guideNotOpenedText(const QString& target);

/// The maker's name shown as the link in both dialogs.
QString companyName();

}  // namespace app
