#include "mainwindow/main_window.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include "mainwindow/board_list.h"
#include "mainwindow/main_window_logic.h"
#include "mainwindow/window_shape.h"
#include "platform/cp1252.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

const QColor SilverColor(0xC0, 0xC0, 0xC0);

// The rounded rectangle the window is cut to.
QBitmap windowShape() {
    QBitmap mask(MainFormWidth, MainFormHeight);
    mask.fill(Qt::color0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, ShapeWidth, ShapeHeight), ShapeCornerWidth / 2.0,
                        ShapeCornerHeight / 2.0);
    p.drawPath(path);
    return mask;
}

// The program's icon: a little board with an In and an Out row.
QIcon boardIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(2, 3, 28, 26, SilverColor);
    p.fillRect(4, 6, 24, 20, Qt::white);
    p.fillRect(5, 8, 18, 5, QColor(0x00, 0xFF, 0x00));
    p.fillRect(5, 15, 18, 5, QColor(0xFF, 0xFF, 0x00));
    p.fillRect(4, 22, 24, 1, QColor(0x80, 0x80, 0x80));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(2, 3, 27, 25);
    return QIcon(pm);
}

// A menu caption shows "&" as itself, not as a shortcut mark.
QString menuText(const std::string& cp1252) {
    return QString::fromStdString(cp1252ToUtf8(cp1252)).replace('&', QStringLiteral("&&"));
}

} // namespace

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

    IconImageOn = boardIcon();
    setWindowIcon(IconImageOn);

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
    for (int i = 0; i < 10; ++i) {
        QAction* a = PopupMenu1->addAction(QStringLiteral("Note%1").arg(i + 1));
        a->setObjectName(QStringLiteral("Note%1").arg(i + 1));
        a->setData(i); // the item's tag
        PopupItems[static_cast<size_t>(i)] = a;
    }

    IconTimer.setInterval(500);
    NewMessageTimer.setInterval(60000);

    for (GlassButton* b : buttons())
        connect(b, &GlassButton::released, this, [this, b] { RefreshButton(b->tag()); });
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

    ListBox1->setHeldRow([this] { return logic_->presenter().currentIndex() - 1; });

    connect(ListBox1, &BoardList::rowClicked, this, [this](int row) { logic_->select(row); });
    connect(ListBox1, &BoardList::rowDoubleClicked, this,
            [this](int row) { logic_->toggleStatus(row); });
    connect(ListBox1, &BoardList::rightPressed, this, [this](int row, QPoint at) {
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

    // The live board waits while a dialog, a message box or a menu is open.
    BoardWatchTimer.setInterval(1000);
    connect(&BoardWatchTimer, &QTimer::timeout, this, [this] {
        if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            logic_->watchBoardFile();
    });
    BoardWatchTimer.start();
}

// ---- BoardView -------------------------------------------------------------

void MainWindow::showRows(const std::vector<BoardRow>& rows) {
    ListBox1->setRows(rows);
}

void MainWindow::replaceRow(int slot, const BoardRow& row) {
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
    setWindowIcon(IconImageOn);
}

void MainWindow::focusList() {
    ListBox1->setFocus();
}

void MainWindow::setPopupItem(int index, bool visible, const std::string& caption) {
    if (index < 0 || index >= static_cast<int>(PopupItems.size()))
        return;
    QAction* a = PopupItems[static_cast<size_t>(index)];
    a->setText(menuText(caption));
    a->setVisible(visible);
}

void MainWindow::popupNoteMenu() {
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
    if (dialogs_)
        dialogs_->information(text);
}

void MainWindow::openMessages() {
    showNotice("Messages will be available in a later version.");
}

void MainWindow::openSetup() {
    showNotice("Setup will be available in a later version.");
}

void MainWindow::openTipsAndHelp() {
    showNotice("Tips and help will be available in a later version.");
}

// ---- the window ------------------------------------------------------------

void MainWindow::setBackgroundPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void MainWindow::paintBackground(QPainter& p, const QRect& rect) const {
    p.fillRect(rect, palette().color(QPalette::Window));
    if (!picture_.isNull())
        p.drawImage(QPoint(0, 0), picture_);
}

void MainWindow::paintBackgroundUnder(QPainter& painter, const QRect& rect) const {
    painter.save();
    painter.translate(-rect.topLeft());
    painter.setClipRect(rect, Qt::IntersectClip);
    paintBackground(painter, rect);
    painter.restore();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    paintBackground(p, event->rect());
}

void MainWindow::centre() {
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
    if (event->button() != Qt::LeftButton || !isDragZone(at.x(), at.y())) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // No move by the window system: follow the mouse ourselves.
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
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
