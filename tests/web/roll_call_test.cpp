// The roll-call's file, its lists to keep, and the board folder's door to it.
#include "web/roll_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "board/board_folder.h"
#include "platform/paths.h"
#include "support/temp_folder.h"

namespace velmir::web {
namespace {

// The number of people goes in the header's count, and each name gets the leading space a board
// line has before its text.
BoardFile boardOf(const std::vector<std::pair<std::string, std::string>>& people) {
    BoardFile b;
    b.header.NumRegText = std::to_string(people.size());
    for (std::size_t i = 0; i < people.size(); ++i) {
        b.slots[i].Name = " " + people[i].first;
        b.slots[i].InOut = people[i].second;
    }
    return b;
}

TEST(RollCall, EveryoneThoseInFirstAndEveryTickKept) {
    // The split literal stops the hex escape from taking the "e" as one of its digits.
    const BoardFile board = boardOf({{"Ann Lee", "OUT"},
                                     {"Bob Hale", "IN"},
                                     {"", "IN"}, // a free name is nobody
                                     {"Z\xF6"
                                      "e Hart",
                                      "IN"},
                                     {"Cy Doe", "OUT"}});
    // The list puts IN before OUT, keeps board order within each group, leaves out the free name,
    // and turns the Windows-1252 byte in "Zöe" into UTF-8.
    RollCall call = startRollCall(board, "0123456789abcdef", 1000, "Grace \"Warden\"");
    std::vector<std::string> names;
    for (const RollCallEntry& e : call.people)
        names.push_back(e.name + " " + e.status);
    EXPECT_EQ(names, (std::vector<std::string>{"Bob Hale IN", "Zöe Hart IN", "Ann Lee OUT",
                                               "Cy Doe OUT"}));

    std::string text = encodeRollCall(call);
    // The first field is the person's place counted from 1: a tick of 2 marks people[1], and 3
    // marks people[2].
    text += rollCallTickLine(call, {2, true, 2000, "Grace \"Warden\""});
    text += rollCallTickLine(call, {3, true, 3000, "Tab\tname"});
    text += rollCallTickLine(call, {3, false, 4000, "Grace \"Warden\""});
    std::string problem;
    std::optional<RollCall> back = decodeRollCall(text, problem);
    ASSERT_TRUE(back) << problem;
    // Only the last tick for each person counts, so people[2], ticked and then unticked, is not
    // accounted for and the total is 1.
    EXPECT_EQ(back->accountedFor(), 1u);
    EXPECT_TRUE(back->people[1].accounted);
    EXPECT_EQ(back->people[1].by, "Grace \"Warden\"");
    EXPECT_FALSE(back->people[2].accounted); // ticked, then not
    EXPECT_EQ(back->ticks.size(), 3u);
    EXPECT_EQ(back->ticks[1].by, "Tab\tname");
    EXPECT_EQ(encodeRollCall(*back), text);

    // A line cut short by a writer that was stopped is not there; a tick of
    // someone who is not on the list, or out of place, is damage.
    EXPECT_EQ(decodeRollCall(text + "tick\t1\tBob", problem)->accountedFor(), 1u);
    // Place 1 is Bob Hale, so a tick that names Ann Lee there is refused.
    EXPECT_FALSE(decodeRollCall(text + "tick\t1\tAnn Lee\t1\t5\tx\n", problem));
    // A person line after the ticks is out of place.
    EXPECT_FALSE(decodeRollCall(text + "person\tIN\tNew One\n", problem));
    // Text cut before the people line lacks the list and is refused.
    EXPECT_FALSE(decodeRollCall(text.substr(0, text.find("people\t")), problem));
    EXPECT_FALSE(decodeRollCall("hello", problem));
    back = decodeRollCall(text + rollCallFinishLine(5000, "Grace"), problem);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->finished);
    // Once a finish line is read, any later tick is damage.
    EXPECT_FALSE(decodeRollCall(text + rollCallFinishLine(5000, "Grace") +
                                    rollCallTickLine(call, {1, true, 6000, "x"}),
                                problem));
}

// The CSV writes times in the process's time zone, so TZ is fixed to UTC for an exact string and
// restored at the end.
TEST(RollCall, TheListsToKeepShowTextAsText) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    RollCall call = startRollCall(boardOf({{"=HYPERLINK(\"x\")", "IN"}, {"<b>Bob</b>, Jr", "OUT"}}),
                                  "id", 1700000000000, "Grace");
    call.people[0].accounted = true;
    call.people[0].by = "Grace";
    call.people[0].atMs = 1700000060000;
    // In the CSV a leading "=" gets an apostrophe so a spreadsheet shows it as text; quotes are
    // doubled and fields with commas or quotes are quoted; a person not accounted for has "no" and
    // empty by and at fields.
    EXPECT_EQ(rollCallCsv(call),
              "name,status,accounted,by,at\r\n"
              "\"'=HYPERLINK(\"\"x\"\")\",IN,yes,Grace,2023-11-14T22:14:20+00:00\r\n"
              "\"<b>Bob</b>, Jr\",OUT,no,,\r\n");
    const std::string page = rollCallPrintPage(call);
    EXPECT_EQ(page.find("<b>Bob"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;Bob&lt;/b&gt;, Jr"), std::string::npos);
    EXPECT_NE(page.find("1 of 2 accounted for"), std::string::npos);
    // The print page escapes HTML, while the JSON keeps the name's raw text.
    EXPECT_NE(rollCallJson(call).find("\"name\": \"<b>Bob</b>, Jr\""), std::string::npos);
    EXPECT_EQ(rollCallJson(std::nullopt), "null");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(RollCall, ItsFileIsTheFoldersAndNeverALink) {
    testing::TempFolder dir;
    const BoardFolder folder(heldPath(dir.path()));
    int error = 0;
    // With no file, reading returns an empty result and puts ENOENT in error.
    EXPECT_FALSE(folder.readRollCall(&error));
    EXPECT_EQ(error, ENOENT);
    {
        // Writing goes through a Hold, which must report mayWrite first; the inner scope ends the
        // hold before the folder reads again.
        BoardFolder::Hold hold = folder.hold();
        ASSERT_TRUE(hold.mayWrite());
        ASSERT_TRUE(hold.writeRollCall("velmir roll-call 1\n").ok);
    }
    EXPECT_EQ(folder.readRollCall(), "velmir roll-call 1\n");

    // A link in its place is neither read nor written.
    dir.write("elsewhere", "secret");
    std::remove(dir.file(BoardFolder::RollCallName).c_str());
    // The link replaces the roll-call file and points at "elsewhere", so what follows checks that
    // the link is neither followed for reading nor for writing.
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file(BoardFolder::RollCallName).c_str()),
              0);
    EXPECT_FALSE(folder.readRollCall(&error));
    BoardFolder::Hold hold = folder.hold();
    EXPECT_FALSE(hold.readRollCall());
    EXPECT_FALSE(hold.writeRollCall("x").ok);
    // The link's target is unchanged by the refused write.
    EXPECT_EQ(dir.read("elsewhere"), "secret");

    // Nor is a huge file read whole.
    std::remove(dir.file(BoardFolder::RollCallName).c_str());
    // One byte over MaxRollCallBytes is refused with EFBIG instead of being read whole.
    dir.write(BoardFolder::RollCallName, std::string(BoardFolder::MaxRollCallBytes + 1, 'x'));
    EXPECT_FALSE(folder.readRollCall(&error));
    EXPECT_EQ(error, EFBIG);
}

} // namespace
} // namespace velmir::web
