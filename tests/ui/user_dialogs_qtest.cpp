// The message boxes: Windows-1252 texts with "\r" line breaks are shown as
// UTF-8 lines, each kind with its icon, and only Yes answers yes.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "mainwindow/qt_user_dialogs.h"
#include "modal_helper.h"

using namespace velmir;
using namespace velmir::testing;

class UserDialogsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void textsAreShownAsLines();
    void boxesHaveTheirKindAndAnswer();
};

// Each case pairs Windows-1252 bytes with what dialogText must give: a lone "\r", a doubled "\r"
// and a "\r\n" pair each become "\n", so "\r\n" yields one break and not two, and the bytes 0xBB
// and 0xEB come out as the UTF-8 letters shown.
void UserDialogsTest::textsAreShownAsLines() {
    const struct {
        std::string cp1252;
        QString shown;
    } cases[] = {
        {"One\rTwo", "One\nTwo"},
        {"One\r\rThree", "One\n\nThree"},
        {"One\r\nTwo", "One\nTwo"},
        {"Locked \xBB for Zo\xEB", QString::fromUtf8("Locked » for Zoë")},
    };
    for (const auto& c : cases)
        QCOMPARE(dialogText(c.cp1252), c.shown);
}

void UserDialogsTest::boxesHaveTheirKindAndAnswer() {
    QtUserDialogs dialogs;
    struct Seen {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
    };
    // Shows a box through call, answers it with the button `answer` (or
    // Escape when NoButton) and returns what it showed.
    auto run = [](std::function<void()> call, QMessageBox::StandardButton answer) {
        Seen seen;
        // The handler is armed before call() runs, because call() is expected not to return until
        // the box has been answered; it copies the icon and text before answering.
        whenModalShows<QMessageBox>([&seen, answer](QMessageBox* box) {
            seen = {box->icon(), box->text()};
            // NoButton stands for closing with Escape, which presses no button at all.
            if (answer == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(answer)->click();
        });
        call();
        return seen;
    };

    Seen s = run([&] { dialogs.warning("Update failed.\rPlease try again."); }, QMessageBox::Ok);
    QCOMPARE(s.icon, QMessageBox::Warning);
    QCOMPARE(s.text, QString("Update failed.\nPlease try again."));

    s = run([&] { dialogs.generalError("'x' is not a valid integer value"); }, QMessageBox::Ok);
    QCOMPARE(s.icon, QMessageBox::Critical);

    s = run([&] { dialogs.information("Done."); }, QMessageBox::Ok);
    QCOMPARE(s.icon, QMessageBox::Information);

    // Both question kinds are tried, and Escape must count as "not yes" for each, just as No does.
    const struct {
        bool warningKind;
        QMessageBox::StandardButton answer;
        bool yes;
    } questions[] = {{false, QMessageBox::Yes, true},
                     {false, QMessageBox::No, false},
                     {false, QMessageBox::NoButton, false},
                     {true, QMessageBox::Yes, true},
                     {true, QMessageBox::NoButton, false}};
    for (const auto& q : questions) {
        // Starts as the opposite of the expected result, so a call that never assigns it fails the
        // comparison.
        bool answer = !q.yes;
        s = run(
            [&] {
                answer = q.warningKind ? dialogs.warningYesNo("Go on?") : dialogs.confirm("Sure?");
            },
            q.answer);
        QCOMPARE(answer, q.yes);
        // confirm shows the Question icon and warningYesNo the Warning icon, whatever the answer.
        QCOMPARE(s.icon, q.warningKind ? QMessageBox::Warning : QMessageBox::Question);
    }
}

QTEST_MAIN(UserDialogsTest)
#include "user_dialogs_qtest.moc"
