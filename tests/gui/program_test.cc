// The built program itself: `duvaro --screenshot` starts the simulator as COM1, reads it and
// saves the dialog, all on the offscreen platform.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

class ProgramTest : public GuiTest {};

TEST_F(ProgramTest, SimulatedReadingIsSavedAsAPicture) {
    const QString program = qEnvironmentVariable("DUVARO_BUILD_DIR") + "/app/gui/duvaro";
    const QString picture = directory.filePath("dialog.png");
    QProcess duvaro;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DUVARO_PROFILE", profilePath());
    duvaro.setProcessEnvironment(environment);
    duvaro.start(program, {"--screenshot", picture});
    ASSERT_TRUE(duvaro.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(duvaro.exitCode(), 0) << duvaro.readAllStandardError().toStdString();

    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), makeDialog()->size());
    // The Search of that run went to COM1 and was stored like any other.
    EXPECT_EQ(profileValue("Duvaro/ComPort"), "0");
    EXPECT_EQ(profileValue("Duvaro/DeviceID"), "06479587");
}

}  // namespace
}  // namespace app::testing
