// The export command: the file written is read back with python3-xlrd, an independent reader.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>

#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

class ExportTest : public GuiTest {
  protected:
    /// Exports to `path` and returns the start folder the dialog proposed.
    QString exportTo(ScanDialog& dialog, const QString& path) {
        QString startFolder = QStringLiteral("<not asked>");
        dialog.setSavePathChooser([&](const QString& folder) {
            startFolder = folder;
            return path;
        });
        dialog.OnExportExcel();
        return startFolder;
    }
};

// Every cell of the first sheet as "row,column:type:value" lines; numbers print as Python
// floats, so an integer cell reads "1.0" with type 2 (number) and a text cell has type 1.
QStringList readSheet(const QString& path) {
    const char* script = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype != 0:
            print("%d,%d:%d:%s" % (r, c, cell.ctype, cell.value))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

const QStringList kHeaderCells = {"0,0:1:id",         "0,1:1:Name",     "0,2:1:RegType",
                                  "0,3:1:RegAddress", "0,4:1:DataType", "0,5:1:Description"};

TEST_F(ExportTest, WithoutPointsOnlyTheHeaderIsWritten) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    const QString path = directory.filePath("empty.xls");
    EXPECT_EQ(exportTo(*dialog, path), QString());  // no "Paths" section: the default folder
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(readSheet(path), kHeaderCells);
    EXPECT_FALSE(QFile(profilePath()).exists());  // the export writes nothing to the profile
}

TEST_F(ExportTest, PointsBecomeNumberedRowsInListOrder) {
    writeProfile("[Paths]\nOpen File=/srv/meters\n");
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    dialog->post(
        scan::SCAN_XML_READY,
        readingResult(
            u"<MBusData><DataRecord id=\"0\"><Unit>Energy (kWh)</Unit></DataRecord>"
            u"<DataRecord id=\"1\"/><DataRecord id=\"2\"><Unit>Volume (m^3)</Unit></DataRecord>"
            u"</MBusData>"));
    QCoreApplication::sendPostedEvents(dialog.get());

    const QString path = directory.filePath("MBus.xls");
    EXPECT_EQ(exportTo(*dialog, path), "/srv/meters");
    EXPECT_TRUE(messages.empty());
    // The second point has no name, so its name cell stays empty.
    const QStringList expected =
        kHeaderCells + QStringList{"1,0:2:1.0",      "1,1:1:Energy", "1,2:1:计量数据",
                                   "1,3:1:0",        "1,4:1:Float",  "2,0:2:2.0",
                                   "2,2:1:计量数据", "2,3:1:1",      "2,4:1:Float",
                                   "3,0:2:3.0",      "3,1:1:Volume", "3,2:1:计量数据",
                                   "3,3:1:2",        "3,4:1:Float"};
    EXPECT_EQ(readSheet(path), expected);

    // Exporting again to the same name replaces the file.
    dialog->post(scan::SCAN_XML_READY,
                 readingResult(u"<MBusData><DataRecord id=\"9\"/></MBusData>"));
    QCoreApplication::sendPostedEvents(dialog.get());
    exportTo(*dialog, path);
    const QStringList replaced =
        kHeaderCells + QStringList{"1,0:2:1.0", "1,2:1:计量数据", "1,3:1:9", "1,4:1:Float"};
    EXPECT_EQ(readSheet(path), replaced);
}

TEST_F(ExportTest, FailedSaveNamesTheFileAndRestoresTheCursor) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    const QString path = directory.filePath("missing-folder/MBus.xls");
    exportTo(*dialog, path);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Duvaro");
    EXPECT_EQ(messages[0].second, QStringLiteral("导出'%1'文件失败，该文件被占用!").arg(path));
    // The fixed text stays; the cause goes below it, in Chinese with the system's words.
    EXPECT_EQ(lastInformativeText, QStringLiteral("文件夹 %1 不存在 (No such file or directory)")
                                       .arg(directory.filePath("missing-folder")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ExportTest, ExportIntoAFolderThatMakesNoFilesNamesTheRealCause) {
    // /proc/sys is there, but refuses new files: with ENOENT for root, EACCES for others. It
    // was once said not to exist.
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    exportTo(*dialog, QStringLiteral("/proc/sys/MBus.xls"));
    ASSERT_EQ(messages.size(), 1u);
    const QStringList expected = {
        QStringLiteral("文件夹 /proc/sys 中不能新建文件 (No such file or directory)"),
        QStringLiteral("没有在文件夹 /proc/sys 中写入的权限 (Permission denied)")};
    EXPECT_TRUE(expected.contains(lastInformativeText)) << lastInformativeText.toStdString();
}

TEST_F(ExportTest, FileDialogAsksForAnXlsFileInTheStoredFolder) {
    writeProfile("[Paths]\nOpen File=" + directory.path().toStdString() + "\n");
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    QTimer answer;  // local, so that it cannot fire into a later test
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (files == nullptr) return;
        answer.stop();
        EXPECT_EQ(files->windowTitle(), "Export to Excel");
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(files->nameFilters(), QStringList{"Excel Files (*.xls)"});
        EXPECT_EQ(files->defaultSuffix(), "xls");
        EXPECT_FALSE(files->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(files->directory().absolutePath(), QDir(directory.path()).absolutePath());
        EXPECT_EQ(files->selectedFiles(), QStringList{directory.filePath("MBus.xls")});
        static_cast<QDialog*>(files)->accept();  // as the Save button does
    });
    answer.start(10);
    dialog->OnExportExcel();
    EXPECT_FALSE(answer.isActive());
    EXPECT_EQ(readSheet(directory.filePath("MBus.xls")), kHeaderCells);
}

TEST_F(ExportTest, CancellingTheFileDialogWritesNothing) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    exportTo(*dialog, QString());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(QDir(directory.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace app::testing
