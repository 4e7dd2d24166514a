// What a first run on a fresh machine depends on: the user guide found in a build tree and in
// an installed layout.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/gui/build_text.h"
#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

class FirstRunTest : public GuiTest {};

void writeEmptyFile(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST_F(FirstRunTest, UserGuideIsFoundBesideTheProgramOrInTheInstalledDocumentation) {
    struct Case {
        QStringList files;
        QString expected;
    };
    const Case cases[] = {
        {{"bin/duvaro-guide.html"}, "bin/duvaro-guide.html"},
        {{"share/doc/duvaro/duvaro-guide.html"}, "share/doc/duvaro/duvaro-guide.html"},
        // A build tree's copy wins over an older installed one.
        {{"bin/duvaro-guide.html", "share/doc/duvaro/duvaro-guide.html"}, "bin/duvaro-guide.html"},
        // Neither: the link names the file beside the program, so the failure names a path.
        {{}, "bin/duvaro-guide.html"},
    };
    for (const Case& c : cases) {
        const QTemporaryDir prefix;
        for (const QString& file : c.files) writeEmptyFile(prefix.filePath(file));
        EXPECT_EQ(userGuidePathFrom(prefix.filePath("bin")), prefix.filePath(c.expected))
            << c.files.join(", ").toStdString();
    }
}

}  // namespace
}  // namespace app::testing
