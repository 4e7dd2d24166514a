// The link control, the about box and the pictures drawn in code.
#include "app/gui/static_link.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <future>
#include <vector>

#include "app/gui/about_dialog.h"
#include "app/gui/build_text.h"
#include "app/gui/drawn_resources.h"
#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

// The fixture adds nothing to GuiTest, so each test builds its own links and dialogs. What
// outlives a test is process-wide, the URL handler and PATH, and the tests that change them put
// them back themselves.
class StaticLinkTest : public GuiTest {};

// Each case clicks a fresh link whose opener is a stub, so no browser starts. Colour, visited flag
// and beeps are read only after openFinished. A failed opening stays blue and beeps once, a
// successful one turns purple in silence.
TEST_F(StaticLinkTest, ClickOpensTheTargetAndShowsTheOutcome) {
    struct Case {
        const char* target;
        bool opens;
        const char* opened;  // what the opener is asked for
        QColor colour;
        int beeps;
    };
    const Case cases[] = {
        {"", true, "Duvaro 计量软件", QColor(128, 0, 128), 0},  // empty target: its own text
        {"/opt/duvaro/duvaro-guide.html", true, "/opt/duvaro/duvaro-guide.html",
         QColor(128, 0, 128), 0},
        {"nowhere:", false, "nowhere:", QColor(0, 0, 255), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        CStaticLink link;
        link.setText(QStringLiteral("Duvaro 计量软件"));
        link.setTarget(QString::fromUtf8(c.target));
        QString asked;
        // A copy, so the opener, which runs on another thread, carries its answer with it.
        const bool opens = c.opens;
        link.setOpener([&asked, opens](const QString& target) {
            asked = target;  // read only after openFinished, which follows the thread's end
            return opens;
        });
        int beeps = 0;
        link.setBeeper([&beeps] { ++beeps; });
        // The state before the click, so that the purple expected later is proved to be a change.
        EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_TRUE(link.font().underline());

        // Attached before the click, so the signal cannot come too early to be seen.
        QSignalSpy finished(&link, &CStaticLink::openFinished);
        QTest::mouseClick(&link, Qt::LeftButton);
        // An ASSERT, because without the signal the thread could still be writing `asked`.
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(asked, QString::fromUtf8(c.opened));
        EXPECT_EQ(link.isVisited(), c.opens);
        EXPECT_EQ(link.palette().color(QPalette::WindowText), c.colour);
        EXPECT_EQ(beeps, c.beeps);
        // In the empty case target() now returns the label's text, so the fallback is kept and not
        // just handed to the opener.
        EXPECT_EQ(link.target(), QString::fromUtf8(c.opened));
    }
}

// Receives what QDesktopServices hands to the handler of our test scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    // A slot, since QDesktopServices calls the handler by its name through the meta-object system.
    // That is also why this source needs its own moc include at the end.
    void open(const QUrl& url) { urls << url; }
};

// No opener is set, so the click takes the link's built-in route. The scheme registered here leads
// to the catcher and keeps the URL inside the process.
TEST_F(StaticLinkTest, DefaultOpenerGoesThroughTheDesktopServices) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("duvaro-test"), &catcher, "open");
    CStaticLink link;
    link.setTarget(QStringLiteral("duvaro-test:guide"));
    QSignalSpy finished(&link, &CStaticLink::openFinished);
    QTest::mouseClick(&link, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(5000));
    // The registration points at `catcher`, so it must be gone before the test returns.
    QDesktopServices::unsetUrlHandler(QStringLiteral("duvaro-test"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("duvaro-test:guide"))});
    EXPECT_TRUE(link.isVisited());
}

// The opener waits on a promise, so it cannot have returned when the link is destroyed. The order
// is click, end of scope, release.
TEST_F(StaticLinkTest, LinkDestroyedWhileOpeningIsNotTouched) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> returned = false;
    {
        CStaticLink link;
        link.setTarget(QStringLiteral("x"));
        // The shared_future is copied, so the thread keeps its state alive. `returned` is a
        // reference and has to outlive the thread's write, which the wait below ensures.
        link.setOpener([released, &returned](const QString&) {
            released.wait();
            returned = true;
            return true;
        });
        QTest::mouseClick(&link, Qt::LeftButton);
    }  // the about box closes while the browser is still starting
    // A link whose destructor waited for the opener would hang before reaching this line.
    release.set_value();
    // QTRY_* macros report to QTest only and would let a gtest pass; wait with a result instead.
    ASSERT_TRUE(QTest::qWaitFor([&returned] { return returned.load(); }, 5000));
    // Whatever the thread sends back now must find nothing to touch (checked by the sanitizers).
    QTest::qWait(100);
}

TEST_F(StaticLinkTest, GuideThatCannotBeOpenedIsNamedInAMessage) {
    // Without xdg-open the click only beeped, and the user never learnt where the guide is.
    const QByteArray path = qgetenv("PATH");
    const QTemporaryDir emptyPath;
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    struct Shown {
        QString text, informative;
    };
    std::vector<Shown> shown;
    auto record = [&shown](const QString&, const QString& text, const QString& informative) {
        shown.push_back({text, informative});
    };
    AboutDialog about;
    about.setMessageBox(record);
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    dialog->setMessageBox(record);
    auto* mainLink = static_cast<CStaticLink*>(dialog->dialogItem(1003));
    int beeps = 0;
    for (CStaticLink* link : {about.companyLink(), mainLink}) {
        // The real opener, so the failure comes from the search for a program and not from a stub.
        link->setOpener([](const QString& target) { return CStaticLink::openInBrowser(target); });
        link->setBeeper([&beeps] { ++beeps; });
        QSignalSpy finished(link, &CStaticLink::openFinished);
        QTest::mouseClick(link, Qt::LeftButton);
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_FALSE(finished.front().front().toBool());
    }
    // Restored before the checks, so an ASSERT failing below does not leave later tests with the
    // empty PATH.
    qputenv("PATH", path);
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& box : shown) {
        EXPECT_EQ(box.text, QStringLiteral("无法打开用户指南"));
        EXPECT_EQ(box.informative,
                  QStringLiteral(
                      "没有安装打开它的程序 (xdg-open, 在软件包 xdg-utils 中)。\n用户指南在: ") +
                      userGuidePath());
    }
    EXPECT_EQ(beeps, 2) << "the beep stays";
}

TEST_F(StaticLinkTest, AboutBoxShowsVersionBuildAndTheGuideLink) {
    AboutDialog about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Duvaro"));
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Duvaro 1.0 版")));
    // The shape of the compiler's __DATE__, which pads a short day with a blank, as in "Build: Dec
    // 5 2026(Unicode)"; hence [ \d]\d.
    EXPECT_EQ(texts.filter(QRegularExpression(R"(^Build: \w{3} [ \d]\d \d{4}\(Unicode\)$)")).size(),
              1);
    // The guide of the test's locale, both being beside the program.
    const QString guide = QLocale::system().language() == QLocale::Chinese
                              ? "duvaro-guide.zh_CN.html"
                              : "duvaro-guide.html";
    EXPECT_EQ(about.companyLink()->target(),
              QDir(QCoreApplication::applicationDirPath()).filePath(guide));
    EXPECT_TRUE(QFile::exists(about.companyLink()->target()));
    // A standard cursor shape carries no pixmap, so this size shows that the link has a drawn one.
    EXPECT_EQ(about.companyLink()->cursor().pixmap().size(), QSize(32, 32));
}

TEST_F(StaticLinkTest, DrawnResourcesHaveTheirSizesAndTransparency) {
    const QIcon icon = applicationIcon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));

    const QCursor cursor = linkCursor();
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(cursor.hotSpot(), QPoint(11, 1));
    // Two colours: every visible pixel is black or white.
    const QImage hand = cursor.pixmap().toImage();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor pixel = hand.pixelColor(x, y);
            if (pixel.alpha() == 0) continue;
            // QColor compares alpha too, so a half-transparent edge pixel fails as well.
            EXPECT_TRUE(pixel == Qt::black || pixel == Qt::white) << x << "," << y;
        }
    }

    // Four images of 14 pixels side by side make the 56.
    EXPECT_EQ(resultListBitmap().size(), QSize(56, 16));
    const std::vector<QPixmap> images = resultListImages();
    ASSERT_EQ(images.size(), 4u);
    for (const QPixmap& image : images) {
        EXPECT_EQ(image.size(), QSize(14, 16));
        const QImage pixels = image.toImage();
        EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0);  // magenta corner is see-through
        // Counts what is left once the magenta is see-through. More than 10 of the 14 x 16 = 224
        // pixels shows that the image is not blank.
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 14; ++x) opaque += qAlpha(pixels.pixel(x, y)) != 0;
        }
        EXPECT_GT(opaque, 10);
    }
}

}  // namespace
}  // namespace app::testing

#include "static_link_test.moc"
