// The desktop program: one copy per user and display, the main window, and
// the start-up sequence.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <thread>

#include "admin/admin_dialog.h"
#include "app/single_instance.h"
#include "board/board_folder.h"
#include "help/help_viewer.h"
#include "help/program_icons.h"
#include "mainwindow/background_logic.h"
#include "mainwindow/board_list.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_logic.h"
#include "mainwindow/note_dialog.h"
#include "mainwindow/qt_user_dialogs.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/program_info.h"
#include "session/session.h"
#include "session/start_read_ahead.h"
#include "setup/personal_setup.h"
#include "setup/setup_chooser.h"
#include "setup/setup_dialog.h"

namespace {

// With VELMIR_EXIT_AFTER_PAINT=1 the program ends as soon as the board list
// has been painted once: a measure of the start-up time.
class QuitAfterFirstPaint : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool done_ = false;
};

// How the program waits for a board folder that another copy has locked: up
// to two seconds, the window painting meanwhile under a busy cursor, no input
// taken (so nothing starts another board operation), then the busy warning.
void waitForBusyFoldersWithTheWindowPainting(velmir::Session& session) {
    session.store().setLockWait(std::chrono::milliseconds(2000));
    static bool cursorShown = false;
    velmir::BoardFolder::setWaiting(
        [](std::chrono::milliseconds nap) {
            if (!cursorShown) {
                QApplication::setOverrideCursor(Qt::BusyCursor);
                cursorShown = true;
            }
            QElapsedTimer spent;
            spent.start();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents,
                                            static_cast<int>(nap.count()));
            const auto left = nap - std::chrono::milliseconds(spent.elapsed());
            if (left.count() > 0)
                std::this_thread::sleep_for(left);
        },
        [] {
            if (cursorShown) {
                QApplication::restoreOverrideCursor();
                cursorShown = false;
            }
        });
}

} // namespace

int main(int argc, char** argv) {
    // --version and --help print and end before any window or file is touched.
    if (auto info = velmir::desktopProgramInfo(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(info->c_str(), stdout);
        return 0;
    }
    // While Qt starts and the window is built, the board folder's first reads
    // are made on other threads: on a network folder each is a round trip to
    // the server. They only read, they let the lock go after a second if the
    // start-up has not taken them, and they are taken only for the folder the
    // start-up reads (Qt's options, still in argv here, name none).
    velmir::startReadAhead(std::vector<std::string>(argv + 1, argv + argc),
                           velmir::defaultIniPath());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmir"));
    QApplication::setWindowIcon(velmir::programIcon());

    // Before anything else: a copy already running on this display is asked
    // to come forward, and this one ends without writing a file.
    velmir::SingleInstance guard(velmir::SingleInstance::sessionName());
    if (!guard.claim())
        return 0;

    // Qt has taken its own options out of argv.
    std::vector<std::string> args(argv + 1, argv + argc);

    velmir::SystemClock clock;
    velmir::MainWindow form;
    velmir::QtUserDialogs dialogs(&form);
    velmir::QtNoteDialogLauncher noteDialog(clock, &form);
    noteDialog.openHelp = [&form](const std::string& topic) { form.helpViewer().showTopic(topic); };
    velmir::Session session(dialogs, clock);
    waitForBusyFoldersWithTheWindowPainting(session);
    velmir::MainWindowLogic logic(session, form, noteDialog);
    velmir::BackgroundLogic background(session, form, velmir::programFolder());
    form.attach(session, logic, dialogs);

    // The Setup button: the chooser, the personal setup dialog and the
    // administration dialog.
    const std::string programFolder = velmir::programFolder();
    velmir::HelpViewer& help = form.helpViewer();
    velmir::QtSetupChooserLauncher setupChooser(&form);
    velmir::QtSetupDialogLauncher setupDialog(dialogs, &help, &form);
    velmir::PersonalSetup personalSetup(session, setupChooser, setupDialog, programFolder);
    personalSetup.administrationSetup = [&] { velmir::openAdministration(session, help, &form); };
    form.setSetupAction([&personalSetup] { personalSetup.setupButtonClick(); });
    QObject::connect(&guard, &velmir::SingleInstance::comeForwardRequested, &form,
                     &velmir::MainWindow::comeForward);
    QObject::connect(&form, &velmir::MainWindow::exitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    QuitAfterFirstPaint quitAfterPaint;
    if (qgetenv("VELMIR_EXIT_AFTER_PAINT") == "1")
        form.ListBox1->viewport()->installEventFilter(&quitAfterPaint);

    if (!logic.start(args, velmir::defaultIniPath(), velmir::debugLogPath()))
        return 0;

    form.centre();
    form.show();
    form.ListBox1->setFocus();
    return app.exec();
}
