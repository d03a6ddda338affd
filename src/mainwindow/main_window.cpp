/*
 * The Qt main window of the board: a frameless silver window cut to a rounded shape, holding the
 * staff list, the glass buttons, the preset-note popup menu and an optional background picture. It
 * implements the BoardView, MainWindowView and BackgroundView calls by handing them to those
 * widgets. The constructor only builds the widgets. attach must follow before the board works: it
 * wires the list, the buttons, the shortcut and the timers to MainWindowLogic, and builds the
 * HelpAndMessages logic that needs the session. Until then logic_, session_, dialogs_ and
 * help_->logic are empty, so the view calls that can come earlier check them first.
 */
#include "mainwindow/main_window.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include "help/help_window.h"
#include "help/program_icons.h"
#include "help/quick_help_window.h"
#include "help/tip_box.h"
#include "mainwindow/accessible_names.h"
#include "mainwindow/board_list.h"
#include "mainwindow/help_and_messages.h"
#include "mainwindow/main_window_logic.h"
#include "mainwindow/roll_call_preview.h"
#include "mainwindow/row_sentence.h"
#include "mainwindow/window_shape.h"
#include "messages/message_window.h"
#include "messages/qt_message_alerts.h"
#include "pictures/ui/jpeg_image.h"
#include "platform/cp1252.h"
#include "platform/program_folder.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

const QColor SilverColor(0xC0, 0xC0, 0xC0);

// The rounded rectangle the window is cut to.
QBitmap windowShape() {
    // Qt::color0 clears every pixel, so the whole mask starts outside the window; only what is
    // painted in color1 below stays visible.
    QBitmap mask(MainFormWidth, MainFormHeight);
    mask.fill(Qt::color0);
    QPainter p(&mask);
    // The mask is a one-bit bitmap, so edge pixels must be fully in or out rather than blended.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    QPainterPath path;
    // addRoundedRect takes corner radii, hence half of the corner's width and height.
    path.addRoundedRect(QRectF(0, 0, ShapeWidth, ShapeHeight), ShapeCornerWidth / 2.0,
                        ShapeCornerHeight / 2.0);
    p.drawPath(path);
    return mask;
}

// The tip box and the quick help window over the main window; "More Help ..."
// opens the help viewer's contents.
class QtHelpWindowsLauncher : public HelpWindowsLauncher {
  public:
    QtHelpWindowsLauncher(HelpViewer& help, QWidget* parent) : help_(help), parent_(parent) {}
    // The qualified name reaches the free function; unqualified, the call would resolve to this
    // member.
    void showTipBox(const Tip& tip) override { velmir::showTipBox(tip, parent_); }
    void showQuickHelp(const QuickHelpColours& colours) override {
        velmir::showQuickHelp(
            colours, [this](std::string_view keyword) { help_.showTopic(keyword); }, parent_);
    }

  private:
    HelpViewer& help_;
    QWidget* parent_;
};

// A menu caption shows "&" as itself, not as a shortcut mark.
QString menuText(const std::string& cp1252) {
    // The text goes from Windows-1252 to UTF-8, then each "&" is doubled so QAction does not read
    // it as a mnemonic; "R&D" becomes "R&&D" and shows as "R&D".
    return QString::fromStdString(cp1252ToUtf8(cp1252)).replace('&', QStringLiteral("&&"));
}

} // namespace

struct MainWindow::HelpAndAlerts {
    // Members are built in declaration order, so viewer exists before helpWindows takes a
    // reference to it.
    HelpAndAlerts(MainWindow* window, const std::string& folder)
        : viewer(folder + "/VELMIR.HLP", window), helpWindows(viewer, window),
          icon(window, iconImageOn(), iconImageOff()) {}

    QtHelpViewer viewer;
    QtHelpWindowsLauncher helpWindows;
    QtNewMessageAlert alert;
    QtTaskbarIcon icon;
    std::unique_ptr<QtMessageWindowLauncher> messageWindow; // needs the dialogs
    // Declared last so it is destroyed first, while the messageWindow that its ports refer to
    // still exists.
    std::unique_ptr<HelpAndMessages> logic;                 // needs the session
};

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("MainForm");
    setWindowTitle(QStringLiteral(" VELMIR ?"));
    setFixedSize(MainFormWidth, MainFormHeight);
    setMask(windowShape());

    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, SilverColor);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    help_ = std::make_unique<HelpAndAlerts>(this, programFolder());
    // Kept so that setIconOn can restore the icon before attach has built the message logic.
    IconImageOn = iconImageOn();
    setWindowIcon(programIcon());

    JPEGImage1 = new JpegImage(this);
    JPEGImage1->setGeometry(0, 0, MainFormWidth, MainFormHeight);
    JPEGImage1->hide();
    // Hidden until showPicture; lower() puts it beneath every sibling so the list and the buttons
    // stay on top of the picture.
    JPEGImage1->lower();

    ListBox1 = new BoardList(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(20, 44, 512, 371);

    TipsBtn = addButton(5, 544, 18, 23, 19, "  ?", "Tips and Help", "TipsBtn");
    MinimiseBtn = addButton(7, 571, 18, 23, 19, "  V", "Minimize", "MinimiseBtn");
    ExitBtn = addButton(8, 598, 18, 23, 19, "  X", "Exit", "ExitBtn");
    IncBackbyBtn = addButton(9, 544, 42, 77, 26, "  /\\ Back by",
                             "Inserts/increases the 'Back by' time by 15 minutes", "IncBackbyBtn");
    ClearBackbyBtn =
        addButton(10, 544, 69, 77, 18, "  x", "Removes the 'Back by' text", "ClearBackbyBtn");
    DecBackbyBtn = addButton(11, 544, 88, 77, 26, "  \\/ Back by",
                             "Inserts/decreases the 'Back by' time by 15 minutes", "DecBackbyBtn");
    NoteBtn = addButton(1, 544, 130, 77, 31, "  Note", "Inserts a note for the current person",
                        "NoteBtn");
    LockBtn =
        addButton(2, 544, 165, 77, 31, "  Lock", "Locks or unlocks the current record", "LockBtn");
    RefreshBtn = addButton(3, 544, 200, 77, 31, "  Refresh", "Reads and writes changes to the list",
                           "RefreshBtn");
    MessagesBtn = addButton(4, 544, 235, 77, 31, "  Messages",
                            "Read or send a message for the current person ", "MessagesBtn");
    SetupBtn = addButton(6, 544, 270, 77, 31, "  Setup",
                         "Change the colors codes, preset notes etc.", "SetupBtn");

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Ten fixed note items; each action's data is its index, which pickPresetNote receives and
    // setPopupItem uses to find it in PopupItems.
    for (int i = 0; i < 10; ++i) {
        QAction* a = PopupMenu1->addAction(QStringLiteral("Note%1").arg(i + 1));
        a->setObjectName(QStringLiteral("Note%1").arg(i + 1));
        a->setData(i); // the item's tag
        PopupItems[static_cast<size_t>(i)] = a;
    }

    nameControls(this, {{"TipsBtn", "Tips and Help"},
                        {"MinimiseBtn", "Minimize"},
                        {"ExitBtn", "Exit"},
                        {"IncBackbyBtn", "Back by 15 minutes later"},
                        {"ClearBackbyBtn", "Remove the Back by time"},
                        {"DecBackbyBtn", "Back by 15 minutes earlier"}});

    // 500 ms per flash of the taskbar icon; NewMessageTimer ticks once a minute.
    IconTimer.setInterval(500);
    NewMessageTimer.setInterval(60000);

    // On release, each button whose tag matches is repainted.
    for (GlassButton* b : buttons())
        connect(b, &GlassButton::released, this, [this, b] { RefreshButton(b->tag()); });
    // These three are wired here rather than in attach; the methods they call check help_->logic,
    // so a click before attach does nothing.
    connect(TipsBtn, &GlassButton::clicked, this, [this] { openTipsAndHelp(); });
    connect(MessagesBtn, &GlassButton::clicked, this, [this] { openMessages(); });
    connect(SetupBtn, &GlassButton::clicked, this, [this] { openSetup(); });
    ListBox1->setFocus();
}

MainWindow::~MainWindow() = default;

GlassButton* MainWindow::addButton(int tag, int x, int y, int w, int h, const char* caption,
                                   const char* hint, const char* name) {
    auto* b = new GlassButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setTag(tag);
    b->setText(QString::fromLatin1(caption));
    b->setToolTip(QString::fromLatin1(hint));
    b->setGeometry(x, y, w, h);
    return b;
}

std::vector<GlassButton*> MainWindow::buttons() const {
    return {TipsBtn, MinimiseBtn, ExitBtn,    IncBackbyBtn, ClearBackbyBtn, DecBackbyBtn,
            NoteBtn, LockBtn,     RefreshBtn, MessagesBtn,  SetupBtn};
}

void MainWindow::attach(Session& session, MainWindowLogic& logic, UserDialogs& dialogs) {
    session_ = &session;
    logic_ = &logic;
    dialogs_ = &dialogs;

    // The list counts rows from 0, CurrentIndex from 1: slot 3 is held row 2.
    ListBox1->setHeldRow([this] { return logic_->presenter().currentIndex() - 1; });
    ListBox1->setSpokenRow([this](int slot) {
        // Outside 1..MaxStaff there is no record to read, so the list gets an empty sentence.
        if (slot < 1 || slot > MaxStaff)
            return std::string();
        return rowSentence(session_->store().board().slot(slot), session_->settings().BackByText,
                           logic_->presenter().timesOf(slot));
    });
    // Ctrl+P: the roll-call to print ("Who is in"), with since when each
    // status has stood as the journal has it now.
    auto* print = new QShortcut(QKeySequence::Print, this);
    connect(print, &QShortcut::activated, this, [this] {
        ListPresenter& list = logic_->presenter();
        // Reads any journal lines added since the last look, so the times printed are current
        // rather than those of the last minute tick.
        list.lookAtJournal();
        showRollCallPreview(rollCall(session_->store().board(), session_->settings().BackByText,
                                     [&list](int slot) { return list.timesOf(slot); }),
                            this);
    });

    connect(ListBox1, &BoardList::rowClicked, this, [this](int row) { logic_->select(row); });
    connect(ListBox1, &BoardList::rowDoubleClicked, this,
            [this](int row) { logic_->toggleStatus(row); });
    connect(ListBox1, &BoardList::rightPressed, this, [this](int row, QPoint at) {
        // Stored before the logic runs: popupNoteMenu opens the menu at this point, or at the
        // cursor while it is null.
        popupAt_ = at;
        logic_->openNoteMenuAt(row);
    });
    connect(ListBox1, &BoardList::keyPressed, this, [this](int key, bool ctrl) {
        KeyPress k;
        k.key = key;
        k.ctrl = ctrl;
        logic_->pressKey(k);
    });

    connect(MinimiseBtn, &GlassButton::clicked, this, [this] { logic_->minimise(); });
    connect(ExitBtn, &GlassButton::clicked, this, [this] { logic_->exit(); });
    connect(IncBackbyBtn, &GlassButton::clicked, this,
            [this] { logic_->stepBackBy(Direction::Up); });
    connect(ClearBackbyBtn, &GlassButton::clicked, this, [this] { logic_->removeBackBy(); });
    connect(DecBackbyBtn, &GlassButton::clicked, this,
            [this] { logic_->stepBackBy(Direction::Down); });
    connect(NoteBtn, &GlassButton::clicked, this, [this] { logic_->editNote(); });
    connect(LockBtn, &GlassButton::clicked, this, [this] { logic_->toggleLock(); });
    connect(RefreshBtn, &GlassButton::clicked, this, [this] { logic_->refresh(); });
    for (QAction* a : PopupItems)
        connect(a, &QAction::triggered, this,
                [this, a] { logic_->pickPresetNote(a->data().toInt()); });

    // Built here because it needs the dialogs; it must exist before the logic below takes a
    // reference to it in its ports.
    help_->messageWindow = std::make_unique<QtMessageWindowLauncher>(dialogs, help_->viewer, this);
    help_->logic = std::make_unique<HelpAndMessages>(
        session, logic.presenter(), *this,
        HelpAndMessagePorts{help_->helpWindows, *help_->messageWindow, help_->alert, help_->icon},
        programFolder());
    // Connected only now, since both handlers dereference help_->logic, which exists from the line
    // above.
    connect(&NewMessageTimer, &QTimer::timeout, this, [this] { help_->logic->checkForMessages(); });
    connect(&IconTimer, &QTimer::timeout, this, [this] { help_->logic->flashIcon(); });

    // The live board waits while a dialog, a message box or a menu is open.
    BoardWatchTimer.setInterval(1000);
    connect(&BoardWatchTimer, &QTimer::timeout, this, [this] {
        // The check runs at every 1 s tick, so the watch resumes at the first tick after the
        // dialog, box or menu closes.
        if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            logic_->watchBoardFile();
    });
    BoardWatchTimer.start();
}

HelpViewer& MainWindow::helpViewer() {
    return help_->viewer;
}

HelpAndMessages* MainWindow::helpAndMessages() const {
    return help_->logic.get();
}

// ---- BoardView -------------------------------------------------------------

void MainWindow::showRows(const std::vector<BoardRow>& rows) {
    ListBox1->setRows(rows);
}

void MainWindow::replaceRow(int slot, const BoardRow& row) {
    // The view's slots are 1-based and the list's rows 0-based.
    ListBox1->setRow(slot - 1, row);
}

void MainWindow::setSelectionColor(Rgb color) {
    ListBox1->setSelectionColor(color);
}

void MainWindow::selectRow(int slot) {
    ListBox1->selectRowQuietly(slot - 1);
}

void MainWindow::stopIconTimer() {
    IconTimer.stop();
}

// ---- MainWindowView --------------------------------------------------------

void MainWindow::setIconOn() {
    // Once the logic exists the flasher is told too, so its phase restarts at IconImageOn; before
    // attach only the window's icon is set.
    if (help_->logic)
        help_->logic->putIconBackOn();
    else
        setWindowIcon(IconImageOn);
}

void MainWindow::focusList() {
    ListBox1->setFocus();
}

void MainWindow::setPopupItem(int index, bool visible, const std::string& caption) {
    // An index outside the ten popup items is ignored.
    if (index < 0 || index >= static_cast<int>(PopupItems.size()))
        return;
    QAction* a = PopupItems[static_cast<size_t>(index)];
    a->setText(menuText(caption));
    a->setVisible(visible);
}

void MainWindow::popupNoteMenu() {
    // A keyboard request with no stored point opens the menu at the mouse cursor.
    PopupMenu1->popup(popupAt_.isNull() ? QCursor::pos() : popupAt_);
}

void MainWindow::startIconTimer() {
    IconTimer.start();
}

bool MainWindow::iconTimerActive() const {
    return IconTimer.isActive();
}

void MainWindow::startNewMessageTimer() {
    NewMessageTimer.start();
}

void MainWindow::minimise() {
    setWindowState(windowState() | Qt::WindowMinimized);
}

void MainWindow::exitProgram() {
    Q_EMIT exitRequested();
}

void MainWindow::showNotice(const char* text) {
    // Before attach there are no dialogs, and the notice is dropped.
    if (dialogs_)
        dialogs_->information(text);
}

void MainWindow::openMessages() {
    if (help_->logic)
        help_->logic->openMessages();
}

void MainWindow::openSetup() {
    // Does nothing while no setup action has been set.
    if (setupAction_)
        setupAction_();
}

void MainWindow::setBoardStatus(const std::string& status) {
    const QString text = QString::fromStdString(cp1252ToUtf8(status));
    ListBox1->setToolTip(text);
    // The board's status becomes both the list's tooltip and part of its accessible name, so
    // screen readers hear it after "Staff list".
    ListBox1->setAccessibleName(text.isEmpty() ? QStringLiteral("Staff list")
                                               : QStringLiteral("Staff list. ") + text);
}

void MainWindow::openTipsAndHelp() {
    if (help_->logic)
        help_->logic->openTipsAndHelp();
}

void MainWindow::showTipOfTheDay() {
    // Once the event loop runs, over the board just shown: the start-up ends
    // before the window appears, and a box before the window would leave the
    // user with no board behind it.
    QTimer::singleShot(0, this, [this] {
        if (help_->logic)
            help_->logic->offerTipOfTheDay();
    });
}

// ---- BackgroundView --------------------------------------------------------

void MainWindow::setWindowColours(bool whiteFont) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, SilverColor);
    pal.setColor(QPalette::WindowText, whiteFont ? Qt::white : Qt::black);
    setPalette(pal);
    // The font colour is the glass buttons' captions; the list keeps its
    // own (its scroll bars' arrows are drawn in it).
    QPalette listPalette = ListBox1->palette();
    // Reset to the application's default text colour for the list.
    listPalette.setColor(QPalette::WindowText,
                         QApplication::palette(ListBox1).color(QPalette::WindowText));
    ListBox1->setPalette(listPalette);
}

std::string MainWindow::showPicture(const std::string& nativePath) {
    // Shown before loading; if decoding fails it is hidden again and the reason returned, with a
    // fixed sentence when the image gives none. An empty result means the picture is up.
    JPEGImage1->show();
    // decodeName turns the native 8-bit path into a QString.
    if (!JPEGImage1->setFileName(QFile::decodeName(QByteArray::fromStdString(nativePath)))) {
        const QString reason = JPEGImage1->errorText();
        JPEGImage1->hide();
        return reason.isEmpty() ? std::string("The picture could not be decoded")
                                : reason.toStdString();
    }
    // Repaints the window so the silver that paintEvent no longer fills gives way to the picture.
    update();
    return {};
}

void MainWindow::hidePicture() {
    JPEGImage1->hide();
    // Releasing the image also stops paintBackground from drawing it under the buttons.
    JPEGImage1->clear();
    update();
}

// ---- the window ------------------------------------------------------------

// The window's silver and, where JPEGImage1 shows, its picture: what lies
// beneath the glass buttons.
void MainWindow::paintBackground(QPainter& p, const QRect& rect) const {
    // Both the picture and this silver are anchored at the window's origin, so the source
    // rectangle equals the target rectangle.
    p.fillRect(rect, palette().color(QPalette::Window));
    if (JPEGImage1->isVisibleTo(this) && !JPEGImage1->image().isNull())
        p.drawImage(rect.topLeft(), JPEGImage1->image(), rect);
}

void MainWindow::paintBackgroundUnder(QPainter& painter, const QRect& rect) const {
    painter.save();
    // rect is in window coordinates; after this translate a window point lands at its offset from
    // rect's corner. For the Tips button at (544,18,23,19), window point (544,18) paints at the
    // painter's (0,0), so a button can draw its own background in its own coordinates.
    painter.translate(-rect.topLeft());
    // The clip is set after the translate, so it is in window coordinates and keeps the painting
    // inside the button's area.
    painter.setClipRect(rect, Qt::IntersectClip);
    paintBackground(painter, rect);
    painter.restore();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    // The silver; JPEGImage1 paints its picture over it.
    QRegion silver = event->region();
    if (JPEGImage1->isVisibleTo(this))
        silver -= QRect(QPoint(0, 0), JPEGImage1->image().size());
    QPainter p(this);
    for (const QRect& r : silver)
        p.fillRect(r, palette().color(QPalette::Window));
}

void MainWindow::centre() {
    // The available geometry leaves out taskbars and docks; with no screen the window stays where
    // it is.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void MainWindow::RefreshButton(int tag) {
    for (GlassButton* b : buttons())
        if (b->tag() == tag)
            b->update();
}

void MainWindow::comeForward() {
    // Before the window is first shown the start-up may still be asking its
    // questions: then only the question comes forward.
    if (isVisible()) {
        if (windowState() & Qt::WindowMinimized)
            setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Presses other than a left press in the drag zone go on to QWidget as usual.
    if (event->button() != Qt::LeftButton || !isDragZone(at.x(), at.y())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // startSystemMove returns false where the window system cannot move the window; then the
    // manual drag below takes over.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // No move by the window system: follow the mouse ourselves.
    dragging_ = true;
    // The offset keeps the grabbed point under the mouse: pressed at global (300,200) with the
    // window at (100,50), the offset is (200,150), and a move to (350,260) puts the window at
    // (150,110).
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // Only while the left button is still held; a move without it passes on to QWidget.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* e = static_cast<QWindowStateChangeEvent*>(event);
    const bool restored =
        (e->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized);
    // Back from the taskbar: the board is read again, once the window is up.
    if (restored && logic_)
        QMetaObject::invokeMethod(
            this, [this] { logic_->refresh(); }, Qt::QueuedConnection);
}

} // namespace velmir
