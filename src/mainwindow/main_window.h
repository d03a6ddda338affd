#pragma once
// MainWindow (objectName "TMainForm"), the main window: frameless, cut to a rounded rectangle,
// dragged by its own surface, holding the board list ListBox1 and the column of glass buttons. It
// shows what the logic tells it and hands every user action to MainWindowLogic.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "mainwindow/background_logic.h"
#include "mainwindow/glass_button.h"
#include "mainwindow/main_window_ports.h"

class QMenu;
class QAction;

namespace velmir {

class BoardList;
class HelpAndMessages;
class HelpViewer;
class JpegImage;
class MainWindowLogic;
class Session;
class UserDialogs;

class MainWindow : public QWidget,
                   public MainWindowView,
                   public BackgroundView,
                   public GlassBackground {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Connects the window to its logic and to the program's message boxes;
    // both must outlive the window.
    void attach(Session& session, MainWindowLogic& logic, UserDialogs& dialogs);

    // BoardView
    void showRows(const std::vector<BoardRow>& rows) override;
    void replaceRow(int slot, const BoardRow& row) override;
    void selectRow(int slot) override;
    void setSelectionColor(Rgb color) override;
    void stopIconTimer() override;
    // MainWindowView
    void setIconOn() override;
    void focusList() override;
    void setPopupItem(int index, bool visible, const std::string& caption) override;
    void popupNoteMenu() override;
    void startIconTimer() override;
    bool iconTimerActive() const override;
    void startNewMessageTimer() override;
    void minimise() override;
    void exitProgram() override;
    void openMessages() override;
    void openSetup() override;
    void openTipsAndHelp() override;
    void showTipOfTheDay() override;
    void setBoardStatus(const std::string& status) override;
    // BackgroundView
    void setWindowColours(bool whiteFont) override;
    std::string showPicture(const std::string& nativePath) override;
    void hidePicture() override;
    // GlassBackground
    void paintBackgroundUnder(QPainter& painter, const QRect& rect) const override;
    // Centres the window on its screen.
    void centre();
    // Brings the window forward, restored when minimised, and its modal
    // dialog if one is showing. Before the window has first been shown only
    // the modal dialog comes forward.
    void comeForward();
    // What the Setup button (and Ctrl+S) runs: the setup chooser.
    void setSetupAction(std::function<void()> action) { setupAction_ = std::move(action); }
    // Repaints the released glass button, found by its tag.
    void RefreshButton(int tag);

    // The controls, under the names the help and the log use.
    BoardList* ListBox1 = nullptr;
    // The background picture, behind every other control, at its natural
    // size from the top-left corner; hidden for the plain silver window.
    JpegImage* JPEGImage1 = nullptr;
    GlassButton* TipsBtn = nullptr;
    GlassButton* MinimiseBtn = nullptr;
    GlassButton* ExitBtn = nullptr;
    GlassButton* IncBackbyBtn = nullptr;
    GlassButton* ClearBackbyBtn = nullptr;
    GlassButton* DecBackbyBtn = nullptr;
    GlassButton* NoteBtn = nullptr;
    GlassButton* LockBtn = nullptr;
    GlassButton* RefreshBtn = nullptr;
    GlassButton* MessagesBtn = nullptr;
    GlassButton* SetupBtn = nullptr;
    QMenu* PopupMenu1 = nullptr;
    std::array<QAction*, 10> PopupItems{};
    QTimer IconTimer;
    QTimer NewMessageTimer;
    // The live board: a look at the board file every second while idle.
    QTimer BoardWatchTimer;
    QIcon IconImageOn;

    std::vector<GlassButton*> buttons() const;

    // The help viewer on VELMIR.HLP in the program folder, for every Help
    // button of the program.
    HelpViewer& helpViewer();
    // The help, tips and message alerts behind the buttons and timers; null
    // before attach().
    HelpAndMessages* helpAndMessages() const;

  Q_SIGNALS:
    // The Exit button or Ctrl+X: the program is to end now.
    void exitRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    GlassButton* addButton(int tag, int x, int y, int w, int h, const char* caption,
                           const char* hint, const char* name);
    void paintBackground(QPainter& p, const QRect& rect) const;
    void showNotice(const char* text);

    Session* session_ = nullptr;
    MainWindowLogic* logic_ = nullptr;
    UserDialogs* dialogs_ = nullptr;
    std::function<void()> setupAction_;
    QPoint popupAt_;
    bool dragging_ = false;
    QPoint dragOffset_;
    // The help viewer, the message window, the "Attention" box, the taskbar
    // icon and the logic over them (main_window.cpp).
    struct HelpAndAlerts;
    std::unique_ptr<HelpAndAlerts> help_;
};

} // namespace velmir
