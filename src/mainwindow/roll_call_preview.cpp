/*
 * Builds the roll-call page as HTML and prints it through QTextDocument, either onto a paged
 * device or inside a modal print preview. rollCallHtml writes a heading with the time, then an In
 * table and an Out table, each made by table from the RollCall rows. printRollCall lays that HTML
 * out on the device. showRollCallPreview calls printRollCall each time the preview asks to paint.
 */
#include "mainwindow/roll_call_preview.h"

#include <QLocale>
#include <QPagedPaintDevice>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace velmir {

namespace {

QString text(const std::string& utf8) {
    // Every field is HTML-escaped, so a name holding "<" or "&" prints as typed instead of being
    // read as markup.
    return QString::fromStdString(utf8).toHtmlEscaped();
}

// The people of one group: name, phone and note (a note matters for those In
// too: "Working from home"), since when their status has stood (where the
// change journal knows), and for those Out their back-by time, marked when
// it has passed.
QString table(const std::vector<RollCallRow>& rows, bool withBackBy) {
    // An empty group still gets a line, so its heading is never left standing alone.
    if (rows.empty())
        return QStringLiteral("<p>Nobody.</p>");
    QString html =
        QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\" border=\"1\" "
                       "style=\"border-collapse: collapse\"><tr><th align=\"left\">Name</th>"
                       "<th align=\"left\">Phone</th><th align=\"left\">Note</th>"
                       "<th align=\"left\">Since</th>");
    // The same flag gates the header cell and each row's cell, so the Out table's column counts
    // stay equal.
    if (withBackBy)
        html += QStringLiteral("<th align=\"left\">Back by</th>");
    html += QStringLiteral("</tr>");
    for (const RollCallRow& r : rows) {
        html += QStringLiteral("<tr><td>") + text(r.name) + QStringLiteral("</td><td>") +
                text(r.phone) + QStringLiteral("</td><td>") + text(r.note) +
                QStringLiteral("</td><td>") + text(r.since) + QStringLiteral("</td>");
        if (withBackBy) {
            html += QStringLiteral("<td>") + text(r.backBy);
            if (r.overdue)
                html += QStringLiteral(" <b>overdue</b>");
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace

QString rollCallHtml(const RollCall& call, const QDateTime& when) {
    // A fixed English locale gives the same day and month names whatever the system language is.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    QString html =
        QStringLiteral("<h1>Who is in</h1><p>") +
        english.toString(when, QStringLiteral("dddd d MMMM yyyy, HH:mm")).toHtmlEscaped() +
        QStringLiteral("</p>");
    // An empty call skips both tables, and their "(0)" headings with them.
    if (call.empty())
        return html + QStringLiteral("<p>Nobody is on the board.</p>");
    html += QStringLiteral("<h2>In (%1)</h2>").arg(call.in.size()) + table(call.in, false);
    html += QStringLiteral("<h2>Out (%1)</h2>").arg(call.out.size()) + table(call.out, true);
    return html;
}

void printRollCall(const RollCall& call, const QDateTime& when, QPagedPaintDevice& device) {
    QTextDocument document;
    document.setHtml(rollCallHtml(call, when));
    document.print(&device);
}

void showRollCallPreview(const RollCall& call, QWidget* parent) {
    // The time is taken once, before the preview opens, so every repaint (zoom, page setup) shows
    // the same time.
    const QDateTime when = QDateTime::currentDateTime();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Who is in"));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName("RollCallPreview");
    preview.setWindowTitle(QStringLiteral("Who is in"));
    // The lambda holds call and when by reference; both outlive it because the preview runs to its
    // end inside exec below.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* p) { printRollCall(call, when, *p); });
    preview.exec();
}

} // namespace velmir
