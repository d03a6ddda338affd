#pragma once
// The board's texts (Windows-1252, as the board folder's files hold them) as
// the views show them, and back.
#include <QString>
#include <string>

#include "platform/cp1252.h"

namespace velmir {

inline QString fromAnsi(const std::string& ansi) {
    return QString::fromStdString(cp1252ToUtf8(ansi));
}

inline std::string toAnsi(const QString& text) {
    return utf8ToCp1252(text.toStdString());
}

} // namespace velmir
