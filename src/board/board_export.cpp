/*
 * Turns stored board texts (Windows-1252) and UTF-8 texts into escaped UTF-8 for terminals, JSON
 * string literals and CSV fields, and writes the whole board as TSV, CSV or JSON. Each encoder
 * walks its text through a per-character iterator, forEachOfCp1252 or forEachOfUtf8, which hands
 * over the code point and its UTF-8 bytes, so one escaping routine serves both input encodings.
 * The board writers strip each field's stored padding before encoding it, and take the back-by
 * time out of the note with splitBackBy.
 */
#include "board/board_export.h"

#include "board/back_by.h"
#include "board/change_journal.h"
#include "platform/cp1252.h"

namespace velmir {

namespace {

constexpr char Hex[] = "0123456789abcdef";

// C0, DEL and C1 (the bytes 0x80..0x9F that hold no character map to C1).
bool isControl(char32_t c) {
    // U+0085 counts as a control code; U+00A0 does not, so a no-break space passes through as it
    // is.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// Appends one code point (whose UTF-8 bytes are given) with its control
// codes escaped; a backslash is doubled when asked.
void appendEscaped(std::string& out, char32_t c, std::string_view bytes, bool doubleBackslash) {
    // Backslash, tab, CR and LF get short escapes; any other control code point gets \xHH from its
    // low byte, so U+001B becomes "\x1b". isControl admits nothing at or above 0xA0, so two hex
    // digits always suffice.
    switch (c) {
    case '\\':
        // Doubled, a stored backslash before an "x" reads as "\\x", which differs from an escape
        // this function wrote.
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
            out += Hex[(c >> 4) & 15];
            out += Hex[c & 15];
        } else {
            out += bytes;
        }
    }
}

// Calls each(code point, its UTF-8 bytes) for every character of a stored
// (Windows-1252) text.
template <class Each> void forEachOfCp1252(std::string_view cp1252, Each each) {
    // One buffer is reused for every character: cleared, then filled with that code point's UTF-8,
    // so the view given to each is valid only during that call.
    std::string bytes;
    for (char ch : cp1252) {
        // Every byte maps to one code point, so no stored byte is ever rejected.
        const char32_t c = cp1252CodePoint(static_cast<unsigned char>(ch));
        bytes.clear();
        appendUtf8(bytes, c);
        each(c, std::string_view(bytes));
    }
}

// The same for UTF-8 text: a byte that begins no well-formed sequence (an
// overlong form, a surrogate, past U+10FFFF, cut short) stands for U+FFFD.
template <class Each> void forEachOfUtf8(std::string_view utf8, Each each) {
    // The UTF-8 bytes of U+FFFD.
    constexpr std::string_view Replacement = "\xEF\xBF\xBD";
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        // The lead byte gives the sequence length and its payload bits; least is the smallest code
        // point that length may carry, so an overlong form fails below. A continuation byte or
        // 0xF8..0xFF as lead leaves length at 0, which fails.
        if (b < 0x80) {
            length = 1;
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            c = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            c = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            c = b & 0x07;
            least = 0x10000;
        }
        // A sequence that runs past the end fails here, before any of its continuation bytes is
        // read.
        bool ok = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            ok = (next & 0xC0) == 0x80;
            // For E2 82 AC: c starts at 0x2, becomes (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) |
            // 0x2C = 0x20AC, which is at least 0x800, so U+20AC is given with three bytes.
            c = (c << 6) | (next & 0x3F);
        }
        ok = ok && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok) {
            each(char32_t{0xFFFD}, Replacement);
            // Only the lead byte is skipped; the bytes after it are tried again as leads. A lone
            // C3 before "A" gives U+FFFD then "A", and each stray continuation byte gives one
            // U+FFFD of its own.
            ++i;
            continue;
        }
        each(c, utf8.substr(i, length));
        i += length;
    }
}

template <class ForEach> std::string terminalOf(std::string_view text, ForEach forEach) {
    std::string out;
    // A first guess at the size; escapes and multi-byte characters may grow it.
    out.reserve(text.size());
    // true: a backslash is doubled in terminal text.
    forEach(text, [&](char32_t c, std::string_view bytes) { appendEscaped(out, c, bytes, true); });
    return out;
}

template <class ForEach> std::string jsonOf(std::string_view text, ForEach forEach) {
    std::string out;
    // Room for the two quotes as well.
    out.reserve(text.size() + 2);
    out += '"';
    forEach(text, [&](char32_t c, std::string_view bytes) {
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
                out += bytes;
            }
        }
    });
    out += '"';
    return out;
}

template <class ForEach> std::string csvOf(std::string_view source, ForEach forEach) {
    std::string text;
    text.reserve(source.size());
    forEach(source,
            [&](char32_t c, std::string_view bytes) { appendEscaped(text, c, bytes, false); });
    // Quoting is decided on the escaped text, so a CR or LF never forces quotes: they are already
    // "\r" and "\n". For example " a" with its leading blank comes out as "\" a\"".
    const bool quote = text.find_first_of(",\"") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string out = "\"";
    // Each quote is doubled inside the quoted field: a"b becomes "a""b".
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// The two iterators as objects, so each template above serves both input encodings.
const auto OfCp1252 = [](std::string_view t, auto each) { forEachOfCp1252(t, each); };
const auto OfUtf8 = [](std::string_view t, auto each) { forEachOfUtf8(t, each); };

// Names and phone numbers are stored with one leading blank; other fields
// that carry nothing hold one blank.
std::string_view withoutLeadingBlank(std::string_view text) {
    // Only one blank is removed: "  Ann" keeps one.
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

std::string_view withoutBlankField(std::string_view text) {
    // Only a field of exactly one blank becomes empty; "" stays empty and two blanks stay two
    // blanks.
    return text == " " ? std::string_view() : text;
}

const char* lockedWord(const StaffRecord& s) {
    // The words JSON and CSV take as booleans.
    return s.Lock == LockOn ? "true" : "false";
}

} // namespace

std::string terminalText(std::string_view cp1252) {
    return terminalOf(cp1252, OfCp1252);
}

std::string jsonString(std::string_view cp1252) {
    return jsonOf(cp1252, OfCp1252);
}

std::string csvField(std::string_view cp1252) {
    return csvOf(cp1252, OfCp1252);
}

std::string terminalTextUtf8(std::string_view utf8) {
    return terminalOf(utf8, OfUtf8);
}

std::string jsonStringUtf8(std::string_view utf8) {
    return jsonOf(utf8, OfUtf8);
}

std::string csvFieldUtf8(std::string_view utf8) {
    return csvOf(utf8, OfUtf8);
}

std::string boardTsv(const BoardFile& board) {
    std::string out;
    // Slots 1..numReg in order; a board with no people gives an empty string.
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
        // TSV shows "locked" or "-" rather than the true/false words of CSV and JSON.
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
        // The back-by column comes from the whole stored note with the given words; the note
        // column before it still holds the entire note.
        out += csvField(splitBackBy(s.Note, backByText).backBy);
        out += "\r\n";
    }
    return out;
}

std::string boardJson(const BoardFile& board, std::string_view backByText, JsonFields fields,
                      const BoardTimes* times) {
    // Only the phone and the note depend on this; back-by, status, since and overdue appear under
    // either choice.
    const bool all = fields == JsonFields::All;
    std::string out = "[";
    for (int n = 1; n <= board.numReg(); ++n) {
        const StaffRecord& s = board.slot(n);
        const std::string backBy = splitBackBy(s.Note, backByText).backBy;
        // The first object opens on a new line without a comma; each later one starts with ",\n",
        // so the array never ends in a comma.
        out += n == 1 ? "\n" : ",\n";
        out += "  {\"slot\": " + std::to_string(n);
        out += ", \"name\": " + jsonString(withoutLeadingBlank(s.Name));
        if (all)
            out += ", \"phone\": " + jsonString(withoutLeadingBlank(s.Phone));
        out += ", \"status\": " + jsonString(withoutBlankField(s.InOut));
        // Without times, neither "since" nor "overdue" appears in any object.
        const SlotTimes* known = times ? &(*times)[static_cast<std::size_t>(n - 1)] : nullptr;
        if (known && known->since)
            out += ", \"since\": \"" + isoUtc(*known->since) + "\"";
        if (all)
            out += ", \"note\": " + jsonString(withoutBlankField(s.Note));
        // Written only when the note yields a back-by time, whichever field set was asked for.
        if (!backBy.empty())
            out += ", \"backBy\": " + jsonString(backBy);
        if (known && known->overdue)
            out += ", \"overdue\": true";
        out += ", \"locked\": ";
        out += lockedWord(s);
        out += '}';
    }
    // No people gives "[]\n"; one person gives "[\n  {...}\n]\n".
    out += board.numReg() > 0 ? "\n]\n" : "]\n";
    return out;
}

} // namespace velmir
