#include "mainwindow/row_sentence.h"

#include <algorithm>

#include "board/back_by.h"
#include "platform/cp1252.h"

namespace velmir {

namespace {

std::string trimmed(std::string_view t) {
    const std::size_t first = t.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(t.substr(first, t.find_last_not_of(' ') - first + 1));
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

RollCallRow rowOf(const StaffRecord& record, std::string_view backByText) {
    const NoteParts parts = splitBackBy(record.Note, backByText);
    return {cp1252ToUtf8(trimmed(record.Name)), cp1252ToUtf8(trimmed(record.Phone)),
            cp1252ToUtf8(parts.words), cp1252ToUtf8(parts.backBy), record.Lock == LockOn};
}

} // namespace

std::string rowSentence(const StaffRecord& record, std::string_view backByText) {
    const RollCallRow row = rowOf(record, backByText);
    std::string sentence = row.name.empty() ? std::string("free") : row.name;
    const auto add = [&](const std::string& part) {
        if (!part.empty())
            sentence += ", " + part;
    };
    add(row.phone);
    add(lowerAscii(cp1252ToUtf8(trimmed(record.InOut))));
    add(row.note);
    if (!row.backBy.empty())
        add(lowerAscii(cp1252ToUtf8(trimmed(backByText))) + " " + row.backBy);
    if (row.locked)
        add("locked");
    return sentence;
}

RollCall rollCall(const Board& board, std::string_view backByText) {
    RollCall call;
    for (int n = 1; n <= std::min(board.NumReg, MaxStaff); ++n) {
        const StaffRecord& r = board.slot(n);
        if (trimmed(r.Name).empty())
            continue;
        (trimmed(r.InOut) == "IN" ? call.in : call.out).push_back(rowOf(r, backByText));
    }
    return call;
}

} // namespace velmir
