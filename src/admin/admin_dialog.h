#pragma once
// AdminDialog, the administration dialog: the master list of staff names, the
// office options and the file maintenance, on three pages. It only shows and
// forwards: the work is AdminSession's, and only OK applies it.
#include <memory>

#include <QDialog>

#include "admin/admin_ports.h"
#include "admin/staff_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace velmir {

class AdminSession;
class HelpViewer;
class Session;

class AdminDialog : public QDialog, public AdminView {
    Q_OBJECT
  public:
    AdminDialog(Session& session, HelpViewer* help, QWidget* parent = nullptr);
    ~AdminDialog() override;

    AdminSession& logic() { return *logic_; }
    // The selected line of NameList (1-based), 0 when none.
    int selectedLine() const;

    // AdminView
    void setLine(int n, const std::string& text) override;
    void selectLine(int n) override;
    void focusList() override;

    void setVisible(bool visible) override;

    QTabWidget* Notebook = nullptr;
    // Name Editor
    QLabel* TitleLabel = nullptr;
    QListWidget* NameList = nullptr;
    QPushButton* AdminAdd = nullptr;
    QPushButton* AdminEdit = nullptr;
    QPushButton* AdminDelete = nullptr;
    QToolButton* MoveUpBtn = nullptr;
    QLabel* MoveLabel = nullptr;
    QToolButton* MoveDownBtn = nullptr;
    // Options
    QGroupBox* DailyReset = nullptr;
    QRadioButton* ResetRadio1 = nullptr;
    QRadioButton* ResetRadio2 = nullptr;
    QRadioButton* ResetRadio3 = nullptr;
    QCheckBox* ChangesCheckbox = nullptr;
    QCheckBox* MEssageCheckbox = nullptr;
    // File Maintenance
    QLabel* PathText = nullptr;
    QPushButton* BackupBtn = nullptr;
    QLabel* BackupText = nullptr;
    QPushButton* RestoreBtn = nullptr;
    QLabel* RestoreText = nullptr;

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

  private:
    QWidget* makeNameEditor();
    QWidget* makeOptions();
    QWidget* makeFileMaintenance(const std::string& folder);
    void accept() override;

    HelpViewer* help_;
    QtStaffDialogLauncher staffDialog_;
    std::unique_ptr<AdminSession> logic_;
};

// AdminDB: the warning, then the administration dialog, modal and centred on
// the screen; OK applies the options and the new list through the session.
// True when the dialog closed with OK.
bool openAdministration(Session& session, HelpViewer& help, QWidget* parent = nullptr);

} // namespace velmir
