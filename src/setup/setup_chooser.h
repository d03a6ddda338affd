#pragma once
// The chooser TAdminSetupDB ("What setup do you want to edit?"): three
// stacked buttons, "Personal Setup", "Administration Setup" and "Cancel".
#include <QDialog>

#include "setup/personal_setup.h"

class QPushButton;

namespace velmir {

class SetupChooser : public QDialog {
    Q_OBJECT
  public:
    explicit SetupChooser(QWidget* parent = nullptr);
    SetupChoice choice() const { return choice_; }

    QPushButton* PersonalBtn = nullptr;
    QPushButton* AdminBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

  private:
    SetupChoice choice_ = SetupChoice::Cancel;
};

// Shows a new chooser for each use over parent.
class QtSetupChooserLauncher : public SetupChooserLauncher {
  public:
    explicit QtSetupChooserLauncher(QWidget* parent = nullptr) : parent_(parent) {}
    SetupChoice run() override;

  private:
    QWidget* parent_;
};

} // namespace velmir
