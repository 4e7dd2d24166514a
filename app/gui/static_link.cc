#include "app/gui/static_link.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMouseEvent>
#include <QThread>
#include <QUrl>
#include <memory>

namespace app {

CStaticLink::CStaticLink(QWidget* parent)
    : QLabel(parent), opener_(&CStaticLink::openInBrowser), beeper_([] { QApplication::beep(); }) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    applyLinkLook();
}

void CStaticLink::setLinkCursor(const QCursor& cursor) { setCursor(cursor); }

bool CStaticLink::openInBrowser(const QString& target) {
    const QUrl url =
        QDir::isAbsolutePath(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openTarget();
    }
    QLabel::mouseReleaseEvent(event);
}

void CStaticLink::changeEvent(QEvent* event) {
    // A font set from outside loses the underline; put it back (a no-op for an underlined font).
    if (event->type() == QEvent::FontChange && !font().underline()) applyLinkLook();
    QLabel::changeEvent(event);
}

void CStaticLink::openTarget() {
    if (target_.isEmpty()) target_ = text();
    // The thread only calls the opener; the outcome is handed over when the thread has finished,
    // through a connection that dies with this control.
    auto opened = std::make_shared<bool>(false);
    QThread* thread = QThread::create(
        [opener = opener_, target = target_, opened] { *opened = opener && opener(target); });
    connect(thread, &QThread::finished, this, [this, opened] { showOpenResult(*opened); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void CStaticLink::showOpenResult(bool opened) {
    if (opened) {
        visited_ = true;
        applyLinkLook();
    } else if (beeper_) {
        beeper_();
    }
    emit openFinished(opened);
}

void CStaticLink::applyLinkLook() {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, visited_ ? visitedColor_ : linkColor_);
    setPalette(colours);
    update();
}

}  // namespace app
