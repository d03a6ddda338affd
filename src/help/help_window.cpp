/*
 * Shows the HTML help file in a top-level window: a QTextBrowser under Contents, Back, Forward and
 * a find box. HelpWindow reads the file on its first showTopic, through load. It then navigates to
 * the topic's anchor, or to the contents anchor when the file lacks that topic. QtHelpViewer keeps
 * one HelpWindow in a QPointer and gives it to the active modal dialog, or else to the main
 * window. Closing the window hides it rather than deleting it.
 */
#include "help/help_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "help/help_topics.h"
#include "help/program_icons.h"

namespace velmir {

namespace {

// The accessible name drops the '&' mnemonic marker, so "&Back" is read as "Back"; the description
// doubles as the tooltip.
QPushButton* toolButton(QWidget* parent, const QString& caption, const char* name,
                        const QString& description) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    b->setAccessibleDescription(description);
    b->setToolTip(description);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Qt::Window makes it a separate window even when it has a parent; the file itself is read later,
// in load.
HelpWindow::HelpWindow(QString helpFile, QWidget* parent)
    : QWidget(parent, Qt::Window), helpFile_(std::move(helpFile)) {
    setObjectName("HelpWindow");
    setWindowTitle(QStringLiteral("VELMIR? Help"));
    setWindowIcon(programIcon());
    setAccessibleName(windowTitle());
    resize(600, 520);

    ContentsBtn = toolButton(this, QStringLiteral("&Contents"), "ContentsBtn",
                             QStringLiteral("Show the list of help topics"));
    BackBtn = toolButton(this, QStringLiteral("&Back"), "BackBtn",
                         QStringLiteral("Go back to the topic shown before (Alt+Left)"));
    ForwardBtn = toolButton(this, QStringLiteral("&Forward"), "ForwardBtn",
                            QStringLiteral("Go forward again (Alt+Right)"));
    FindBox = new QLineEdit(this);
    FindBox->setObjectName("FindBox");
    FindBox->setPlaceholderText(QStringLiteral("Find in help"));
    FindBox->setAccessibleName(QStringLiteral("Find in help"));
    FindBox->setAccessibleDescription(
        QStringLiteral("Type a word, then press Enter or F3 to find it"));
    FindBox->setClearButtonEnabled(true);
    FindBtn = toolButton(this, QStringLiteral("F&ind"), "FindBtn",
                         QStringLiteral("Find the next place of the word (F3)"));
    FindStatus = new QLabel(this);
    FindStatus->setObjectName("FindStatus");
    FindStatus->setAccessibleName(QStringLiteral("Find result"));
    FindStatus->setMinimumWidth(70);

    HelpText = new QTextBrowser(this);
    HelpText->setObjectName("HelpText");
    HelpText->setAccessibleName(QStringLiteral("Help text"));
    // Links are followed inside the browser, so each one becomes a Back/Forward history entry;
    // none is handed to the system browser.
    HelpText->setOpenExternalLinks(false);
    HelpText->setOpenLinks(true);

    auto* bar = new QHBoxLayout;
    bar->addWidget(ContentsBtn);
    bar->addWidget(BackBtn);
    bar->addWidget(ForwardBtn);
    bar->addSpacing(12);
    bar->addWidget(FindBox, 1);
    bar->addWidget(FindBtn);
    bar->addWidget(FindStatus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(HelpText, 1);

    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);
    connect(HelpText, &QTextBrowser::backwardAvailable, BackBtn, &QWidget::setEnabled);
    connect(HelpText, &QTextBrowser::forwardAvailable, ForwardBtn, &QWidget::setEnabled);
    connect(BackBtn, &QPushButton::clicked, HelpText, &QTextBrowser::backward);
    connect(ForwardBtn, &QPushButton::clicked, HelpText, &QTextBrowser::forward);
    connect(ContentsBtn, &QPushButton::clicked, this, [this] { showTopic(help::Contents); });
    // Enter, the Find button and F3 share this lambda, so each one searches on from where the last
    // match left the cursor.
    auto find = [this] { findNext(FindBox->text()); };
    connect(FindBox, &QLineEdit::returnPressed, this, find);
    connect(FindBtn, &QPushButton::clicked, this, find);
    connect(FindBox, &QLineEdit::textEdited, FindStatus, &QLabel::clear);
    auto* findAgain = new QShortcut(QKeySequence::FindNext, this);
    connect(findAgain, &QShortcut::activated, this, find);
    auto* focusFind = new QShortcut(QKeySequence::Find, this);
    connect(focusFind, &QShortcut::activated, this, [this] {
        FindBox->setFocus(Qt::ShortcutFocusReason);
        FindBox->selectAll();
    });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    HelpText->setFocus();
}

// Once the file is loaded the source is never reset here, so later topics keep the history. A
// missing or unreadable file shows its message in the text and leaves loaded_ false, so the next
// topic tries again.
bool HelpWindow::load() {
    if (loaded_)
        return true;
    const QFileInfo info(helpFile_);
    if (!info.isFile() || !info.isReadable()) {
        HelpText->setPlainText(
            QStringLiteral("The help file %1 could not be found.").arg(helpFile_));
        return false;
    }
    HelpText->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    loaded_ = true;
    return true;
}

// Checks the anchor names of every fragment of every block, which is a scan of the whole document
// on each showTopic.
bool HelpWindow::hasAnchor(const QString& name) const {
    for (QTextBlock block = HelpText->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name))
                return true;
        }
    }
    return false;
}

void HelpWindow::showTopic(std::string_view keyword) {
    if (!load())
        return;
    QString anchor = QString::fromUtf8(keyword.data(), static_cast<qsizetype>(keyword.size()));
    // An unknown keyword, say "foo", shows the contents anchor rather than leaving the view where
    // it was.
    if (!hasAnchor(anchor))
        anchor =
            QString::fromUtf8(help::Contents.data(), static_cast<qsizetype>(help::Contents.size()));
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile_).absoluteFilePath());
    url.setFragment(anchor);
    HelpText->setSource(url, QTextDocument::HtmlResource);
    HelpText->scrollToAnchor(anchor);
}

// find selects the next match and moves the cursor past it, so repeated calls step through the
// text. When nothing follows the cursor, the cursor goes to the start and one more search runs. If
// that search fails as well, the cursor stays at the start and the status reads "Not found".
bool HelpWindow::findNext(const QString& text) {
    FindStatus->clear();
    if (text.isEmpty())
        return false;
    if (HelpText->find(text))
        return true;
    // Round to the beginning once.
    QTextCursor start = HelpText->textCursor();
    start.movePosition(QTextCursor::Start);
    HelpText->setTextCursor(start);
    if (HelpText->find(text))
        return true;
    FindStatus->setText(QStringLiteral("Not found"));
    return false;
}

QtHelpViewer::QtHelpViewer(std::string helpFileNativePath, QWidget* mainWindow)
    : helpFile_(std::move(helpFileNativePath)), mainWindow_(mainWindow) {}

// window_ is null once the window has been destroyed, for example along with its owner, and
// deleting null does nothing.
QtHelpViewer::~QtHelpViewer() {
    delete window_.data();
}

void QtHelpViewer::showTopic(std::string_view keyword) {
    // With no modal dialog and no living main window, the owner is null and the window has no
    // parent.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = mainWindow_.data();
    // setParent hides the widget, so Qt::Window is passed to keep it a separate window and the
    // saved geometry puts it back in place; show() below makes it visible again.
    if (window_ && window_->parentWidget() != owner) {
        // Keep the window and its history; move it to its new owner.
        const QRect where = window_->geometry();
        window_->setParent(owner, Qt::Window);
        window_->setGeometry(where);
    }
    if (!window_)
        window_ = new HelpWindow(QString::fromStdString(helpFile_), owner);
    // With delete-on-close off, Escape or the close button only hides the window, so the QPointer
    // stays valid and the history survives to the next topic.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->showTopic(keyword);
}

} // namespace velmir
