#pragma once
// StaffDialog, the staff entry dialog of the administration dialog: a name
// and a phone number, typed for a new person or changed for one on the list.
#include <QDialog>

#include "admin/admin_ports.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmir {

class HelpViewer;

// Typing stops at these many characters.
inline constexpr int StaffNameEditLimit = 30;
inline constexpr int PhoneEditLimit = 20;

class StaffDialog : public QDialog {
    Q_OBJECT
  public:
    // help, when given, opens the dialog's help topic.
    StaffDialog(const StaffEntryRequest& request, HelpViewer* help, QWidget* parent = nullptr);

    // What the boxes hold, in Windows-1252.
    StaffEntry entry() const;

    QLabel* NameLabel = nullptr;
    QLineEdit* StaffName = nullptr;
    QLabel* PhoneLabel = nullptr;
    QLineEdit* Phone = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

  private:
    HelpViewer* help_;
};

// Shows StaffDialog modally, centred on the screen.
class QtStaffDialogLauncher : public StaffDialogLauncher {
  public:
    QtStaffDialogLauncher(HelpViewer* help, QWidget* parent) : help_(help), parent_(parent) {}
    std::optional<StaffEntry> run(const StaffEntryRequest& request) override;

  private:
    HelpViewer* help_;
    QWidget* parent_;
};

// Moves a dialog to the centre of its parent's screen (or the primary one).
void centreOnScreen(QWidget& dialog, QWidget* parent);

} // namespace velmir
