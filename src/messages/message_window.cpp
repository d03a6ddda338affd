/*
 * Builds the message window's controls at fixed places in a 342 by 273 client area, hands each
 * user action to a MessageWindowLogic made in the constructor, and carries out the view calls that
 * logic makes back. Text moves between the two as Windows-1252 lines: setLines joins them into one
 * Unicode text, and lines() converts each text block back. MessageTextArea keeps typed, composed
 * and pasted text to what Windows-1252 can hold, and signals only when a key or committed input
 * really changed the document. QtMessageWindowLauncher runs one modal window per request.
 */
#include "messages/message_window.h"

#include <algorithm>

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextDocument>

#include "mainwindow/qt_user_dialogs.h"
#include "platform/cp1252.h"
#include "platform/ui/ansi_text.h"

namespace velmir {

namespace {

constexpr int ClientWidth = 342;
constexpr int ClientHeight = 273;

const char* const NamesHint = "Select a person to edit their message file.";
const char* const TextHint = "Click in the window to add or edit messages then click [Send File].";
const char* const SendHint = "Resend the current message file.";
const char* const ClearHint = "Clears the message file for this person.";
const char* const CloseHint = "Go back to the main screen.";
const char* const HelpHint = "Help for reading and sending messages";

// Gives a control its hint (shown in MessageHelpBox) and its accessible name
// and description.
void describe(QWidget* w, const QString& name, const char* hint) {
    const QString h = QString::fromLatin1(hint);
    w->setStatusTip(h);
    w->setAccessibleName(name);
    w->setAccessibleDescription(h);
}

} // namespace

QString storableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Line and paragraph breaks are the text area's own.
        if (c == QChar::ParagraphSeparator || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            out += c;
            continue;
        }
        // A high surrogate with a unit after it is taken as a pair (len 2), so a character outside
        // the Basic Multilingual Plane is converted as one character and gives one replacement,
        // not two; i += len - 1 together with the loop's ++i steps past both units.
        qsizetype len = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, len);
        const std::string ansi = utf8ToCp1252(one.toStdString());
        out += fromAnsi(ansi);
        i += len - 1;
    }
    return out;
}

// ---- MessageTextArea -------------------------------------------------------

MessageTextArea::MessageTextArea(QWidget* parent) : QPlainTextEdit(parent) {
    // Every change to the document bumps this counter, setPlainText from the logic included; only
    // the key and input handlers turn a difference in it into characterTyped, so text loaded by
    // the logic never counts as typing.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { ++changesSeen_; });
}

void MessageTextArea::keyPressEvent(QKeyEvent* event) {
    const quint64 before = changesSeen_;
    const QString fixed = storableText(event->text());
    if (fixed != event->text()) {
        // A copy is sent on only when conversion altered the text: same type, key, modifiers,
        // repeat flag and count, with the fixed text. Its acceptance is copied back so the
        // original event is routed on as if it had been handled.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), fixed,
                       event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&copy);
        event->setAccepted(copy.isAccepted());
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
    // Navigation keys, or any key in a read-only area, leave the counter unchanged and emit
    // nothing.
    if (changesSeen_ != before)
        Q_EMIT characterTyped();
}

void MessageTextArea::inputMethodEvent(QInputMethodEvent* event) {
    const quint64 before = changesSeen_;
    const QString fixed = storableText(event->commitString());
    if (fixed != event->commitString()) {
        // The copy keeps the preedit and its attributes and replaces only the commit string, at
        // the same replacement start and length.
        QInputMethodEvent copy(event->preeditString(), event->attributes());
        copy.setCommitString(fixed, event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&copy);
    } else {
        QPlainTextEdit::inputMethodEvent(event);
    }
    // Input that only updates the preedit, with nothing committed, is not counted as typing.
    if (!event->commitString().isEmpty() && changesSeen_ != before)
        Q_EMIT characterTyped();
}

void MessageTextArea::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    // Plain text only, as it will be stored.
    insertPlainText(storableText(source->text()));
}

// ---- MessageWindow ---------------------------------------------------------

MessageWindow::MessageWindow(const MessageWindowRequest& request, UserDialogs& dialogs,
                             HelpViewer& help, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName("TMessageForm");
    setWindowTitle(QStringLiteral("VELMIR? Messages"));
    setFixedSize(ClientWidth, ClientHeight);
    setModal(true);
    setAccessibleName(windowTitle());

    OpenLabel = new QLabel(QStringLiteral("Open message file for:"), this);
    OpenLabel->setObjectName("Label1");
    // The label takes the width its text needs in the font at hand; the
    // list takes the rest of the line.
    const int labelWidth = std::min(OpenLabel->sizeHint().width(), 180);
    OpenLabel->setGeometry(8, 8, labelWidth, 22);
    OpenLabel->setAccessibleName(OpenLabel->text());

    MessageNamesComboBox = new QComboBox(this);
    MessageNamesComboBox->setObjectName("MessageNamesComboBox");
    // The list starts 6 pixels right of the label and ends 8 pixels from the right edge: a label
    // 150 wide puts it at x 164, 170 wide; the 180 cap keeps it at least 140 wide.
    MessageNamesComboBox->setGeometry(8 + labelWidth + 6, 8, ClientWidth - 8 - (8 + labelWidth + 6),
                                      22);
    MessageNamesComboBox->setEditable(false);
    // A plain list when dropped down (not a style's menu, which grows to the
    // screen's height), twelve rows at a time.
    MessageNamesComboBox->setView(new QListView(MessageNamesComboBox));
    MessageNamesComboBox->setItemDelegate(new QStyledItemDelegate(MessageNamesComboBox));
    MessageNamesComboBox->setMaxVisibleItems(12);
    MessageNamesComboBox->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    describe(MessageNamesComboBox, QStringLiteral("Open message file for"), NamesHint);
    OpenLabel->setBuddy(MessageNamesComboBox);
    // The requested selection also sets how far the list reaches (see fillNames).
    fillNames(request.names, request.selected);

    // From the bottom up: the buttons, the hint strip (two lines of the
    // window's font, so that every hint shows whole), the date line; the
    // text area takes the rest.
    constexpr int ButtonsTop = 240;
    const int hintHeight = 2 * fontMetrics().lineSpacing() + 6;
    const int hintTop = ButtonsTop - 4 - hintHeight;
    const int dateHeight = std::max(16, fontMetrics().height() + 2);
    const int dateTop = hintTop - 2 - dateHeight;

    MessageWindowMemo = new MessageTextArea(this);
    MessageWindowMemo->setObjectName("MessageWindow");
    MessageWindowMemo->setGeometry(8, 36, 326, dateTop - 4 - 36);
    // Lines wrap at the area's width, so no horizontal bar is needed; Tab moves on to the next
    // control instead of putting a tab into the message.
    MessageWindowMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessageWindowMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MessageWindowMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MessageWindowMemo->setTabChangesFocus(true);
    {
        QPalette pal = MessageWindowMemo->palette();
        pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0x00));
        pal.setColor(QPalette::Text, Qt::black);
        MessageWindowMemo->setPalette(pal);
    }
    describe(MessageWindowMemo, QStringLiteral("Messages"), TextHint);

    DateTimeLabel =
        new QLabel(QStringLiteral("(Please include the date and time in your message.)"), this);
    DateTimeLabel->setObjectName("Label2");
    DateTimeLabel->setGeometry(8, dateTop, 326, dateHeight);
    DateTimeLabel->setAlignment(Qt::AlignCenter);
    DateTimeLabel->setAccessibleName(DateTimeLabel->text());

    MessageHelpBox = new QLabel(this);
    MessageHelpBox->setObjectName("MessageHelpBox");
    MessageHelpBox->setGeometry(8, hintTop, 326, hintHeight);
    MessageHelpBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MessageHelpBox->setIndent(3);
    MessageHelpBox->setTextFormat(Qt::PlainText);
    MessageHelpBox->setWordWrap(true);
    MessageHelpBox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    MessageHelpBox->setAccessibleName(QStringLiteral("Hint"));
    MessageHelpBox->setAccessibleDescription(
        QStringLiteral("Shows what the control under the mouse pointer does."));

    auto addButton = [this](const char* name, const char* caption, int x, const char* hint) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, ButtonsTop, 75, 25);
        describe(b, b->text(), hint);
        return b;
    };
    SaveMsgButton = addButton("SaveMsgButton", "Send File", 8, SendHint);
    ClearButton = addButton("ClearButton", "Clear File", 92, ClearHint);
    ExitMsgButton = addButton("ExitMsgButton", "Close", 176, CloseHint);
    HelpMsgButton = addButton("HelpMsgButton", "Help", 259, HelpHint);

    Path = new QLineEdit(this);
    Path->setObjectName("Path");
    Path->setText(QString::fromStdString(request.folder));
    Path->setVisible(false);
    Path->setAccessibleName(QStringLiteral("Board folder"));

    setTabOrder(MessageNamesComboBox, MessageWindowMemo);
    setTabOrder(MessageWindowMemo, SaveMsgButton);
    setTabOrder(SaveMsgButton, ClearButton);
    setTabOrder(ClearButton, ExitMsgButton);
    setTabOrder(ExitMsgButton, HelpMsgButton);
    enterPressesFocusedButton(this);

    // The folder reaches the logic through Path, as the window is handed it.
    MessageWindowRequest req = request;
    req.folder = Path->text().toStdString();
    // MessageWindow inherits MessageWindowView privately, so the cast is made here inside the
    // class, where that base is reachable; the logic shows every change through it.
    logic_ = std::make_unique<MessageWindowLogic>(
        std::move(req), static_cast<MessageWindowView&>(*this), dialogs, help);

    connect(MessageWindowMemo, &MessageTextArea::characterTyped, this,
            [this] { logic_->characterTyped(); });
    // Entry index i is record i + 1. Choosing the person already shown does nothing, so it neither
    // reloads the file nor asks about unsent text.
    connect(MessageNamesComboBox, &QComboBox::activated, this, [this](int index) {
        if (index + 1 != logic_->person())
            logic_->selectPerson(index + 1);
    });
    connect(SaveMsgButton, &QPushButton::clicked, this, [this] { logic_->send(); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { logic_->clear(); });
    connect(ExitMsgButton, &QPushButton::clicked, this, [this] { logic_->close(); });
    connect(HelpMsgButton, &QPushButton::clicked, this, [this] { logic_->help(); });

    // Set before load, which moves the selection again when the board has that person in another
    // slot now.
    selectName(request.selected);
    logic_->load();
    MessageWindowMemo->setFocus();
}

MessageWindow::~MessageWindow() = default;

bool MessageWindow::event(QEvent* event) {
    // The hint routing: the hint of the control under the pointer (empty
    // when it leaves) arrives here and shows in MessageHelpBox.
    if (event->type() == QEvent::StatusTip) {
        // Returning true stops the tip here, so it goes no further up to a parent window.
        MessageHelpBox->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void MessageWindow::keyPressEvent(QKeyEvent* event) {
    // Esc is the Close button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        logic_->close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred only on the first show, in the available area of the window's screen; later shows
    // keep the window where it is.
    if (!centred_) {
        centred_ = true;
        if (QScreen* s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
}

// Lines are joined with line feeds, each converted from Windows-1252.
void MessageWindow::setLines(const std::vector<std::string>& lines) {
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += fromAnsi(lines[i]);
    }
    MessageWindowMemo->setPlainText(text);
}

std::vector<std::string> MessageWindow::lines() const {
    std::vector<std::string> out;
    const QTextDocument* doc = MessageWindowMemo->document();
    // An empty document gives no lines at all, not one empty line.
    if (doc->isEmpty())
        return out;
    // Line by line from the document itself: toPlainText() would hand back
    // every no-break space (0xA0) as a plain one, in lines nobody touched.
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        out.push_back(utf8ToCp1252(b.text().toStdString()));
    // As an edit control counts its lines: an empty last line (the text
    // ends with a line break) is not a line of its own.
    if (out.size() > 1 && out.back().empty())
        out.pop_back();
    // For example blocks a, b and an empty one give two lines; a text that is a lone line break
    // gives two empty blocks, and one empty line remains.
    return out;
}

void MessageWindow::setEditable(bool editable) {
    MessageWindowMemo->setReadOnly(!editable);
}

void MessageWindow::selectName(int n) {
    // Blocking signals keeps any handler from taking a selection the logic made as the user's
    // choice.
    QSignalBlocker block(MessageNamesComboBox);
    MessageNamesComboBox->setCurrentIndex(n - 1);
}

void MessageWindow::fillNames(const std::vector<MessageName>& names, int shown) {
    // Entry n is record n. The free places after the last person (and the
    // one shown) are left out: nobody can be written to there.
    int entries = std::max(shown, 0);
    for (int n = 1; n <= static_cast<int>(names.size()); ++n)
        if (names[static_cast<std::size_t>(n - 1)].inUse)
            entries = std::max(entries, n);
    entries = std::min(entries, static_cast<int>(names.size()));
    MessageNamesComboBox->clear();
    for (int n = 1; n <= entries; ++n)
        MessageNamesComboBox->addItem(fromAnsi(names[static_cast<std::size_t>(n - 1)].name));
}

void MessageWindow::setNames(const std::vector<MessageName>& names) {
    QSignalBlocker block(MessageNamesComboBox);
    // Passing the current entry as shown keeps it listed even when its person is gone, and it is
    // selected again after the refill; with nothing selected (-1) only the people in use set the
    // length.
    const int current = MessageNamesComboBox->currentIndex();
    fillNames(names, current + 1);
    MessageNamesComboBox->setCurrentIndex(current);
}

void MessageWindow::closeWindow() {
    accept();
}

// ---- launcher --------------------------------------------------------------

void QtMessageWindowLauncher::run(const MessageWindowRequest& request) {
    // exec() blocks until the dialog is done; the window and its logic are destroyed when run
    // returns.
    MessageWindow window(request, dialogs_, help_, parent_);
    window.exec();
}

} // namespace velmir
