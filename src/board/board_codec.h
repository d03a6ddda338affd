#pragma once
// The text format of the board file and its backup: 1 + MaxStaff lines, CR LF
// ended; every line nine fields opened by the markers "|1".."|9".
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "board/staff_record.h"
#include "platform/shared_file.h"

namespace velmir {

class Clock;

inline constexpr std::size_t MaxLineLength = 255;
inline constexpr const char* FreeSlotLine = "|1 |2 |3 |4 |532|6 |7 |8 |9";

// Makes a field safe to store: a line break becomes a blank, and a "|"
// followed by a digit 1 to 9 becomes a broken bar, so that the line always
// decodes back to the same fields. The text is then cut to limit.
std::string sanitizeField(std::string_view text, std::size_t limit);

// The stored form of a typed name or phone number: a blank in front of a
// value that lacks one, then made safe to store and cut to width.
std::string storedForm(const std::string& typed, std::size_t width);

// Splits a file's content into exactly count lines (CR LF or LF ended), each
// cut to MaxLineLength; missing lines are empty.
std::vector<std::string> splitBoardLines(std::string_view content, std::size_t count);

// The number of the first of the markers "|1".."|9" that the line lacks, or
// 0 when all nine are present.
int firstMissingMarker(std::string_view line);

// The text of field k (1..8): from two characters after the first "|k" up to
// the first "|k+1". std::nullopt when either marker is absent, or when the
// first "|k+1" stands before the first "|k" (a damaged line): the field then
// counts as not found.
std::optional<std::string_view> markerField(std::string_view line, int k);

struct HeaderFields {
    std::string FileTag;    // cut to 6
    std::string VerID;      // cut to 6
    std::string NumRegText; // cut to 6
};

// The header decoder: std::nullopt (corrupt) unless all nine markers are present.
// A field whose markers stand in the wrong order is taken as empty.
std::optional<HeaderFields> decodeHeader(std::string_view line);

// LastResetDate from a header line: the text between the first "|2" and the
// first "|3", cut to 8; empty, one blank or not found gives "19901230".
std::string lastResetDateOf(std::string_view headerLine);

// The value of a NumReg text: not a number counts as 0; clamped to 0..MaxStaff.
int numRegValue(std::string_view text);

// "187" -> 187, "32" -> 32, anything else LockInvalid.
std::uint8_t lockCodeOf(std::string_view text);

// The lenient record decoder: fills the five stored fields of slot (Changed
// untouched). A text field that is not found reads as " ", a lock that is not
// found as 32. Returns false when the lock code is invalid (slot.Lock is then
// LockInvalid), which makes the whole file corrupt.
bool decodeSlot(std::string_view line, StaffRecord& slot);

enum class StrictDecode { Ok, MissingMarker, InvalidLock };
// The administrator's restore: all nine markers must be present.
// Ok: the five fields are filled. MissingMarker: the slot becomes a free slot
// (" " fields, Lock 32). InvalidLock: the slot is left as it was.
StrictDecode decodeStaffStrict(std::string_view line, StaffRecord& slot);

// Line encoders (no line end). Fields are sanitised and cut on the way; a
// Lock other than 187 is written as "32".
std::string encodeHeader(std::string_view fileTag, std::string_view lastResetDate,
                         std::string_view verId, std::string_view numRegText);
std::string encodeSlot(const StaffRecord& slot, bool inUse);

// ---- the whole file: one reader and one writer --------------------------

// The header of a board file as stored.
struct BoardFileHeader {
    std::string FileTag;       // cut to 6
    std::string LastResetDate; // lastResetDateOf the header line
    std::string VerID;         // cut to 6
    std::string NumRegText;    // cut to 6
};

// A whole board file decoded: its header and the five stored fields of every
// slot (Changed false).
struct BoardFile {
    BoardFileHeader header;
    std::array<StaffRecord, MaxStaff> slots;
    std::size_t lineCount = 0; // lines in the file

    int numReg() const { return numRegValue(header.NumRegText); }
    const StaffRecord& slot(int n) const { return slots[static_cast<std::size_t>(n - 1)]; }
};

// Where a board file is damaged: the first line that makes it corrupt.
struct CorruptBoardLine {
    std::size_t line = 0;  // 1-based
    int missingMarker = 0; // the header's first missing marker "|k"; 0 for a slot
    std::string lockText;  // a slot's lock text that is neither "187" nor "32"
};

// What each slot's line last decoded to, for a reader that decodes the same
// file again and again (the board cycle): a line seen before is not decoded
// again, and one that already has the written form is not encoded again.
class BoardLineMemo {
  public:
    struct Entry {
        std::string line;
        StaffRecord record;     // the line decoded
        bool canonical = false; // the record encodes back to this very line
        bool valid = false;
    };
    Entry& entry(int n) { return entries_[static_cast<std::size_t>(n - 1)]; }
    const Entry& entry(int n) const { return entries_[static_cast<std::size_t>(n - 1)]; }

  private:
    std::array<Entry, MaxStaff> entries_;
};

// The lines of a board or backup file (held path) that a board has, each to
// its longest, so that a huge file takes no more memory than a whole board;
// std::nullopt (with the system's error in *error) when it cannot be read.
// Every reader of a board file reads through here.
std::optional<FileHead> readBoardFile(const std::string& heldFile, int* error = nullptr);
std::optional<FileHead> readBoardFile(const FileAt& file, int* error = nullptr);
std::optional<FileHead> readBoardFile(ReadableFile& file, int* error = nullptr);

// The board file reader: decodes content into file and returns std::nullopt,
// or returns the first corrupt line, after which file is not to be used.
// Lines beyond 1 + MaxStaff are ignored; missing ones read as free slots.
std::optional<CorruptBoardLine> decodeBoardFile(std::string_view content, BoardFile& file,
                                                BoardLineMemo* memo = nullptr);
std::variant<BoardFile, CorruptBoardLine> decodeBoardFile(std::string_view content);

// Why a backup cannot be restored: the first line that is damaged.
struct BackupProblem {
    enum class Kind {
        HeaderMarker, // the header lacks a marker
        Count,        // the number of people is no whole number from 0 to MaxStaff
        SlotMarker,   // a slot's line lacks a marker (or is missing: a short file)
        Lock,         // a slot's lock code is neither 187 nor 32
    };
    Kind kind = Kind::HeaderMarker;
    std::size_t line = 0; // 1-based
    std::string text;     // the missing marker ("|7"), the count or the lock text
};

// The backup's one strict decoder (the administrator's restore and the
// doctor): a backup is taken whole or not at all. The header must have all
// nine markers and a number of people that is a whole number from 0 to
// MaxStaff; each of the MaxStaff slot lines must be there with all nine
// markers and a lock code of 187 or 32.
std::variant<BoardFile, BackupProblem> decodeBackupFile(std::string_view content);

// The board file writer: the header, slots 1..slotsInUse from their contents
// and the others as free lines, every line CR LF ended. With a memo, a slot
// not marked Changed whose memo line has the written form is written as that
// line (the cycle's memo holds the line each slot was just read from).
std::string encodeBoardFile(const BoardFileHeader& header,
                            const std::array<StaffRecord, MaxStaff>& slots, int slotsInUse,
                            const BoardLineMemo* memo = nullptr);
// The board as every copy writes it: its header with OldVerID and NumReg.
std::string encodeBoard(const Board& board, const BoardLineMemo* memo = nullptr);

// Today as YYYYMMDD.
std::string dateText(const Clock& clock);
// The time as hour (12-hour clock: 13..23 -> 1..11, 12 stays 12, 0 stays 0)
// ":" minutes (no leading zero; 0 minutes "00").
std::string timeText(const Clock& clock);

// Cut to width, or pad with blanks at the end.
std::string fitText(std::string_view text, int width);
// Name, Phone, the lock character and Note, fitted to the three widths.
std::string rowText(const StaffRecord& slot, int col1, int col2, int col3);

} // namespace velmir
