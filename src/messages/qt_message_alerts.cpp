#include "messages/qt_message_alerts.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "messages/message_alerts.h"
#include "platform/cp1252.h"

namespace velmir {

void QtNewMessageAlert::attention(const std::string& text) {
    QString shown = QString::fromStdString(cp1252ToUtf8(text));
    shown.replace(QChar('\r'), QChar('\n'));
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(AttentionTitle), shown,
                    QMessageBox::Ok);
    box.setObjectName("AttentionBox");
    box.setTextFormat(Qt::PlainText);
    // Above every other window, and nothing of the program answers until
    // it is acknowledged.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

bool QtTaskbarIcon::minimised() const {
    return window_ && window_->isMinimized();
}

void QtTaskbarIcon::setIcon(IconPicture picture) {
    if (window_)
        window_->setWindowIcon(picture == IconPicture::On ? on_ : off_);
}

void QtTaskbarIcon::repaintTaskbarButton() {
    // The new icon goes to the window system now, not at the next idle.
    QGuiApplication::sync();
}

} // namespace velmir
