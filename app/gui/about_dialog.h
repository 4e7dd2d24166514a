#pragma once

#include <QDialog>
#include <QString>

namespace app {

class CStaticLink;

/// The about box (template 100): product name and version, the build line and the maker's name
/// as a link to the user guide. OK and Escape close it.
class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(QWidget* parent = nullptr);

    CStaticLink* companyLink() const { return companyLink_; }

  private:
    QString buildText_;
    CStaticLink* companyLink_;
};

}  // namespace app
