/*
 * Turns staff records into the UTF-8 texts that the board list reads out, its tooltips show and
 * the roll-call prints. rowOf is the common step: it trims name and phone, splits the note into
 * words and back-by time with splitBackBy, converts everything to UTF-8 and adds the journal's
 * times. rowSentence, rowTip and rollCall each start from rowOf. Status and back-by words are
 * taken from the record and the caller, then lower-cased or capitalised for where they sit in the
 * text.
 */
#include "mainwindow/row_sentence.h"

#include <algorithm>

#include "board/back_by.h"
#include "platform/cp1252.h"

namespace velmir {

namespace {

std::string trimmed(std::string_view t) {
    // Only spaces are trimmed, not tabs; text of nothing but spaces gives an empty string.
    const std::size_t first = t.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    // For "  Ann ", first is 2 and the last non-space is at 4, so the length is 3 and the result
    // is "Ann".
    return std::string(t.substr(first, t.find_last_not_of(' ') - first + 1));
}

std::string lowerAscii(std::string text) {
    // Only ASCII A to Z change; the bytes of UTF-8 multibyte letters lie above that range and pass
    // untouched.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "In", "Out": the status as a word that starts a sentence.
std::string capitalised(std::string text) {
    text = lowerAscii(std::move(text));
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

RollCallRow rowOf(const StaffRecord& record, std::string_view backByText, const RowTimes& times) {
    const NoteParts parts = splitBackBy(record.Note, backByText);
    RollCallRow row{cp1252ToUtf8(trimmed(record.Name)),
                    cp1252ToUtf8(trimmed(record.Phone)),
                    cp1252ToUtf8(parts.words),
                    cp1252ToUtf8(parts.backBy),
                    record.Lock == LockOn,
                    times.since,
                    times.overdue && !parts.backBy.empty()};
    return row;
}

} // namespace

RowTimes rowTimes(const PresenceTimes& times, const Clock& clock) {
    RowTimes row;
    if (times.statusSince)
        row.since = sinceText(*times.statusSince, clock);
    row.overdue = times.overdue;
    return row;
}

std::string rowSentence(const StaffRecord& record, std::string_view backByText,
                        const RowTimes& times) {
    const RollCallRow row = rowOf(record, backByText, times);
    std::string sentence = row.name.empty() ? std::string("free") : row.name;
    const auto add = [&](const std::string& part) {
        if (!part.empty())
            sentence += ", " + part;
    };
    add(row.phone);
    // The status is lower-cased to read mid-sentence: "OUT" with since "12:05" gives "out since
    // 12:05".
    std::string status = lowerAscii(cp1252ToUtf8(trimmed(record.InOut)));
    if (!status.empty() && !row.since.empty())
        status += " since " + row.since;
    add(status);
    add(row.note);
    if (!row.backBy.empty())
        add(lowerAscii(cp1252ToUtf8(trimmed(backByText))) + " " + row.backBy);
    if (row.overdue)
        add("overdue");
    if (row.locked)
        add("locked");
    return sentence;
}

std::string rowTip(const StaffRecord& record, std::string_view backByText, const RowTimes& times) {
    const RollCallRow row = rowOf(record, backByText, times);
    // A nameless slot gets no tip, and so does a row for which the journal gives neither a since
    // time nor overdue.
    if (row.name.empty() || (row.since.empty() && !row.overdue))
        return {};
    std::string tip;
    const std::string status = capitalised(cp1252ToUtf8(trimmed(record.InOut)));
    if (!row.since.empty())
        tip = (status.empty() ? std::string("Status") : status) + " since " + row.since;
    if (row.overdue)
        tip += (tip.empty() ? "" : ", ") + lowerAscii(cp1252ToUtf8(trimmed(backByText))) + " " +
               row.backBy + ": overdue";
    // With no since time the tip starts with the lower-cased back-by words; this raises the first
    // letter, so "back by 2:30: overdue" becomes "Back by 2:30: overdue".
    if (!tip.empty() && tip[0] >= 'a' && tip[0] <= 'z')
        tip[0] = static_cast<char>(tip[0] - 'a' + 'A');
    return tip;
}

RollCall rollCall(const Board& board, std::string_view backByText,
                  const std::function<RowTimes(int slot)>& times) {
    RollCall call;
    // Slots count from 1, and the loop never goes past MaxStaff even when NumReg is larger.
    for (int n = 1; n <= std::min(board.NumReg, MaxStaff); ++n) {
        const StaffRecord& r = board.slot(n);
        if (trimmed(r.Name).empty())
            continue;
        (trimmed(r.InOut) == "IN" ? call.in : call.out)
            .push_back(rowOf(r, backByText, times ? times(n) : RowTimes{}));
    }
    return call;
}

} // namespace velmir
