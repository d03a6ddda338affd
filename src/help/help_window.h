#pragma once
// The help viewer: a small window over the help file VELMIR.HLP (HTML, one
// anchor per topic keyword) with Contents, Back, Forward and Find. It opens at
// a keyword; a keyword the file lacks opens the contents, and a missing file
// is said in the window itself.
#include <string>
#include <string_view>

#include <QPointer>
#include <QWidget>

#include "help/help_viewer.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace velmir {

class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    // helpFile: the native path of VELMIR.HLP.
    explicit HelpWindow(QString helpFile, QWidget* parent = nullptr);

    // Shows the topic's anchor at the top of the text (as far as the text
    // scrolls). Loads the help file on first use.
    void showTopic(std::string_view keyword);
    // Selects the next occurrence of text after the cursor, going round to
    // the beginning once; false when the text is nowhere.
    bool findNext(const QString& text);
    // Whether the loaded help text holds an anchor of this name.
    bool hasAnchor(const QString& name) const;
    bool helpFileLoaded() const { return loaded_; }

    QPushButton* ContentsBtn = nullptr;
    QPushButton* BackBtn = nullptr;
    QPushButton* ForwardBtn = nullptr;
    QLineEdit* FindBox = nullptr;
    QPushButton* FindBtn = nullptr;
    QLabel* FindStatus = nullptr;
    QTextBrowser* HelpText = nullptr;

  private:
    bool load();

    QString helpFile_;
    bool loaded_ = false;
};

// The help viewer the program's Help buttons use. The window is made on the
// first topic and raised for the next ones. While a modal dialog is open the
// window belongs to that dialog, so that it can be used beside it (and closes
// with it); otherwise it belongs to the main window given here.
class QtHelpViewer : public HelpViewer {
  public:
    QtHelpViewer(std::string helpFileNativePath, QWidget* mainWindow = nullptr);
    ~QtHelpViewer() override;
    void showTopic(std::string_view keyword) override;

    // The window, once a topic has been shown and while it lives.
    HelpWindow* window() const { return window_; }

  private:
    std::string helpFile_;
    QPointer<QWidget> mainWindow_;
    QPointer<HelpWindow> window_;
};

} // namespace velmir
