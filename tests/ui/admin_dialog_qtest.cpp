// The administration dialog and the staff entry dialog: their controls and
// texts, names for screen readers, the keyboard, help by page, and the
// logic's operations reached through the buttons. With VELMIR_SCREENSHOT_DIR
// set, the three pages and the entry dialog are also saved there.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "admin/admin_dialog.h"
#include "admin/admin_fixture.h"
#include "admin/staff_dialog.h"
#include "help/help_topics.h"
#include "help/help_viewer.h"
#include "modal_helper.h"

using namespace velmir;
using velmir::testing::AdminEnv;
using velmir::testing::whenModalShows;

namespace {

// Keeps each keyword asked of the help viewer, in order, so a test can compare the topics opened
// against a list.
class RecordingHelp : public HelpViewer {
  public:
    std::vector<std::string> topics;
    void showTopic(std::string_view keyword) override { topics.emplace_back(keyword); }
};

// Saves only when VELMIR_SCREENSHOT_DIR is set; a failed save is still recorded as a test failure,
// though the QVERIFY returns only from this helper.
void saveScreenshot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("VELMIR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QVERIFY(w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(name))));
}

// Every control a user reaches has a name for screen readers; every label
// that stands for a box is bound to it; no visible control leaves its page
// or overlaps a sibling.
void checkControls(QWidget* top) {
    // Buttons, lists, line edits and group boxes must carry an accessible name; the object name
    // identifies a failing control in the message.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QListWidget*>(w) ||
            qobject_cast<QLineEdit*>(w) || qobject_cast<QGroupBox*>(w))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
    // PathText, MoveLabel and unnamed labels are skipped; every other label must have a buddy.
    for (QLabel* label : top->findChildren<QLabel*>()) {
        if (label->objectName() == "PathText" || label->objectName() == "MoveLabel" ||
            label->objectName().isEmpty())
            continue;
        QVERIFY2(label->buddy(), qPrintable(label->objectName()));
    }
}

// Checks only the container's direct children: each visible one must lie inside the container's
// rectangle, and no two visible ones may intersect; tab bars and stacked widgets are skipped as
// the control under test.
void checkFits(QWidget* container) {
    const QList<QWidget*> kids = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : kids) {
        if (!a->isVisible() || a->inherits("QTabBar") || a->inherits("QStackedWidget"))
            continue;
        QVERIFY2(container->rect().contains(a->geometry()), qPrintable(a->objectName()));
        // For a word-wrapped label, heightForWidth gives the height its text needs at the current
        // width; a label 30 pixels high whose text needs 40 fails.
        if (auto* label = qobject_cast<QLabel*>(a))
            QVERIFY2(label->heightForWidth(label->width()) <= label->height() || !label->wordWrap(),
                     qPrintable(label->objectName()));
        // Every pair is looked at from both sides, so the failure message names the two controls
        // in either order.
        for (QWidget* b : kids)
            if (a != b && b->isVisible() && !b->inherits("QTabBar"))
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " / " + b->objectName()));
    }
}

} // namespace

// QTEST_MAIN runs each private slot as one test, in the order declared.
class AdminDialogTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void showsEveryControlAndTextWithCancelFocused();
    void pagesFitAndScreenshots();
    void keyboardAloneMovesANameAndOkWritesTheList();
    void addRunsTheEntryDialogAndCancelWritesNothing();
    void okThatFailsKeepsTheDialogOpen();
    void helpOpensTheTopicOfThePageShown();
    void entryDialogLimitsAndHelp();
    void openingNeedsAYes();
};

void AdminDialogTest::showsEveryControlAndTextWithCancelFocused() {
    // Two names on the board and the reset option given here; the test expects that option to show
    // as the second reset choice checked.
    AdminEnv env({{" Ann Ash"}, {" Bob Birch"}}, "AdminToReset");
    RecordingHelp help;
    AdminDialog dialog(env.session, &help);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.objectName(), QStringLiteral("TAdminFormDB"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("VELMIR?  Administration"));
    QVERIFY(dialog.width() >= 427 && dialog.height() >= 273);
    // A minimum size equal to the maximum means the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.CancelBtn));
    QVERIFY(dialog.OKBtn->isDefault());

    QCOMPARE(dialog.Notebook->count(), 3);
    QCOMPARE(dialog.Notebook->tabText(0), QStringLiteral("Name Editor"));
    QCOMPARE(dialog.Notebook->tabText(1), QStringLiteral("Options"));
    QCOMPARE(dialog.Notebook->tabText(2), QStringLiteral("File Maintenance"));
    QCOMPARE(dialog.TitleLabel->text(), QStringLiteral("Master list of staff names"));
    // The list always has MaxStaff rows; with two names, row index 2 is an empty slot shown as a
    // single blank.
    QCOMPARE(dialog.NameList->count(), MaxStaff);
    QCOMPARE(dialog.NameList->item(1)->text(), QStringLiteral(" Bob Birch"));
    QCOMPARE(dialog.NameList->item(2)->text(), QStringLiteral(" "));
    QCOMPARE(dialog.AdminAdd->text(), QStringLiteral("Add..."));
    QCOMPARE(dialog.AdminEdit->text(), QStringLiteral("Edit..."));
    QCOMPARE(dialog.AdminDelete->text(), QStringLiteral("Delete"));
    QCOMPARE(dialog.MoveLabel->text(), QStringLiteral("Move"));
    QCOMPARE(dialog.DailyReset->title(), QStringLiteral("Reset all staff to IN each day?"));
    QCOMPARE(dialog.ResetRadio1->text(), QStringLiteral("No"));
    QCOMPARE(dialog.ResetRadio2->text(),
             QStringLiteral("Yes: Only when the Administrator accesses VELMIR?"));
    QCOMPARE(dialog.ResetRadio3->text(),
             QStringLiteral("Yes: By anyone who accesses VELMIR? first."));
    QVERIFY(dialog.ResetRadio2->isChecked());
    QCOMPARE(dialog.ChangesCheckbox->text(),
             QStringLiteral("Confirm changes if not to the Default User."));
    QCOMPARE(dialog.MEssageCheckbox->text(),
             QStringLiteral("Enable the VELMIR? Message facility."));
    QVERIFY(dialog.MEssageCheckbox->isChecked());
    QVERIFY(!dialog.ChangesCheckbox->isChecked());
    QCOMPARE(dialog.BackupBtn->text(), QStringLiteral("Backup"));
    QCOMPARE(dialog.RestoreBtn->text(), QStringLiteral("Restore"));
    QCOMPARE(dialog.BackupText->text(),
             QStringLiteral("Click this button to make a copy of the main staff data file "
                            "[STAFF.DAT]. "
                            "This should be done each time there is a change to the names.\n"
                            "If the original file becomes unreadable then it can be quickly "
                            "restored."));
    QCOMPARE(dialog.RestoreText->text(),
             QStringLiteral("Click this button to restore the main staff file if it becomes "
                            "unreadable.\n"
                            "It will use the last backup copy of the file. "));
    // The path label shows the board folder's full path only as its tooltip.
    QCOMPARE(dialog.PathText->toolTip(), QString::fromStdString(env.folder.dir.path()));
    checkControls(&dialog);
}

void AdminDialogTest::pagesFitAndScreenshots() {
    AdminEnv env;
    RecordingHelp help;
    AdminDialog dialog(env.session, &help);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const char* shots[] = {"admin_names.png", "admin_options.png", "admin_files.png"};
    for (int page = 0; page < 3; ++page) {
        dialog.Notebook->setCurrentIndex(page);
        // Processing events lets the new page lay itself out before the geometry checks.
        QApplication::processEvents();
        QWidget* shown = dialog.Notebook->currentWidget();
        checkFits(shown);
        checkFits(&dialog);
        saveScreenshot(&dialog, shots[page]);
    }
    // The entry dialog is built from its title, name and phone, each name and phone with its
    // leading blank.
    StaffDialog entry({"Edit Staff Details", " Bob Birch", " 202"}, &help);
    entry.show();
    QVERIFY(QTest::qWaitForWindowExposed(&entry));
    checkFits(&entry);
    saveScreenshot(&entry, "admin_entry.png");
}

void AdminDialogTest::keyboardAloneMovesANameAndOkWritesTheList() {
    AdminEnv env;
    RecordingHelp help;
    AdminDialog dialog(env.session, &help);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Shift+Tab from Cancel goes back to OK, the move buttons, ... the list.
    QWidget* w = QApplication::focusWidget();
    // The loop is bounded, so a broken tab order fails at the QCOMPARE instead of looping forever.
    for (int i = 0; i < 10 && w != dialog.NameList; ++i) {
        QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
        w = QApplication::focusWidget();
    }
    QCOMPARE(w, static_cast<QWidget*>(dialog.NameList));
    QTest::keyClick(dialog.NameList, Qt::Key_Home);
    QTest::keyClick(dialog.NameList, Qt::Key_Down);
    // selectedLine counts from 1: Home then Down selects the second line.
    QCOMPARE(dialog.selectedLine(), 2);
    // Tab to Move down and press it with the space bar.
    for (int i = 0; i < 10 && QApplication::focusWidget() != dialog.MoveDownBtn; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.MoveDownBtn));
    QTest::keyClick(dialog.MoveDownBtn, Qt::Key_Space);
    QCOMPARE(dialog.NameList->item(2)->text(), QStringLiteral(" Bob Birch"));
    QCOMPARE(dialog.selectedLine(), 3);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.NameList));
    // The Options page by Ctrl+Tab; the first reset choice by the keyboard.
    QTest::keyClick(dialog.NameList, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(dialog.Notebook->currentIndex(), 1);
    dialog.ResetRadio1->setFocus();
    QTest::keyClick(dialog.ResetRadio1, Qt::Key_Space);
    QVERIFY(dialog.ResetRadio1->isChecked());
    // Return presses the default button, OK.
    QTest::keyClick(dialog.ResetRadio1, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(env.folder.slot(3).Name, std::string(" Bob Birch"));
    QCOMPARE(env.session.officeOptions().DailyReset, std::string("NoReset"));
    QCOMPARE(env.list.rows[2].substr(0, 10), std::string(" Bob Birch"));
}

void AdminDialogTest::addRunsTheEntryDialogAndCancelWritesNothing() {
    AdminEnv env;
    // The board file's text before any edit, compared after Cancel.
    const std::string board = env.folder.text();
    RecordingHelp help;
    AdminDialog dialog(env.session, &help);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    bool seen = false;
    // Runs when Add opens the entry dialog modally: it checks the new dialog's name, title and
    // empty name field, fills both fields and presses Return to accept.
    whenModalShows<StaffDialog>([&](StaffDialog* entry) {
        seen = entry->objectName() == "TStaffForm" && entry->windowTitle() == "New Staff Details" &&
               entry->StaffName->text().isEmpty();
        entry->StaffName->insert(QStringLiteral("Vév")); // as typed with a compose key
        QTest::keyClick(entry->StaffName, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QTest::mouseClick(dialog.AdminAdd, Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(dialog.NameList->item(3)->text(), QStringLiteral(" Vév"));
    // The working copy stores the name in single bytes with a leading blank: "Vév" typed becomes "
    // V\xe9v", and "1234" becomes " 1234".
    QCOMPARE(dialog.logic().working().slot(4).Name, std::string(" V\xe9v"));
    QCOMPARE(dialog.logic().working().slot(4).Phone, std::string(" 1234"));
    QCOMPARE(dialog.selectedLine(), 4);

    // Delete it again, with a Yes to the question; then Cancel.
    env.dialogs.answers = {true};
    QTest::mouseClick(dialog.AdminDelete, Qt::LeftButton);
    QCOMPARE(dialog.NameList->item(3)->text(), QStringLiteral(" "));
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Cancel after an add and a delete leaves the board file byte for byte as it was.
    QCOMPARE(env.folder.text(), board);
}

void AdminDialogTest::okThatFailsKeepsTheDialogOpen() {
    AdminEnv env;
    RecordingHelp help;
    AdminDialog dialog(env.session, &help);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.selectLine(1);
    QTest::mouseClick(dialog.MoveDownBtn, Qt::LeftButton);
    {
        // While this lock on staffx.lck in the board folder is held, OK cannot write; leaving the
        // block releases it before the second OK.
        FolderLock other(env.folder.held() + "\\staffx.lck");
        QVERIFY(other.held());
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(env.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(dialog.NameList->item(1)->text(), QStringLiteral(" Ann Ash"));
    // With the lock released the same OK succeeds, closes the dialog and writes Ann into slot 2.
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(env.folder.slot(2).Name, std::string(" Ann Ash"));
}

void AdminDialogTest::helpOpensTheTopicOfThePageShown() {
    AdminEnv env;
    RecordingHelp help;
    AdminDialog dialog(env.session, &help);
    dialog.show();
    // Help asks for the topic of the page shown, so the three topics arrive in page order.
    for (int page = 0; page < 3; ++page) {
        dialog.Notebook->setCurrentIndex(page);
        QTest::mouseClick(dialog.HelpBtn, Qt::LeftButton);
    }
    QCOMPARE(help.topics,
             (std::vector<std::string>{"setting_up_the_user_names", "setting_up_the_reset_option",
                                       "file_maintenance"}));
}

void AdminDialogTest::entryDialogLimitsAndHelp() {
    RecordingHelp help;
    StaffDialog entry({"Edit Staff Details", " Bob Birch", " 202"}, &help);
    entry.show();
    QVERIFY(QTest::qWaitForWindowExposed(&entry));
    QCOMPARE(entry.windowTitle(), QStringLiteral("Edit Staff Details"));
    QCOMPARE(entry.NameLabel->text(), QStringLiteral("Staff Name:"));
    QCOMPARE(entry.PhoneLabel->text(), QStringLiteral("Phone Number:"));
    QCOMPARE(entry.StaffName->text(), QStringLiteral(" Bob Birch"));
    // The name takes at most 30 characters and the phone 20.
    QCOMPARE(entry.StaffName->maxLength(), 30);
    QCOMPARE(entry.Phone->maxLength(), 20);
    QCOMPARE(entry.HelpBtn->text(), QStringLiteral("&Help"));
    QVERIFY(entry.OKBtn->isDefault());
    QVERIFY(entry.width() >= 378 && entry.height() >= 143);
    checkControls(&entry);
    entry.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&entry));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry.StaffName));
    // Tab order: name, phone, OK, Cancel, Help.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry.HelpBtn));
    QTest::keyClick(entry.HelpBtn, Qt::Key_Space);
    QCOMPARE(help.topics, (std::vector<std::string>{"setting_up_the_user_names"}));
    entry.StaffName->clear();
    // Forty x's are typed but only thirty are kept, and entry() returns them without a leading
    // blank.
    QTest::keyClicks(entry.StaffName, QString(40, QLatin1Char('x')));
    QCOMPARE(entry.entry().name, std::string(30, 'x'));
}

void AdminDialogTest::openingNeedsAYes() {
    AdminEnv env;
    RecordingHelp help;
    bool opened = false;
    // Any administration dialog that opens is rejected at once, as Cancel would.
    whenModalShows<AdminDialog>([&](AdminDialog* d) {
        opened = true;
        d->reject();
    });
    // openAdministration first asks a Yes/No warning; with no scripted answer the recorded dialogs
    // say No and the dialog never opens.
    QVERIFY(!openAdministration(env.session, help)); // No to the warning
    QCOMPARE(env.dialogs.shown.back().kind, std::string("warningYesNo"));
    env.dialogs.answers = {true};
    // After a Yes the dialog opens, and the immediate reject makes openAdministration return
    // false.
    QVERIFY(!openAdministration(env.session, help)); // Yes, then Cancel
    QVERIFY(opened);
}

// QTEST_MAIN creates the QApplication and runs every test slot.
QTEST_MAIN(AdminDialogTest)
#include "admin_dialog_qtest.moc"
