#pragma once
// The roll-call ("Who is in") as a printed page: the people In, then those
// Out with their notes, under the date and time it was made. Shown in a print
// preview, from which it is printed or saved as PDF.
#include <QDateTime>
#include <QString>

#include "mainwindow/row_sentence.h"

class QPagedPaintDevice;
class QWidget;

namespace velmir {

// The page as rich text.
QString rollCallHtml(const RollCall& call, const QDateTime& when);
// Prints the page onto a printer or a PDF writer.
void printRollCall(const RollCall& call, const QDateTime& when, QPagedPaintDevice& device);
// Opens the print preview of the roll-call made now (modal).
void showRollCallPreview(const RollCall& call, QWidget* parent);

} // namespace velmir
