#pragma once

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <QString>
#include <functional>

namespace app {

/// A label that behaves as a hyperlink: underlined, blue until its target has been opened once
/// and purple afterwards, a pointing-hand cursor, and a click that opens the target on a thread
/// of its own so that the dialog never waits for the browser.
///
/// The opening thread never touches the control: its result comes back as a queued call to the
/// control, which Qt drops when the control is destroyed first, so closing a dialog while a
/// browser starts is safe.
class CStaticLink : public QLabel {
    Q_OBJECT

  public:
    /// Opens a target and reports whether that worked; runs on the opening thread.
    using Opener = std::function<bool(const QString& target)>;

    explicit CStaticLink(QWidget* parent = nullptr);

    /// What a click opens; when empty at the click, the label's own text is opened (and kept).
    QString target() const { return target_; }
    void setTarget(const QString& target) { target_ = target; }

    /// The cursor over the link; without one, the system's pointing hand is used.
    void setLinkCursor(const QCursor& cursor);

    bool isVisited() const { return visited_; }
    QColor linkColor() const { return linkColor_; }
    QColor visitedColor() const { return visitedColor_; }

    /// Replaces the way targets are opened (by default `openInBrowser`) and the failure sound
    /// (by default `QApplication::beep`); tests use these to watch the link.
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    void setBeeper(std::function<void()> beeper) { beeper_ = std::move(beeper); }

    /// Opens `target` with the desktop's handler for it: an absolute path as a local file,
    /// anything else as a web address. Safe to call from any thread; no shell is involved.
    static bool openInBrowser(const QString& target);

  signals:
    /// Sent on the UI thread once a click's opening has finished and its outcome is shown.
    void openFinished(bool opened);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void openTarget();
    void showOpenResult(bool opened);
    void applyLinkLook();

    QColor linkColor_{0, 0, 255};
    QColor visitedColor_{128, 0, 128};
    bool visited_ = false;
    QString target_;
    Opener opener_;
    std::function<void()> beeper_;
};

}  // namespace app
