#pragma once

class QCoreApplication;

namespace app {

/// Installs Qt's own Chinese translations ("qtbase_zh_CN" from Qt's translations folder) on
/// `application`, so the standard buttons and the file dialog speak Chinese like the rest.
/// Returns false when the file is missing (Debian ships it in qt6-translations-l10n).
bool installQtChineseTranslations(QCoreApplication& application);

/// Whether any installed font covers Simplified Chinese; without one every label is a box.
bool hasChineseFont();

/// Both of the above at the program's start, each missing part reported on standard error with
/// the package that brings it. Call after the QApplication has been made.
void setUpChineseUi(QCoreApplication& application);

}  // namespace app
