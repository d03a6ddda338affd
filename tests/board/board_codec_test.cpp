/*
 * Tests the board file codec: splitting a file's text into lines, decoding and encoding the header
 * line and each person's record line, cleaning field texts before they are written, and the small
 * texts taken from them (reset date, clamped people count, date, time and display rows). A board
 * file is one header line followed by MaxStaff record lines, each ended by CR LF, with fields
 * introduced by the markers |1 to |9. Most tests go from text to fields and back, so each decode
 * is checked against what the matching encode writes. One test also runs a memo-backed decode over
 * a series of files and compares it with a plain decode.
 */
#include "board/board_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace velmir {
namespace {

// The header holds no file tag, reset date 19901230, list version 1 and two people; the first
// record is locked and away with a note, the second is unlocked and in.
const char* const ExampleLines[] = {
    "|1|219901230|31|42|5 |6 |7 |8 |9",
    "|1 Rev Uraru|2 201|3Out to lunch|4OUT|5187|6 |7 |8 |9",
    "|1 Rev Udida|2 202|3 |4IN|532|6 |7 |8 |9",
};

// The example board file: two people, every further slot free.
std::string exampleFile() {
    // Each line gets CR LF, and slots 3 to MaxStaff get the free line, so the text holds exactly 1
    // + MaxStaff lines, as encodeBoard writes them.
    std::string out;
    for (const char* line : ExampleLines)
        out += std::string(line) + "\r\n";
    for (int n = 3; n <= MaxStaff; ++n)
        out += std::string(FreeSlotLine) + "\r\n";
    return out;
}

// Changed keeps its default here; the tests that need it set it themselves.
StaffRecord record(std::string name, std::string phone, std::string note, std::string inOut,
                   std::uint8_t lock) {
    StaffRecord r;
    r.Name = std::move(name);
    r.Phone = std::move(phone);
    r.Note = std::move(note);
    r.InOut = std::move(inOut);
    r.Lock = lock;
    return r;
}

// Only the five stored fields are compared, not Changed; Lock is cast to int so a failure prints a
// number rather than a raw byte.
void expectFields(const StaffRecord& got, const StaffRecord& want) {
    EXPECT_EQ(got.Name, want.Name);
    EXPECT_EQ(got.Phone, want.Phone);
    EXPECT_EQ(got.Note, want.Note);
    EXPECT_EQ(got.InOut, want.InOut);
    EXPECT_EQ(int(got.Lock), int(want.Lock));
}

TEST(BoardCodec, ExampleFileDecodesAndEncodesByteForByte) {
    const std::string file = exampleFile();
    // Asking for 1 + MaxStaff lines puts the header at index 0 and slot n at index n.
    auto lines = splitBoardLines(file, 1 + MaxStaff);

    auto header = decodeHeader(lines[0]);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->FileTag, "");
    EXPECT_EQ(header->VerID, "1");
    EXPECT_EQ(header->NumRegText, "2");
    // The reset date is read from the raw header line, because the decoded HeaderFields carry no
    // date.
    EXPECT_EQ(lastResetDateOf(lines[0]), "19901230");

    Board board;
    board.FileTag = header->FileTag;
    board.OldVerID = header->VerID;
    board.LastResetDate = lastResetDateOf(lines[0]);
    board.NumReg = numRegValue(header->NumRegText);
    for (int n = 1; n <= MaxStaff; ++n)
        ASSERT_TRUE(decodeSlot(lines[static_cast<std::size_t>(n)], board.slot(n))) << n;

    expectFields(board.slot(1), record(" Rev Uraru", " 201", "Out to lunch", "OUT", LockOn));
    expectFields(board.slot(2), record(" Rev Udida", " 202", " ", "IN", LockOff));
    expectFields(board.slot(3), StaffRecord{});

    // Encoding the decoded board must give back the exact bytes, line ends included.
    EXPECT_EQ(encodeBoard(board), file);
}

// The cycle decodes through a memo of the lines it has seen, with one board
// file kept from cycle to cycle; whatever the files in between, the result
// and the bytes written back are those of a decode without it.
TEST(BoardCodec, TheLineMemoNeverChangesWhatIsDecodedOrWritten) {
    const std::string base = exampleFile();
    // This line is 300 characters longer than an existing record line, so reading the file cuts
    // it.
    const std::string longLine = std::string(ExampleLines[1]) + std::string(300, 'x');
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = base;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto lfOnly = [&] {
        std::string text;
        for (char c : base)
            if (c != '\r')
                text += c;
        return text;
    };
    // The series returns to the example between changes, so the memo meets lines it has already
    // seen after lines it has not, with damage, cuts and missing line ends in between.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"the example", base},
        {"the example again", base},
        {"a note changed", replaced("Out to lunch", "In a meeting")},
        {"the example once more", base},
        {"LF line ends", lfOnly()},
        {"a line with a CR before its CR LF",
         replaced(ExampleLines[1], std::string(ExampleLines[1]) + "\r")},
        {"a CR within a line", replaced(ExampleLines[1], std::string(ExampleLines[1]) + "\rmore")},
        {"a line longer than lines are cut to", replaced(ExampleLines[1], longLine)},
        {"that line as it is cut", replaced(ExampleLines[1], longLine.substr(0, MaxLineLength))},
        {"that line long again", replaced(ExampleLines[1], longLine)},
        {"no end after the last line", base.substr(0, base.size() - 2)},
        {"a lock that is no lock", replaced("|5187", "|5186")},
        {"the example after the damaged one", base},
        {"only the first lines", base.substr(0, base.find("\r\n|1 Rev Udida"))},
        {"the example at last", base},
    };
    // kept and memo live across every file, while fresh is a new board for each file and serves as
    // the reference decode.
    BoardFile kept;
    BoardLineMemo memo;
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        BoardFile fresh;
        const std::optional<CorruptBoardLine> want = decodeBoardFile(text, fresh);
        const std::optional<CorruptBoardLine> got = decodeBoardFile(text, kept, &memo);
        ASSERT_EQ(got.has_value(), want.has_value());
        if (want) {
            EXPECT_EQ(got->line, want->line);
            EXPECT_EQ(got->lockText, want->lockText);
            // On a corrupt file only the reported line and lock text are compared; the next file
            // then decodes over whatever kept holds.
            continue;
        }
        EXPECT_EQ(kept.header.FileTag, fresh.header.FileTag);
        EXPECT_EQ(kept.header.LastResetDate, fresh.header.LastResetDate);
        EXPECT_EQ(kept.header.VerID, fresh.header.VerID);
        EXPECT_EQ(kept.header.NumRegText, fresh.header.NumRegText);
        EXPECT_EQ(kept.lineCount, fresh.lineCount);
        for (int n = 1; n <= MaxStaff; ++n)
            EXPECT_TRUE(kept.slot(n).sameStoredFields(fresh.slot(n))) << "slot " << n;
        // Writing back with the memo must give the same bytes as writing the fresh board without
        // one.
        EXPECT_EQ(encodeBoardFile(kept.header, kept.slots, MaxStaff, &memo),
                  encodeBoardFile(fresh.header, fresh.slots, MaxStaff));
    }
}

TEST(BoardCodec, EmptyBoardIsHeaderAndFreeLines) {
    Board board;
    board.FileTag = "TAG";
    board.LastResetDate = "20010305";
    board.OldVerID = "4";
    // NumReg stays at its default of zero, so this slot counts as free and is written as the free
    // line, like every other slot.
    board.slot(1) = record(" Kept In Memory", " 1", " ", "IN", LockOn); // not in use
    // With NumReg zero the |4 field carries 0; the tag, date and version are written as they were
    // set.
    std::string want = "|1TAG|220010305|34|40|5 |6 |7 |8 |9\r\n";
    for (int n = 1; n <= MaxStaff; ++n)
        want += "|1 |2 |3 |4 |532|6 |7 |8 |9\r\n";
    EXPECT_EQ(encodeBoard(board), want);
}

TEST(BoardCodec, EncodeBoardClampsNumRegHeldInMemory) {
    struct Case {
        int numReg;
        std::string numRegText;
        int usedLines;
    };
    // 500 is cut to MaxStaff and -3 to 0, and the header shows the clamped count, not the one held
    // in memory.
    for (const Case& c : {Case{500, std::to_string(MaxStaff), MaxStaff}, Case{-3, "0", 0}}) {
        Board board;
        for (auto& slot : board.slots)
            slot = record(" P", " 1", " ", "IN", LockOff);
        board.NumReg = c.numReg;
        // Splitting into one line more than the file holds shows whether anything follows the last
        // CR LF.
        auto lines = splitBoardLines(encodeBoard(board), 2 + MaxStaff);
        EXPECT_EQ(lines[0], "|1|2|3|4" + c.numRegText + "|5 |6 |7 |8 |9");
        for (int n = 1; n <= MaxStaff; ++n)
            EXPECT_EQ(lines[static_cast<std::size_t>(n)] == FreeSlotLine, n > c.usedLines) << n;
        EXPECT_EQ(lines.back(), ""); // exactly 1 + MaxStaff lines
    }
}

TEST(BoardCodec, LongestRecordLineIs149AndReadsBackIntact) {
    // Name 30, phone 20, note 70 and status 5 characters, each at its limit; the note and status
    // end in a lone "|", which sanitising keeps.
    StaffRecord slot = record(" " + std::string(29, 'N'), std::string(20, '7'),
                              std::string(69, 'n') + "|", "OUT |", LockOn);
    std::string line = encodeSlot(slot, true);
    // 149 is 18 marker characters for |1 to |9, plus 128 field characters (30 + 20 + 70 + 5, and 3
    // lock characters for a locked record), plus the single spaces after |6, |7 and |8.
    EXPECT_EQ(line.size(), 149u);
    StaffRecord back;
    ASSERT_TRUE(decodeSlot(line, back));
    expectFields(back, slot);
}

TEST(BoardCodec, SplitLinesAcceptsLfAndCrLfCutsLongLinesAndPadsMissingOnes) {
    std::string longLine(300, 'x');
    // CR LF and a bare LF both end a line, the 300-character line is cut to 255, text after the
    // last break still counts as a line, and the two lines asked for beyond it come back empty.
    auto lines = splitBoardLines("a\r\nb\n" + longLine + "\r\nlast", 6);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2], std::string(255, 'x'));
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");

    // Lines past the count asked for are dropped, and an empty text gives as many empty lines as
    // were asked for.
    EXPECT_EQ(splitBoardLines("1\n2\n3\n", 2), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(splitBoardLines("", 2), (std::vector<std::string>{"", ""}));
}

TEST(BoardCodec, LenientRecordDecoding) {
    struct Case {
        const char* what;
        std::string line;
        StaffRecord want;
        bool ok;
    };
    // 40 characters, ten more than a decoded name keeps.
    const std::string name40(" " + std::string(39, 'a'));
    // A field runs from its marker to the next marker found after it; when that next marker is
    // absent, the field gets " ", as the note does when |4 is missing. An unreadable lock text
    // gives LockInvalid and false while the other fields still decode; a missing |5 gives an
    // unlocked record.
    const Case cases[] = {
        {"lacks |4", "|1 Ann|2 201|3Lunch|5187|6 |7 |8 |9",
         record(" Ann", " 201", " ", " ", LockOn), true},
        {"lock text 1", "|1 Ann|2 201|3 |4IN|51|6 |7 |8 |9",
         record(" Ann", " 201", " ", "IN", LockInvalid), false},
        {"lock text x", "|1 Ann|2 201|3 |4IN|5x|6 |7 |8 |9",
         record(" Ann", " 201", " ", "IN", LockInvalid), false},
        {"lacks |5", "|1 Ann|2 201|3 |4IN|6 |7 |8 |9", record(" Ann", " 201", " ", " ", LockOff),
         true},
        {"empty line", "", StaffRecord{}, true},
        {"garbage", "nothing here", StaffRecord{}, true},
        {"over the limits", "|1" + name40 + "|2 201|3 |4OUTSIDE|532|6 |7 |8 |9",
         record(name40.substr(0, 30), " 201", " ", "OUTSI", LockOff), true},
        {"found but empty", "|1|2|3|4|532|6|7|8|9", record("", "", "", "", LockOff), true},
        {"|3 before |2", "|1 Ann|3note|2 201|4IN|5187|6 |7 |8 |9",
         record(" Ann|3note", " ", "note|2 201", "IN", LockOn), true},
        {"|6 before |5: garbled lock, never silently unlocked",
         "|1 Ann|2 201|3 |4IN|6 |5187|7 |8 |9", record(" Ann", " 201", " ", "IN|6 ", LockInvalid),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field starts as "old" and Changed as true, so each case shows that decoding
        // replaces every field, even for an empty line, and leaves Changed set.
        StaffRecord slot = record("old", "old", "old", "old", LockOn);
        slot.Changed = true;
        EXPECT_EQ(decodeSlot(c.line, slot), c.ok);
        expectFields(slot, c.want);
        EXPECT_TRUE(slot.Changed);
    }
}

TEST(BoardCodec, StrictRecordDecodingHasThreeResults) {
    const StaffRecord before = record(" Before", " 9", "kept", "OUT", LockOn);
    struct Case {
        const char* line;
        StrictDecode result;
        StaffRecord want;
    };
    // MissingMarker resets the slot to a default record, while InvalidLock leaves the slot as it
    // was; the second line lacks |8, and 99 is neither lock text.
    const Case cases[] = {
        {"|1 Ann|2 201|3Lunch|4OUT|532|6 |7 |8 |9", StrictDecode::Ok,
         record(" Ann", " 201", "Lunch", "OUT", LockOff)},
        {"|1 Ann|2 201|3Lunch|4OUT|532|6 |7 |9", StrictDecode::MissingMarker, StaffRecord{}},
        {"", StrictDecode::MissingMarker, StaffRecord{}},
        {"|1 Ann|2 201|3Lunch|4OUT|599|6 |7 |8 |9", StrictDecode::InvalidLock, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StaffRecord slot = before;
        EXPECT_EQ(decodeStaffStrict(c.line, slot), c.result);
        expectFields(slot, c.want);
    }
}

TEST(BoardCodec, HeaderDecoding) {
    struct Case {
        const char* line;
        bool corrupt;
        HeaderFields want;
        int numReg;
    };
    // A missing |7 or |9, or an empty line, makes the header corrupt; header fields are cut to six
    // characters, and a NumReg text that is not a number reads as 0.
    const Case cases[] = {
        {"|1|219901230|31|42|5 |6 |7 |8 |9", false, {"", "1", "2"}, 2},
        {"|1TAGLONGER|2x|3 |4 |5 |6 |7 |8 |9", false, {"TAGLON", " ", " "}, 0},
        {"|1|2|31|42|5 |6 |8 |9", true, {}, 0},
        {"|1|2|31|42|5 |6 |7 |8 ", true, {}, 0},
        {"", true, {}, 0},
        // |4 before |3: VerID not found, NumReg text runs to |5.
        {"|1T|2x|4 5|3 7|5 |6 |7 |8 |9", false, {"T", "", " 5|3 7"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto header = decodeHeader(c.line);
        ASSERT_EQ(!header, c.corrupt);
        if (!header)
            continue;
        EXPECT_EQ(header->FileTag, c.want.FileTag);
        EXPECT_EQ(header->VerID, c.want.VerID);
        EXPECT_EQ(header->NumRegText, c.want.NumRegText);
        EXPECT_EQ(numRegValue(header->NumRegText), c.numReg);
    }
    // The result is the number of the first absent marker, or 0 when all nine are present.
    EXPECT_EQ(firstMissingMarker("|1|2|3|4|5|6|8|9"), 7);
    EXPECT_EQ(firstMissingMarker("|1|2|3|4|5|6|7|8|9"), 0);
}

TEST(BoardCodec, LastResetDateFromHeader) {
    struct Case {
        const char* line;
        const char* date;
    };
    // The date is the first eight characters after |2 when |2 comes before |3 and the field is
    // neither empty nor a single space; in the other cases shown, 19901230 comes back.
    for (const Case& c :
         {Case{"|1|220010305|31|42|5 |6 |7 |8 |9", "20010305"},
          Case{"|1|2 |31|42|5 |6 |7 |8 |9", "19901230"},
          Case{"|1|2|31|42|5 |6 |7 |8 |9", "19901230"}, Case{"|1|3|2200103051234|4", "19901230"},
          Case{"|1|2200103051234|3", "20010305"}, Case{"", "19901230"}}) {
        EXPECT_EQ(lastResetDateOf(c.line), c.date) << c.line;
    }
}

TEST(BoardCodec, NumRegTextIsClampedNeverTrusted) {
    struct Case {
        const char* text;
        int value;
    };
    // Surrounding spaces and a leading + are accepted; a trailing letter, a minus sign or an empty
    // text gives 0, and a value past MaxStaff, however long, gives MaxStaff.
    for (const Case& c :
         {Case{"2", 2}, Case{"0", 0}, Case{" ", 0}, Case{"", 0}, Case{"abc", 0}, Case{"7x", 0},
          Case{" 7 ", 7}, Case{"-5", 0}, Case{"200", MaxStaff}, Case{"127", MaxStaff},
          Case{"99999999999999999999", MaxStaff}, Case{"+3", 3}}) {
        // The expected value is clamped as well, so these cases hold whatever MaxStaff is.
        int want = c.value > MaxStaff ? MaxStaff : c.value;
        EXPECT_EQ(numRegValue(c.text), want) << c.text;
    }
}

TEST(BoardCodec, SanitizeRemovesMarkersAndLineBreaks) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string want;
    };
    // A | followed by a digit 1 to 9 becomes \xA6 before that digit, while |0, |x and a lone |
    // stay as they are; CR and LF each become a space, and the cut to the limit comes after
    // cleaning.
    const Case cases[] = {
        {"|1", 30,
         "\xA6"
         "1"},
        {"a|9b", 30,
         "a\xA6"
         "9b"},
        {"x\r\ny", 30, "x  y"},
        {"|", 30, "|"},
        {"||4", 30,
         "|\xA6"
         "4"},
        {"|0 and |x", 30, "|0 and |x"},
        {"abc|5", 4, "abc\xA6"}, // cut after cleaning: no marker left at the end
        {"abcdef", 4, "abcd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizeField(c.text, c.limit), c.want) << c.text;
}

// Whatever is stored in memory, the line written decodes back to the fields
// as sanitised, and writing them again gives the same line.
TEST(BoardCodec, HostileFieldTextsRoundTrip) {
    // Each text fills all four fields at once, so it meets every field limit; the texts at a limit
    // end in "|", so that "|" sits right before the next field's marker.
    const std::string hostile[] = {
        "|1",
        "a|9b",
        "x\r\ny",
        "|",
        "||4",
        "|5187|6",
        "|\n3",
        " Ann|",
        std::string(4, 'a') + "|",  // InOut at its limit, ending in "|"
        std::string(29, 'a') + "|", // Name at its limit, ending in "|"
        std::string(19, 'a') + "|", // Phone at its limit, ending in "|"
        std::string(69, 'a') + "|", // Note at its limit, ending in "|"
        std::string(70, 'a') + "|", // over every limit, ending in "|"
        std::string(68, 'a') + "|2",
        std::string(29, 'a') + "||3",
    };
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text);
        for (std::uint8_t lock : {LockOn, LockOff}) {
            StaffRecord slot = record(text, text, text, text, lock);
            std::string line = encodeSlot(slot, true);
            StaffRecord back;
            ASSERT_TRUE(decodeSlot(line, back));
            expectFields(back,
                         record(sanitizeField(text, NameLimit), sanitizeField(text, PhoneLimit),
                                sanitizeField(text, NoteLimit), sanitizeField(text, InOutLimit),
                                lock));
            // Writing the decoded fields again must reproduce the line, and the strict decoder
            // must read it to the same fields.
            EXPECT_EQ(encodeSlot(back, true), line);
            StaffRecord strict;
            EXPECT_EQ(decodeStaffStrict(line, strict), StrictDecode::Ok);
            expectFields(strict, back);
        }

        // The same text fills all four header fields; three decode back sanitised to
        // HeaderFieldLimit, and the date to eight characters.
        std::string header = encodeHeader(text, text, text, text);
        auto fields = decodeHeader(header);
        ASSERT_TRUE(fields);
        std::string six = sanitizeField(text, HeaderFieldLimit);
        EXPECT_EQ(fields->FileTag, six);
        EXPECT_EQ(fields->VerID, six);
        EXPECT_EQ(fields->NumRegText, six);
        std::string date = sanitizeField(text, 8);
        // A date that sanitises to empty or a single space reads back as NoResetDate.
        EXPECT_EQ(lastResetDateOf(header), date == " " || date.empty() ? NoResetDate : date);
    }
}

TEST(BoardCodec, LockOtherThanLockedIsWrittenUnlocked) {
    // LockInvalid, 0 and 33 are all written as the unlocked lock text 32.
    for (std::uint8_t lock : {LockInvalid, std::uint8_t(0), std::uint8_t(33)}) {
        StaffRecord slot = record(" A", " 1", " ", "IN", lock);
        EXPECT_EQ(encodeSlot(slot, true), "|1 A|2 1|3 |4IN|532|6 |7 |8 |9");
    }
}

TEST(BoardCodec, DateAndTimeTexts) {
    struct Case {
        LocalTime at;
        const char* date;
        const char* time;
    };
    // The hour is written on a 12-hour clock without padding: 0 stays 0, 12 stays 12, 13 becomes 1
    // and 23 becomes 11.
    const Case cases[] = {
        {{2001, 3, 5, 14, 5}, "20010305", "2:5"},   {{1990, 12, 30, 12, 0}, "19901230", "12:00"},
        {{2024, 1, 1, 0, 30}, "20240101", "0:30"},  {{2024, 11, 9, 23, 59}, "20241109", "11:59"},
        {{2024, 6, 15, 13, 0}, "20240615", "1:00"}, {{2024, 6, 15, 9, 45}, "20240615", "9:45"},
    };
    for (const Case& c : cases) {
        FixedClock clock(c.at);
        EXPECT_EQ(dateText(clock), c.date);
        EXPECT_EQ(timeText(clock), c.time);
    }
}

TEST(BoardCodec, RowTextFitsEachColumn) {
    StaffRecord slot = record(" Rev Uraru", " 201", "Out to lunch", "OUT", LockOn);
    // Each column is cut or padded to its width: the name padded to 12, the phone cut to 3 as "
    // 20", then \xBB for a locked record, then the note cut to 6.
    EXPECT_EQ(rowText(slot, 12, 3, 6), std::string(" Rev Uraru  ") + " 20" + "\xBB" + "Out to");
    slot.Lock = LockOff;
    // When unlocked, the marker column is a space; the phone and note are padded with spaces to 6
    // and 14.
    EXPECT_EQ(rowText(slot, 4, 6, 14), std::string(" Rev") + " 201  " + " " + "Out to lunch  ");
    // A width of zero or below gives an empty text.
    EXPECT_EQ(fitText("abc", 0), "");
    EXPECT_EQ(fitText("abc", -4), "");
    EXPECT_EQ(fitText("abc", 5), "abc  ");
}

} // namespace
} // namespace velmir
