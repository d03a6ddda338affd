/*
 * Converts between the board file's text and its records: a header line, then one line per slot,
 * each made of fields opened by the markers "|1" to "|9" and found by searching for those markers.
 * Reading goes through decodeBoardFile, which is lenient except that an invalid lock code makes
 * the file corrupt, or through decodeBackupFile, which also demands every marker, a valid count
 * and every slot line. Writing goes through encodeBoardFile, whose fields are sanitised so that a
 * stored "|" before a digit can never pass for a marker. A BoardLineMemo filled by the reader lets
 * a repeated read skip decoding known lines and lets the writer reuse lines it found already in
 * written form. Date, time and fixed-width row texts are built here too.
 */
#include "board/board_codec.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/shared_file.h"
#include "platform/text_lines.h"
#include "platform/whole_number.h"

namespace velmir {

namespace {

// Replaces a "|" that stands before a digit 1 to 9 in stored text, so the marker search never
// finds a field's own text.
constexpr char BrokenBar = '\xA6'; // "¦" in Windows-1252

bool isMarkerDigit(char c) {
    return c >= '1' && c <= '9';
}

// Position of the first "|k" anywhere in the line, or npos.
std::size_t markerPos(std::string_view line, int k) {
    // Only k from 0 to 9 yields a digit character; callers pass 1 to 9.
    const char marker[2] = {'|', static_cast<char>('0' + k)};
    return line.find(std::string_view(marker, 2));
}

std::string cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

// Reads a record line's first four fields and its lock text. A field whose
// markers are missing, or whose closing marker stands before its opening one,
// is not found.
struct RawRecord {
    std::optional<std::string_view> fields[4];
    std::optional<std::string_view> lock;
};

// A lock field that is simply missing stays std::nullopt and later reads as LockOff; only the
// swapped-marker case is forced to an empty lock, which lockCodeOf turns into LockInvalid.
RawRecord rawRecord(std::string_view line) {
    RawRecord raw;
    for (int k = 1; k <= 4; ++k)
        raw.fields[k - 1] = markerField(line, k);
    raw.lock = markerField(line, 5);
    // Both lock markers present but in the wrong order: the lock text is
    // garbled, which makes the file corrupt rather than silently unlocking
    // the record.
    if (!raw.lock && markerPos(line, 5) != std::string_view::npos &&
        markerPos(line, 6) != std::string_view::npos)
        raw.lock = std::string_view{};
    return raw;
}

// Indexed in the same order as RawRecord::fields and the targets in fillTextFields: name, phone,
// note, in/out.
constexpr std::size_t fieldLimits[4] = {NameLimit, PhoneLimit, NoteLimit, InOutLimit};

void fillTextFields(const RawRecord& raw, StaffRecord& slot) {
    std::string* targets[4] = {&slot.Name, &slot.Phone, &slot.Note, &slot.InOut};
    for (int i = 0; i < 4; ++i)
        *targets[i] = raw.fields[i] ? cut(*raw.fields[i], fieldLimits[i]) : std::string(" ");
}

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    // Pads a single digit only, e.g. 7 gives "07"; a value of 100 or more stays as it is.
    return s.size() < 2 ? "0" + s : s;
}

} // namespace

namespace {

// Appends text made safe to store, cut to limit (see sanitizeField).
void appendSanitized(std::string& out, std::string_view text, std::size_t limit) {
    // Cutting keeps a prefix, so it cannot form a new "|" + digit pair; a
    // trailing "|" followed by the next marker gives "||k", whose first
    // "|k" is still the marker itself. Whether a "|" is a marker's is seen
    // in the whole text, as before the cut.
    const std::size_t start = out.size();
    // Only the kept prefix is appended, but the loop below still looks one character past the cut
    // in the whole text, so a "|" that was a marker before the cut is still replaced.
    out.append(text.substr(0, limit));
    for (std::size_t i = 0; i < out.size() - start; ++i) {
        char& c = out[start + i];
        // A line break inside a field would split the record across two lines of the file.
        if (c == '\r' || c == '\n')
            c = ' ';
        else if (c == '|' && i + 1 < text.size() && isMarkerDigit(text[i + 1]))
            c = BrokenBar;
    }
}

} // namespace

std::string sanitizeField(std::string_view text, std::size_t limit) {
    std::string out;
    appendSanitized(out, text, limit);
    return out;
}

std::string storedForm(const std::string& typed, std::size_t width) {
    // A value that already starts with a blank keeps it; "Ann" becomes " Ann" before sanitising
    // and cutting to width.
    std::string value = !typed.empty() && typed[0] == ' ' ? typed : " " + typed;
    return sanitizeField(value, width);
}

std::vector<std::string> splitBoardLines(std::string_view content, std::size_t count) {
    std::vector<std::string> lines = splitLines(content, count, MaxLineLength);
    // splitLines may return fewer lines; resize pads them with empty strings, which decode as
    // lines lacking every marker.
    lines.resize(count);
    return lines;
}

int firstMissingMarker(std::string_view line) {
    // Each marker is searched for separately anywhere in the line, so their order is not checked
    // here.
    for (int k = 1; k <= 9; ++k)
        if (markerPos(line, k) == std::string_view::npos)
            return k;
    return 0;
}

std::optional<std::string_view> markerField(std::string_view line, int k) {
    // k is at most 8 because field k ends at marker k+1 and there is no "|10".
    if (k < 1 || k > 8)
        return std::nullopt;
    std::size_t open = markerPos(line, k);
    std::size_t close = markerPos(line, k + 1);
    // For "|1Ann|2 5551" and k = 1, open is 0 and close is 5, so the field is the three characters
    // from position 2: "Ann". The close < open + 2 test rejects an end marker that stands before
    // or overlaps the opening one.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2)
        return std::nullopt;
    return line.substr(open + 2, close - open - 2);
}

std::optional<HeaderFields> decodeHeader(std::string_view line) {
    if (firstMissingMarker(line) != 0)
        return std::nullopt;
    // A field whose markers are out of order reads as empty here, while the header as a whole is
    // corrupt only when a marker is absent.
    auto field = [&](int k) { return cut(markerField(line, k).value_or(""), HeaderFieldLimit); };
    return HeaderFields{field(1), field(3), field(4)};
}

std::string lastResetDateOf(std::string_view headerLine) {
    std::string_view date = markerField(headerLine, 2).value_or("");
    // Both an empty date and a single blank (the stored form of an empty field) fall back to
    // NoResetDate.
    if (date.empty() || date == " ")
        return NoResetDate;
    return cut(date, 8);
}

// Blanks around the number are ignored; any other character, or a minus sign, gives 0. "  12 "
// gives 12, "-3" and "4a" give 0.
int numRegValue(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return 0;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        // Once the value passes MaxStaff it stops growing, so a long digit run cannot overflow and
        // is clamped below.
        if (value <= MaxStaff)
            value = value * 10 + (c - '0');
    }
    if (negative)
        return 0;
    return value > MaxStaff ? MaxStaff : static_cast<int>(value);
}

std::uint8_t lockCodeOf(std::string_view text) {
    if (text == "187")
        return LockOn;
    if (text == "32")
        return LockOff;
    return LockInvalid;
}

bool decodeSlot(std::string_view line, StaffRecord& slot) {
    RawRecord raw = rawRecord(line);
    fillTextFields(raw, slot);
    // A missing lock field reads as unlocked; only a lock text that is present but not one of the
    // two codes fails.
    slot.Lock = raw.lock ? lockCodeOf(*raw.lock) : LockOff;
    return slot.Lock != LockInvalid;
}

StrictDecode decodeStaffStrict(std::string_view line, StaffRecord& slot) {
    if (firstMissingMarker(line) != 0) {
        // Changed is kept across the reset because it records the caller's edit state, not a
        // stored field.
        const bool changed = slot.Changed;
        slot = StaffRecord{}; // the stored fields of a free slot
        slot.Changed = changed;
        return StrictDecode::MissingMarker;
    }
    RawRecord raw = rawRecord(line);
    std::uint8_t lock = raw.lock ? lockCodeOf(*raw.lock) : LockOff;
    // Returns before fillTextFields, so on InvalidLock every field of slot keeps its earlier
    // value.
    if (lock == LockInvalid)
        return StrictDecode::InvalidLock;
    fillTextFields(raw, slot);
    slot.Lock = lock;
    return StrictDecode::Ok;
}

std::variant<BoardFile, BackupProblem> decodeBackupFile(std::string_view content) {
    const std::vector<std::string> lines = splitBoardLines(content, 1 + MaxStaff);
    BoardFile file;
    file.lineCount = countLines(content);
    // firstMissingMarker returns 0 when all markers are present, so a nonzero value is the missing
    // marker's number.
    if (int missing = firstMissingMarker(lines[0]))
        return BackupProblem{BackupProblem::Kind::HeaderMarker, 1, "|" + std::to_string(missing)};
    // Cannot be std::nullopt here: decodeHeader fails only on a missing marker, which was ruled
    // out just above.
    std::optional<HeaderFields> header = decodeHeader(lines[0]);
    file.header = {header->FileTag, lastResetDateOf(lines[0]), header->VerID, header->NumRegText};
    // The number of people as a whole number within the board's slots.
    const std::optional<long> count = wholeNumber(header->NumRegText);
    if (!count || *count < 0 || *count > MaxStaff)
        return BackupProblem{BackupProblem::Kind::Count, 1, header->NumRegText};
    // The count is written back in canonical form, so " 012" becomes "12".
    file.header.NumRegText = std::to_string(*count);
    // Every slot line must pass; a file shorter than 1 + MaxStaff lines fails at its first absent
    // line, which splitBoardLines left empty.
    for (int n = 1; n <= MaxStaff; ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n)];
        StaffRecord& slot = file.slots[static_cast<std::size_t>(n - 1)];
        if (int missing = firstMissingMarker(line))
            return BackupProblem{BackupProblem::Kind::SlotMarker, static_cast<std::size_t>(n + 1),
                                 "|" + std::to_string(missing)};
        // decodeStaffStrict can fail here only on the lock, since its markers were already
        // checked.
        if (decodeStaffStrict(line, slot) != StrictDecode::Ok) {
            RawRecord raw = rawRecord(line);
            return BackupProblem{BackupProblem::Kind::Lock, static_cast<std::size_t>(n + 1),
                                 std::string(raw.lock.value_or(""))};
        }
    }
    return file;
}

std::string encodeHeader(std::string_view fileTag, std::string_view lastResetDate,
                         std::string_view verId, std::string_view numRegText) {
    std::string line = "|1";
    appendSanitized(line, fileTag, HeaderFieldLimit);
    line += "|2";
    appendSanitized(line, lastResetDate, 8);
    line += "|3";
    appendSanitized(line, verId, HeaderFieldLimit);
    line += "|4";
    appendSanitized(line, numRegText, HeaderFieldLimit);
    // Markers 5 to 9 carry a single blank each so that the header line always has all nine.
    line += "|5 |6 |7 |8 |9";
    return line;
}

std::string encodeSlot(const StaffRecord& slot, bool inUse) {
    if (!inUse)
        return FreeSlotLine;
    std::string line;
    // The 32 covers the nine markers, their blanks and the lock code.
    line.reserve(32 + slot.Name.size() + slot.Phone.size() + slot.Note.size() + slot.InOut.size());
    line += "|1";
    appendSanitized(line, slot.Name, NameLimit);
    line += "|2";
    appendSanitized(line, slot.Phone, PhoneLimit);
    line += "|3";
    appendSanitized(line, slot.Note, NoteLimit);
    line += "|4";
    appendSanitized(line, slot.InOut, InOutLimit);
    line += "|5";
    // Only "187" and "32" read back; any other code would make the file
    // corrupt for every copy, so it is written as unlocked.
    line += slot.Lock == LockOn ? "187" : "32";
    line += "|6 |7 |8 |9";
    return line;
}

std::optional<FileHead> readBoardFile(const std::string& heldFile, int* error) {
    // All three overloads ask for at most the header and MaxStaff slot lines, each cut to
    // MaxLineLength.
    return readFileLines(heldFile, 1 + MaxStaff, MaxLineLength, DefaultReadLimit, error);
}

std::optional<FileHead> readBoardFile(const FileAt& file, int* error) {
    return readFileLines(file, 1 + MaxStaff, MaxLineLength, DefaultReadLimit, error);
}

std::optional<FileHead> readBoardFile(ReadableFile& file, int* error) {
    return file.readLines(1 + MaxStaff, MaxLineLength, DefaultReadLimit, error);
}

namespace {

// Decodes one slot's line, through the memo when there is one (known: the
// line is already found to be the memo's).
bool decodeSlotLine(std::string_view line, StaffRecord& slot, BoardLineMemo::Entry* memo,
                    bool known) {
    if (!memo) {
        // Without a memo every call decodes the line afresh and marks the slot as read, not
        // edited.
        slot.Changed = false;
        return decodeSlot(line, slot);
    }
    if (!known && (!memo->valid || memo->line != line)) {
        StaffRecord decoded;
        if (!decodeSlot(line, decoded)) {
            // Invalidating the entry makes the next read of this slot decode its line again
            // instead of trusting stale data.
            memo->valid = false;
            return false;
        }
        memo->line.assign(line);
        memo->record = std::move(decoded);
        // canonical is true only when encoding the decoded record gives back this exact line,
        // which lets encodeBoardFile copy the line instead of rebuilding it.
        memo->canonical = encodeSlot(memo->record, true) == line;
        memo->valid = true;
    }
    // A field that already holds the text (the slot was filled from this
    // line before) is left as it is.
    auto take = [](std::string& field, const std::string& text) {
        if (field.size() != text.size() ||
            std::char_traits<char>::compare(field.data(), text.data(), text.size()) != 0)
            field.assign(text);
    };
    take(slot.Name, memo->record.Name);
    take(slot.Phone, memo->record.Phone);
    take(slot.Note, memo->record.Note);
    take(slot.InOut, memo->record.InOut);
    slot.Lock = memo->record.Lock;
    slot.Changed = false;
    return true;
}

} // namespace

std::optional<CorruptBoardLine> decodeBoardFile(std::string_view content, BoardFile& file,
                                                BoardLineMemo* memo) {
    // The lines as views into content, cut as splitBoardLines cuts them.
    std::size_t pos = 0;
    std::size_t lines = 0;
    // Each call takes the next line up to LF, drops one trailing CR and cuts to MaxLineLength;
    // past the end it returns an empty view without counting a line.
    auto nextLine = [&]() -> std::string_view {
        if (pos >= content.size())
            return {};
        ++lines;
        std::size_t end = content.find('\n', pos);
        std::string_view line =
            content.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? content.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line.substr(0, MaxLineLength);
    };

    const std::string_view headerLine = nextLine();
    std::optional<HeaderFields> header = decodeHeader(headerLine);
    // Only a missing marker is reported, with its number; the header's field values are not
    // validated here.
    if (!header)
        return CorruptBoardLine{1, firstMissingMarker(headerLine), {}};
    file.header.FileTag = std::move(header->FileTag);
    file.header.LastResetDate = lastResetDateOf(headerLine);
    file.header.VerID = std::move(header->VerID);
    file.header.NumRegText = std::move(header->NumRegText);

    for (int n = 1; n <= MaxStaff; ++n) {
        BoardLineMemo::Entry* entry = memo ? &memo->entry(n) : nullptr;
        // The line the memo holds, CR LF ended as every copy writes it, is
        // found and passed over by one comparison (it is no longer than a
        // line is cut to).
        const bool known = entry && entry->valid && pos < content.size() &&
                           content.size() - pos >= entry->line.size() + 2 &&
                           content.compare(pos, entry->line.size(), entry->line) == 0 &&
                           content[pos + entry->line.size()] == '\r' &&
                           content[pos + entry->line.size() + 1] == '\n';
        std::string_view line;
        if (known) {
            line = content.substr(pos, entry->line.size());
            // Skips the line and its CR LF at once, which is the same position nextLine would
            // leave.
            pos += entry->line.size() + 2;
            ++lines;
        } else {
            line = nextLine();
        }
        StaffRecord& slot = file.slots[static_cast<std::size_t>(n - 1)];
        // A failing slot is reported by its file line with the lock text it carried; file is then
        // half filled.
        if (!decodeSlotLine(line, slot, entry, known))
            return CorruptBoardLine{static_cast<std::size_t>(n) + 1, 0,
                                    std::string(markerField(line, 5).value_or(""))};
    }
    // Lines past the last slot are counted but not decoded, so lineCount reflects the whole file.
    file.lineCount = lines + (pos < content.size() ? countLines(content.substr(pos)) : 0);
    return std::nullopt;
}

std::variant<BoardFile, CorruptBoardLine> decodeBoardFile(std::string_view content) {
    BoardFile file;
    if (std::optional<CorruptBoardLine> corrupt = decodeBoardFile(content, file))
        return std::move(*corrupt);
    return file;
}

std::string encodeBoardFile(const BoardFileHeader& header,
                            const std::array<StaffRecord, MaxStaff>& slots, int slotsInUse,
                            const BoardLineMemo* memo) {
    std::string out;
    out.reserve(64 + MaxStaff * 80); // a typical board in one piece
    out += encodeHeader(header.FileTag, header.LastResetDate, header.VerID, header.NumRegText);
    out += "\r\n";
    for (int n = 1; n <= MaxStaff; ++n) {
        const StaffRecord& slot = slots[static_cast<std::size_t>(n - 1)];
        if (n > slotsInUse) {
            out += FreeSlotLine;
        } else if (const BoardLineMemo::Entry* e = memo ? &memo->entry(n) : nullptr;
                   e && !slot.Changed && e->valid && e->canonical) {
            out += e->line;
        } else {
            out += encodeSlot(slot, true);
        }
        out += "\r\n";
    }
    return out;
}

std::string encodeBoard(const Board& board, const BoardLineMemo* memo) {
    // A NumReg below 0 writes every slot as free, and one above MaxStaff writes them all from
    // their contents.
    const int numReg = std::clamp(board.NumReg, 0, MaxStaff);
    return encodeBoardFile(
        {board.FileTag, board.LastResetDate, board.OldVerID, std::to_string(numReg)}, board.slots,
        numReg, memo);
}

std::string dateText(const Clock& clock) {
    LocalTime t = clock.now();
    return std::to_string(t.year) + twoDigits(t.month) + twoDigits(t.day);
}

std::string timeText(const Clock& clock) {
    LocalTime t = clock.now();
    // 13 to 23 map to 1 to 11; 12 and 0 stay as they are, so 13:05 gives "1:5".
    int hour = t.hour > 12 ? t.hour - 12 : t.hour;
    std::string minutes = t.minute == 0 ? "00" : std::to_string(t.minute);
    return std::to_string(hour) + ":" + minutes;
}

std::string fitText(std::string_view text, int width) {
    // A negative width is treated as 0 and gives an empty text.
    std::size_t w = width < 0 ? 0 : static_cast<std::size_t>(width);
    std::string out(text.substr(0, w));
    // Pads with blanks up to the width, so "Ann" at width 5 becomes "Ann  ".
    out.resize(w, ' ');
    return out;
}

std::string rowText(const StaffRecord& slot, int col1, int col2, int col3) {
    std::string row = fitText(slot.Name, col1);
    row += fitText(slot.Phone, col2);
    // The lock code is added as one raw character between the phone and note columns.
    row += static_cast<char>(slot.Lock);
    row += fitText(slot.Note, col3);
    return row;
}

} // namespace velmir
