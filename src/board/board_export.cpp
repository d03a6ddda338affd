#include "board/board_export.h"

#include "board/back_by.h"
#include "platform/cp1252.h"

namespace velmir {

namespace {

constexpr char Hex[] = "0123456789abcdef";

// C0, DEL and C1 (the bytes 0x80..0x9F that hold no character map to C1).
bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// Appends one stored byte as UTF-8 with its control codes escaped; a
// backslash is doubled when asked.
void appendEscaped(std::string& out, char ch, bool doubleBackslash) {
    const auto b = static_cast<unsigned char>(ch);
    const char32_t c = cp1252CodePoint(b);
    switch (c) {
    case '\\':
        out += doubleBackslash ? "\\\\" : "\\";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\n':
        out += "\\n";
        return;
    default:
        if (isControl(c)) {
            out += "\\x";
            out += Hex[b >> 4];
            out += Hex[b & 15];
        } else {
            appendUtf8(out, c);
        }
    }
}

// Names and phone numbers are stored with one leading blank; other fields
// that carry nothing hold one blank.
std::string_view withoutLeadingBlank(std::string_view text) {
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

std::string_view withoutBlankField(std::string_view text) {
    return text == " " ? std::string_view() : text;
}

const char* lockedWord(const StaffRecord& s) {
    return s.Lock == LockOn ? "true" : "false";
}

} // namespace

std::string terminalText(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (char ch : cp1252)
        appendEscaped(out, ch, true);
    return out;
}

std::string jsonString(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + 2);
    out += '"';
    for (char ch : cp1252) {
        const char32_t c = cp1252CodePoint(static_cast<unsigned char>(ch));
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (isControl(c)) {
                out += "\\u00";
                out += Hex[(c >> 4) & 15];
                out += Hex[c & 15];
            } else {
                appendUtf8(out, c);
            }
        }
    }
    out += '"';
    return out;
}

std::string csvField(std::string_view cp1252) {
    std::string text;
    text.reserve(cp1252.size());
    for (char ch : cp1252)
        appendEscaped(text, ch, false);
    const bool quote = text.find_first_of(",\"") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string boardTsv(const BoardFile& board) {
    std::string out;
    for (int n = 1; n <= board.numReg(); ++n) {
        const StaffRecord& s = board.slot(n);
        out += std::to_string(n);
        out += '\t';
        out += terminalText(withoutLeadingBlank(s.Name));
        out += '\t';
        out += terminalText(withoutLeadingBlank(s.Phone));
        out += '\t';
        out += terminalText(withoutBlankField(s.InOut));
        out += '\t';
        out += s.Lock == LockOn ? "locked" : "-";
        out += '\t';
        out += terminalText(withoutBlankField(s.Note));
        out += '\n';
    }
    return out;
}

std::string boardCsv(const BoardFile& board, std::string_view backByText) {
    std::string out = "slot,name,phone,status,locked,note,backBy\r\n";
    for (int n = 1; n <= board.numReg(); ++n) {
        const StaffRecord& s = board.slot(n);
        out += std::to_string(n);
        out += ',';
        out += csvField(withoutLeadingBlank(s.Name));
        out += ',';
        out += csvField(withoutLeadingBlank(s.Phone));
        out += ',';
        out += csvField(withoutBlankField(s.InOut));
        out += ',';
        out += lockedWord(s);
        out += ',';
        out += csvField(withoutBlankField(s.Note));
        out += ',';
        out += csvField(splitBackBy(s.Note, backByText).backBy);
        out += "\r\n";
    }
    return out;
}

std::string boardJson(const BoardFile& board, std::string_view backByText, JsonFields fields) {
    const bool all = fields == JsonFields::All;
    std::string out = "[";
    for (int n = 1; n <= board.numReg(); ++n) {
        const StaffRecord& s = board.slot(n);
        const std::string backBy = splitBackBy(s.Note, backByText).backBy;
        out += n == 1 ? "\n" : ",\n";
        out += "  {\"slot\": " + std::to_string(n);
        out += ", \"name\": " + jsonString(withoutLeadingBlank(s.Name));
        if (all)
            out += ", \"phone\": " + jsonString(withoutLeadingBlank(s.Phone));
        out += ", \"status\": " + jsonString(withoutBlankField(s.InOut));
        if (all)
            out += ", \"note\": " + jsonString(withoutBlankField(s.Note));
        if (!backBy.empty())
            out += ", \"backBy\": " + jsonString(backBy);
        out += ", \"locked\": ";
        out += lockedWord(s);
        out += '}';
    }
    out += board.numReg() > 0 ? "\n]\n" : "]\n";
    return out;
}

} // namespace velmir
