// Feeds arbitrary bytes to the board file codec as a whole board file. Every
// line goes through the header decoder and both record decoders; whatever
// decodes must encode to a line that decodes back to the same (sanitised)
// fields, and encoding that again must give the same line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "board/board_codec.h"

using namespace velmir;

namespace {

// Aborting makes the fuzzer record the input as a crash, and the text names which property failed.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "board codec property failed: %s\n", what);
        std::abort();
    }
}

// Records are compared by their stored fields only, through sameStoredFields.
bool sameFields(const StaffRecord& a, const StaffRecord& b) {
    return a.sameStoredFields(b);
}

// Gives what a record should decode to after it has been encoded: each text field passed through
// sanitizeField with its own limit, and every other member copied unchanged.
StaffRecord sanitised(const StaffRecord& s) {
    StaffRecord out = s;
    out.Name = sanitizeField(s.Name, NameLimit);
    out.Phone = sanitizeField(s.Phone, PhoneLimit);
    out.Note = sanitizeField(s.Note, NoteLimit);
    out.InOut = sanitizeField(s.InOut, InOutLimit);
    return out;
}

// Every line is tried as a header, record lines included. Decoding must succeed exactly when
// firstMissingMarker reports 0, and the reset date must come out 1 to 8 characters long even when
// the header is corrupt.
void checkHeader(std::string_view line) {
    auto header = decodeHeader(line);
    require(header.has_value() == (firstMissingMarker(line) == 0), "corrupt iff a marker lacks");
    std::string date = lastResetDateOf(line);
    require(!date.empty() && date.size() <= 8, "reset date length");
    if (!header)
        return;
    require(header->FileTag.size() <= HeaderFieldLimit &&
                header->VerID.size() <= HeaderFieldLimit &&
                header->NumRegText.size() <= HeaderFieldLimit,
            "header fields cut to 6");
    int numReg = numRegValue(header->NumRegText);
    require(numReg >= 0 && numReg <= MaxStaff, "NumReg clamped");

    // The decoded fields are encoded again and must decode to their sanitised forms.
    std::string encoded = encodeHeader(header->FileTag, date, header->VerID, header->NumRegText);
    auto again = decodeHeader(encoded);
    require(again.has_value(), "encoded header decodes");
    require(again->FileTag == sanitizeField(header->FileTag, HeaderFieldLimit), "FileTag back");
    require(again->VerID == sanitizeField(header->VerID, HeaderFieldLimit), "VerID back");
    require(again->NumRegText == sanitizeField(header->NumRegText, HeaderFieldLimit),
            "NumReg back");
    std::string date2 = lastResetDateOf(encoded);
    std::string dateSan = sanitizeField(date, 8);
    // A date that sanitises to a single blank reads back as NoResetDate rather than as itself, so
    // the stability check is not run for it.
    if (dateSan == " ") { // a lone line break: no reset recorded
        require(date2 == NoResetDate, "blank reset date reads as none");
        return;
    }
    require(date2 == dateSan, "reset date back");
    require(encodeHeader(again->FileTag, date2, again->VerID, again->NumRegText) == encoded,
            "header encoding is stable");
}

void checkRecord(std::string_view line) {
    StaffRecord lenient;
    bool ok = decodeSlot(line, lenient);
    // Lenient decoding must report success exactly when it left a valid lock code.
    require(ok == (lenient.Lock != LockInvalid), "lenient result matches lock");
    require(lenient.Lock == LockOn || lenient.Lock == LockOff || lenient.Lock == LockInvalid,
            "lock code");
    require(lenient.Name.size() <= NameLimit && lenient.Phone.size() <= PhoneLimit &&
                lenient.Note.size() <= NoteLimit && lenient.InOut.size() <= InOutLimit,
            "fields cut to their limits");

    // The slot is pre-filled so the test can see whether strict decoding wrote to it. On
    // InvalidLock it must leave the slot as it was; on MissingMarker it must reset the slot to a
    // default record.
    StaffRecord strict;
    strict.Name = "untouched";
    StrictDecode result = decodeStaffStrict(line, strict);
    switch (result) {
    case StrictDecode::MissingMarker:
        require(firstMissingMarker(line) != 0 && sameFields(strict, StaffRecord{}),
                "strict missing marker blanks the slot");
        break;
    case StrictDecode::InvalidLock:
        require(!ok && strict.Name == "untouched", "strict invalid lock leaves the slot");
        break;
    case StrictDecode::Ok:
        require(ok && sameFields(strict, lenient), "strict agrees with lenient");
        break;
    }

    // Only lines whose lock decoded are re-encoded.
    if (!ok)
        return;
    // The encoded line must fit in 149 characters and decode to the sanitised fields. Encoding it
    // again must give the same line, and the strict decoder must accept it.
    std::string encoded = encodeSlot(lenient, true);
    require(encoded.size() <= 149, "record line length");
    StaffRecord back;
    require(decodeSlot(encoded, back), "encoded record decodes");
    require(sameFields(back, sanitised(lenient)), "record fields back");
    require(encodeSlot(back, true) == encoded, "record encoding is stable");
    StaffRecord strictBack;
    require(decodeStaffStrict(encoded, strictBack) == StrictDecode::Ok &&
                sameFields(strictBack, back),
            "encoded record decodes strictly");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    // The split always yields 1 + MaxStaff lines, whatever the input's length.
    const std::vector<std::string> lines = splitBoardLines(content, 1 + MaxStaff);
    require(lines.size() == 1 + MaxStaff, "line count");
    bool emptySeen = false;
    for (const std::string& line : lines) {
        // std::exchange returns the old flag, so the first empty line is checked and every later
        // one is skipped.
        if (line.empty() && std::exchange(emptySeen, true))
            continue; // the missing lines of a short input are all alike
        require(line.size() <= MaxLineLength, "line cut");
        checkHeader(line);
        checkRecord(line);
    }

    // The whole board: decode, encode, decode again gives the same board.
    BoardFile read;
    if (decodeBoardFile(content, read))
        return 0;
    // The decoded header, slot count and slots are rebuilt into a Board and encoded as the program
    // would write it.
    Board board;
    board.FileTag = read.header.FileTag;
    board.OldVerID = read.header.VerID;
    board.LastResetDate = read.header.LastResetDate;
    board.NumReg = read.numReg();
    board.slots = read.slots;
    const std::string file = encodeBoard(board);
    // Asking for one line more than a board holds lets a surplus line show up; that last line must
    // be empty.
    const std::vector<std::string> again = splitBoardLines(file, 2 + MaxStaff);
    require(again.back().empty(), "exactly 1 + MaxStaff lines");
    auto header2 = decodeHeader(again[0]);
    require(header2 && numRegValue(header2->NumRegText) == board.NumReg, "NumReg back");
    for (int n = 1; n <= MaxStaff; ++n) {
        StaffRecord slot;
        require(decodeSlot(again[static_cast<std::size_t>(n)], slot), "slot decodes");
        // Slots up to NumReg must come back as their sanitised originals, and slots beyond it as
        // default records.
        require(sameFields(slot, n <= board.NumReg ? sanitised(board.slot(n)) : StaffRecord{}),
                "slot back");
    }
    return 0;
}
