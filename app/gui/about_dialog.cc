/*
 * Builds the about box in its constructor, placing child widgets at fixed positions given in
 * dialog units and turned into pixels from the dialog's font. The link gets its target once, at
 * construction, and reports after a click whether the guide opened; a failure goes to the
 * replaceable message box. The widgets belong to the dialog, so Qt deletes them with it.
 */
#include "app/gui/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/gui/build_text.h"
#include "app/gui/dialog_units.h"
#include "app/gui/drawn_resources.h"
#include "app/gui/static_link.h"

namespace app {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent),
      messageBox_([this](const QString& caption, const QString& text, const QString& informative) {
          showMessageBox(this, caption, text, informative);
      }) {
    // Must come before the units are made, since they are measured from this font.
    setFont(dialogFont());
    setWindowTitle(QStringLiteral("关于 Duvaro"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits units(font());
    setFixedSize(units.toPixelsX(235), units.toPixelsY(85));

    auto* icon = new QLabel(this);
    icon->setGeometry(units.toPixels(11, 17, 21, 21));
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* version = new QLabel(QStringLiteral("Duvaro 1.0 版"), this);
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(units.toPixels(40, 10, 119, 8));

    auto* purpose = new QLabel(QStringLiteral("M-Bus 表计读取与导出工具"), this);
    purpose->setGeometry(units.toPixels(40, 25, 119, 8));

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(units.toPixels(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    buildText_ = buildText();
    auto* build = new QLabel(buildText_, this);
    build->setObjectName(QStringLiteral("buildText"));
    build->setGeometry(units.toPixels(49, 42, 133, 9));

    companyLink_ = new CStaticLink(this);
    companyLink_->setText(companyName());
    companyLink_->setGeometry(units.toPixels(49, 57, 127, 10));
    companyLink_->setTarget(userGuidePath());
    companyLink_->setLinkCursor(linkCursor());
    // Without a program to open it the click would only beep; the user is told where it is.
    connect(companyLink_, &CStaticLink::openFinished, this, [this](bool opened) {
        // The member is read at the time of the click, so a box set later through setMessageBox is
        // used, and an empty one keeps the failure silent.
        if (!opened && messageBox_)
            messageBox_(QStringLiteral("Duvaro"), QStringLiteral("无法打开用户指南"),
                        guideNotOpenedText(companyLink_->target()));
    });
}

}  // namespace app
