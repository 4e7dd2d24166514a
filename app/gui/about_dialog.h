#pragma once

#include <QDialog>
#include <QString>

#include "app/gui/message_box.h"

namespace app {

class CStaticLink;

/// The about box (template 100): product name and version, the build line and the maker's name
/// as a link to the user guide; a guide that cannot be opened is named in a message. OK and
/// Escape close it.
class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(QWidget* parent = nullptr);

    CStaticLink* companyLink() const { return companyLink_; }
    /// Replaces the message box that says where the guide is when it could not be opened.
    void setMessageBox(MessageBox messageBox) { messageBox_ = std::move(messageBox); }

  private:
    QString buildText_;
    CStaticLink* companyLink_;
    MessageBox messageBox_;
};

}  // namespace app
