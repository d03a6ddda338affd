#include "mainwindow/qt_user_dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/cp1252.h"

namespace velmir {

QString dialogText(const std::string& cp1252) {
    QString s = QString::fromStdString(cp1252ToUtf8(cp1252));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

namespace {

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const std::string& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, dialogText(text), buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

QWidget* QtUserDialogs::parentForBox() const {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (owner_ && owner_->isVisible())
        return owner_;
    return nullptr;
}

void QtUserDialogs::warning(const std::string& text) {
    showBox(parentForBox(), QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok,
            QMessageBox::Ok);
}

void QtUserDialogs::error(const std::string& text) {
    showBox(parentForBox(), QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
            QMessageBox::Ok);
}

void QtUserDialogs::information(const std::string& text) {
    showBox(parentForBox(), QMessageBox::Information, QStringLiteral("Information"), text,
            QMessageBox::Ok, QMessageBox::Ok);
}

bool QtUserDialogs::confirm(const std::string& text) {
    return showBox(parentForBox(), QMessageBox::Question, QStringLiteral("Confirm"), text,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtUserDialogs::warningYesNo(const std::string& text) {
    return showBox(parentForBox(), QMessageBox::Warning, QStringLiteral("Warning"), text,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void QtUserDialogs::generalError(const std::string& text) {
    showBox(parentForBox(), QMessageBox::Critical, QStringLiteral(" VELMIR ?"), text,
            QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace velmir
