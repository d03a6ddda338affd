// The message window's behaviour on a real board folder: what it shows, what
// Send, Clear, a change of person and Close write and ask, the changed flag,
// and the mends: atomic writes that report failures, a file changed by
// somebody else since it was shown, and the free slots of the name list.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <sys/stat.h>

#include "messages/message_files.h"
#include "messages/message_test_support.h"
#include "platform/shared_file.h"

namespace velmir {
namespace {

using testing::entriesOf;
using testing::FakeHelp;
using testing::FakeMessageView;
using testing::RecordingDialogs;
using testing::requestFor;
using testing::Shown;
using testing::TempFolder;

using Lines = std::vector<std::string>;

class MessageWindowTest : public ::testing::Test {
  protected:
    // The window opened on person `selected` of a board with three people.
    MessageWindowLogic& open(int selected = 2) {
        // Each open builds a new logic on a fresh three-person request, destroying the previous
        // one. The view, boxes and help are shared across opens.
        logic_ = std::make_unique<MessageWindowLogic>(requestFor(dir.path(), 3, selected), view,
                                                      boxes, help);
        // Linking the view makes type() call characterTyped, as a key press would.
        view.logic = logic_.get();
        logic_->load();
        return *logic_;
    }
    MessageWindowLogic& logic() { return *logic_; }

    TempFolder dir;
    FakeMessageView view;
    RecordingDialogs boxes;
    FakeHelp help;

  private:
    std::unique_ptr<MessageWindowLogic> logic_;
};

TEST_F(MessageWindowTest, ShowsTheFileAndAddsNoMessagesWhenItsFirstTwoLinesAreEmpty) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        Lines shown;
    };
    // The "No messages." notice is added only when the file's first two lines are both empty or
    // absent. So "\r\n" gives an empty line plus the notice, while "\r\nText\r\n" gets none. LF
    // and lone CR also end lines, a last line without an end is kept, and bytes above 0x7F pass
    // through unchanged.
    const Case cases[] = {
        {"no file", std::nullopt, {"No messages."}},
        {"empty file", "", {"No messages."}},
        {"one empty line", "\r\n", {"", "No messages."}},
        {"two empty lines then text", "\r\n\r\nLater\r\n", {"", "", "Later", "No messages."}},
        {"empty first line only", "\r\nText\r\n", {"", "Text"}},
        {"text, LF and a last line without end", "A\nB\rC", {"A", "B", "C"}},
        {"Windows-1252 text", "Caf\xE9 \x80 5\r\n", {"Caf\xE9 \x80 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file before reopening.
        std::remove(dir.file("2.msg").c_str());
        if (c.file)
            dir.write("2.msg", *c.file);
        open(2);
        EXPECT_EQ(view.text, c.shown);
        EXPECT_FALSE(logic().changed());
        EXPECT_TRUE(view.editable);
        // Loading neither creates nor rewrites the file.
        EXPECT_EQ(dir.exists("2.msg"), c.file.has_value()); // loading writes nothing
    }
}

// Only the opened person's flag is deleted, matched in any letter case.
TEST_F(MessageWindowTest, OpeningAPersonsMessagesDeletesTheirFlagWhateverItsLetterCase) {
    dir.write("2.FLG", FlagFileText);
    dir.write("3.flg", FlagFileText);
    open(2);
    EXPECT_FALSE(dir.exists("2.FLG"));
    EXPECT_TRUE(dir.exists("3.flg"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MessageWindowTest, SendWritesBothLinesAndTheFlagAndConfirms) {
    open(2);
    view.type("Call the garage (Tue 10:15)");
    EXPECT_TRUE(logic().changed());
    EXPECT_TRUE(logic().send());
    // The shown notice is saved as the file's first line, and every line ends in CRLF.
    EXPECT_EQ(dir.read("2.msg"), "No messages.\r\nCall the garage (Tue 10:15)\r\n");
    EXPECT_EQ(dir.read("2.flg"), "New message indicator\r\n");
    EXPECT_FALSE(logic().changed());
    EXPECT_EQ(boxes.shown,
              (std::vector<Shown>{{"information", "The new message has been updated."}}));
    // New files take their usual names; nothing temporary is left behind.
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"2.flg", "2.msg", "staffx.dat", "staffx.lck"}));
}

TEST_F(MessageWindowTest, SendReplacesAnExistingFileOfAnyLetterCase) {
    dir.write("2.MSG", "Old line\r\n");
    dir.write("2.Flg", FlagFileText);
    open(2);
    EXPECT_EQ(view.text, Lines{"Old line"});
    view.type("New line");
    logic().send();
    // The existing file keeps its uppercase name; the write goes to that entry.
    EXPECT_EQ(dir.read("2.MSG"), "Old line\r\nNew line\r\n");
    // Opening deleted 2.Flg, so the flag written by Send takes the lowercase name.
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"2.MSG", "2.flg", "staffx.dat", "staffx.lck"}));
}

TEST_F(MessageWindowTest, OnlyTypingSetsTheChangedFlag) {
    dir.write("2.msg", "Hello\r\n");
    open(2);
    // Adding a line without characterTyped leaves changed false, so close neither asks nor writes.
    view.text.push_back("pasted with the mouse"); // no key press
    logic().close();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(dir.read("2.msg"), "Hello\r\n");
}

TEST_F(MessageWindowTest, ClearAsksAndOnYesEmptiesTheFile) {
    dir.write("2.msg", "One\r\nTwo\r\n");
    open(2);
    logic().clear(); // No
    EXPECT_EQ(dir.read("2.msg"), "One\r\nTwo\r\n");
    EXPECT_EQ(view.text, (Lines{"One", "Two"}));
    EXPECT_EQ(boxes.shown,
              (std::vector<Shown>{{"confirm", "Do you want to clear all the messages in this "
                                              "file?\r[Parts can be deleted by editing the "
                                              "message file.]"}}));
    boxes.shown.clear();
    // On Yes the file is emptied but kept, a flag is written and the view cleared. The confirm box
    // and the information box make two.
    boxes.answers = {true};
    logic().clear();
    EXPECT_EQ(dir.read("2.msg"), "");
    EXPECT_EQ(dir.read("2.flg"), "New message indicator\r\n");
    EXPECT_TRUE(view.text.empty());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], (Shown{"information", "The new message has been updated."}));
}

TEST_F(MessageWindowTest, ChangingPersonAsksAboutATypedTextAndSendsItToThePreviousPerson) {
    struct Case {
        bool typed;
        bool answer;
    };
    // The three combinations. Untyped text is never asked about, so its answer is unused.
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.typed) + std::to_string(c.answer));
        std::remove(dir.file("2.msg").c_str());
        std::remove(dir.file("2.flg").c_str());
        dir.write("3.msg", "For three\r\n");
        boxes.shown.clear();
        boxes.answers = {c.answer};
        open(2);
        if (c.typed)
            view.type("Typed for two");
        logic().selectPerson(3);

        std::vector<Shown> expected;
        if (c.typed)
            expected.push_back(
                {"confirm", "The previous message was changed. Do you want to send it?"});
        if (c.typed && c.answer)
            expected.push_back({"information", "The new message has been updated."});
        EXPECT_EQ(boxes.shown, expected);
        // The typed text goes to person 2, the previous person, and only on Yes.
        EXPECT_EQ(dir.exists("2.msg"), c.typed && c.answer);
        if (c.typed && c.answer) {
            EXPECT_EQ(dir.read("2.msg"), "No messages.\r\nTyped for two\r\n");
        }
        // The person changes whatever the answer, and the view shows person 3's file with changed
        // cleared.
        EXPECT_EQ(logic().person(), 3);
        EXPECT_EQ(view.text, Lines{"For three"});
        EXPECT_FALSE(logic().changed());
    }
}

TEST_F(MessageWindowTest, CloseAsksAboutATypedTextSendsOnYesAndCloses) {
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        std::remove(dir.file("2.msg").c_str());
        boxes.shown.clear();
        boxes.answers = {answer};
        view.closed = false;
        open(2);
        view.type("Before I go");
        logic().close();
        // The window closes on either answer; only Yes writes 2.msg.
        EXPECT_TRUE(view.closed);
        EXPECT_EQ(boxes.shown.front(),
                  (Shown{"confirm", "The previous message was changed. Do you want to send it?"}));
        EXPECT_EQ(dir.exists("2.msg"), answer);
    }
}

TEST_F(MessageWindowTest, HelpOpensTheMessageTopic) {
    open(2);
    logic().help();
    EXPECT_EQ(help.topics, std::vector<std::string>{"message_overview"});
}

// Two people with the same file open: a Send that adds lines goes on top of
// what the other sent meanwhile; one that changed a line the other has not
// seen must not replace it.
TEST_F(MessageWindowTest, ASendOverAFileChangedSinceItWasShownKeepsBothTexts) {
    dir.write("2.msg", "First\r\n");
    FakeMessageView otherView;
    RecordingDialogs otherBoxes;
    MessageWindowLogic other(requestFor(dir.path(), 3, 2), otherView, otherBoxes, help);
    otherView.logic = &other;
    other.load();
    open(2);

    otherView.type("From the other desk");
    ASSERT_TRUE(other.send());
    view.type("From this desk");
    // This window only added a line, so it is stacked after the other desk's line rather than
    // refused, and the view is reloaded from the merged file.
    EXPECT_TRUE(logic().send());
    EXPECT_EQ(dir.read("2.msg"), "First\r\nFrom the other desk\r\nFrom this desk\r\n");
    EXPECT_EQ(view.text, (Lines{"First", "From the other desk", "From this desk"}));
    EXPECT_EQ(boxes.shown, (std::vector<Shown>{{"information", MessageSentText}}));

    // Now both change the first line: the other desk sends first.
    boxes.shown.clear();
    other.load();
    otherView.text[0] = "First (read)";
    other.characterTyped();
    view.text[0] = "First, answered";
    logic().characterTyped();
    ASSERT_TRUE(other.send());
    // Both windows edited the same line, so Send returns false and leaves the file alone. The view
    // shows the file's three lines followed by this window's three, and changed stays true so they
    // can still be sent.
    EXPECT_FALSE(logic().send());
    // Nothing was overwritten; the window shows the file with this user's
    // text below it, still to be sent.
    const std::string theirs = "First (read)\r\nFrom the other desk\r\nFrom this desk\r\n";
    EXPECT_EQ(dir.read("2.msg"), theirs);
    EXPECT_EQ(view.text, (Lines{"First (read)", "From the other desk", "From this desk",
                                "First, answered", "From the other desk", "From this desk"}));
    EXPECT_TRUE(logic().changed());
    EXPECT_EQ(boxes.shown, (std::vector<Shown>{{"information", FileChangedText}}));
}

TEST_F(MessageWindowTest, AChangedFileMetOnCloseOrChangeOfPersonKeepsTheWindowOnTheText) {
    dir.write("2.msg", "Old\r\n");
    open(2);
    view.text[0] = "Old, edited";
    logic().characterTyped();
    dir.write("2.msg", "Theirs\r\n"); // sent from another copy meanwhile
    boxes.answers = {true};
    logic().close();
    // Close with Yes meets an edited line over a changed file. The window stays open, showing the
    // file's line above the user's edited one.
    EXPECT_FALSE(view.closed);
    EXPECT_EQ(view.text, (Lines{"Theirs", "Old, edited"}));

    // What stands below the file now is an addition: it goes on top of
    // whatever arrives next.
    boxes.answers = {true};
    dir.write("2.msg", "Theirs again\r\n");
    // The lines below the shown file now count as an addition, so Yes appends them to the newer
    // file and the person changes.
    logic().selectPerson(3);
    EXPECT_EQ(logic().person(), 3);
    EXPECT_EQ(dir.read("2.msg"), "Theirs again\r\nOld, edited\r\n");

    // A change of person with an edited line meets a changed file: the
    // window stays on the text.
    logic().selectPerson(2);
    view.text[0] = "Theirs again, read";
    logic().characterTyped();
    dir.write("2.msg", "Newest\r\n");
    boxes.answers = {true};
    view.chosen = 0;
    logic().selectPerson(3);
    // The window stays on person 2 and resets the name list to it. The file is untouched, and the
    // view shows the newest file above both of the user's lines.
    EXPECT_EQ(logic().person(), 2);
    EXPECT_EQ(view.chosen, 2); // the name list shows person 2 again
    EXPECT_EQ(view.text, (Lines{"Newest", "Theirs again, read", "Old, edited"}));
    EXPECT_EQ(dir.read("2.msg"), "Newest\r\n");
}

TEST_F(MessageWindowTest, ClearOverAFileChangedSinceItWasShownShowsTheNewFile) {
    dir.write("2.msg", "Seen\r\n");
    open(2);
    dir.write("2.msg", "Seen\r\nNot seen yet\r\n");
    boxes.answers = {true};
    // The file changed after it was shown, so a confirmed Clear keeps it, reloads the view and
    // clears changed.
    logic().clear();
    EXPECT_EQ(dir.read("2.msg"), "Seen\r\nNot seen yet\r\n");
    EXPECT_EQ(view.text, (Lines{"Seen", "Not seen yet"}));
    EXPECT_FALSE(logic().changed());
    EXPECT_EQ(boxes.shown.back(), (Shown{"information", FileChangedText}));
}

// A file that is there but cannot be read is not "No messages": the window
// says why, and Send and Clear leave it alone.
TEST_F(MessageWindowTest, AFileThatCannotBeReadIsSaidSoAndLeftAlone) {
    ::mkdir(dir.file("2.msg").c_str(), 0755); // a folder where the file should be
    open(2);
    // The view shows UnreadableFileText, then the path and the system's reason, and is read-only.
    EXPECT_EQ(view.text, (Lines{UnreadableFileText, dir.file("2.msg") + ": Is a directory"}));
    EXPECT_FALSE(view.editable);
    boxes.answers = {true};
    EXPECT_FALSE(logic().send());
    logic().clear();
    // There are two boxes in all; the first is Send's warning and contains NothingSentText.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].kind, "warning");
    EXPECT_NE(boxes.shown[0].text.find(NothingSentText), std::string::npos);
    // The directory stays in place and no flag is written.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("2.msg")));
    EXPECT_FALSE(dir.exists("2.flg"));
}

TEST_F(MessageWindowTest, AFailedWriteNamesTheFileAndTheReasonAndDoesNotConfirm) {
    dir.write("2.msg", "Kept\r\n");
    ::chmod(dir.file("2.msg").c_str(), 0444); // read-only, to everyone
    open(2);
    view.type("Text");
    // A failed write gives one error box with the path, then the system reason after a CR, and no
    // confirmation.
    EXPECT_FALSE(logic().send());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, "error");
    EXPECT_EQ(boxes.shown[0].text,
              "Unable to write the message file " + dir.file("2.msg") + ".\rPermission denied");
    // The text stays marked as changed, and the file and flag are untouched.
    EXPECT_TRUE(logic().changed());
    EXPECT_EQ(dir.read("2.msg"), "Kept\r\n");
    EXPECT_FALSE(dir.exists("2.flg"));
}

TEST_F(MessageWindowTest, AFlagThatCannotBeWrittenLeavesTheMessageSavedAndSaysSo) {
    ::mkdir(dir.file("2.flg").c_str(), 0755);
    open(2);
    view.type("Text");
    // The message is saved even though the flag cannot be written. Send returns true and clears
    // changed, and its only box is an error naming the flag's path.
    EXPECT_TRUE(logic().send());
    EXPECT_EQ(dir.read("2.msg"), "No messages.\r\nText\r\n");
    EXPECT_FALSE(logic().changed());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, "error");
    EXPECT_NE(boxes.shown[0].text.find(dir.file("2.flg")), std::string::npos);
}

TEST_F(MessageWindowTest, ABusyBoardFolderIsAnErrorAndNothingIsWritten) {
    // The test holds the board folder's lock, which Send needs.
    FolderLock held(heldPath(dir.file("staffx.lck")));
    ASSERT_TRUE(held.held());
    open(2);
    // A zero wait makes Send give up at once rather than wait for the lock.
    logic().setLockWait(std::chrono::milliseconds(0));
    view.type("Text");
    EXPECT_FALSE(logic().send());
    EXPECT_FALSE(dir.exists("2.msg"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, "error");
}

TEST_F(MessageWindowTest, AFreeSlotShowsNoMessagesTouchesNoFileAndRefusesToSend) {
    dir.write("5.msg", "Left by somebody who has gone\r\n");
    dir.write("5.flg", FlagFileText);
    open(2);
    // Slot 5 is past the three people in use. It shows the notice, is read-only, and its flag is
    // left as it is.
    logic().selectPerson(5);
    EXPECT_EQ(view.text, Lines{"No messages."});
    EXPECT_FALSE(view.editable);
    EXPECT_TRUE(dir.exists("5.flg"));

    boxes.answers = {true};
    logic().clear();
    logic().send();
    // Clear and Send each give one FreeSlotText warning. Clear asks no question, even with Yes
    // queued.
    EXPECT_EQ(boxes.shown,
              (std::vector<Shown>{{"warning", FreeSlotText}, {"warning", FreeSlotText}}));
    EXPECT_EQ(dir.read("5.msg"), "Left by somebody who has gone\r\n");
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"5.flg", "5.msg", "staffx.dat", "staffx.lck"}));
}

TEST(MessageFiles, LinesRoundTripAsTheTextAreaHoldsThem) {
    EXPECT_EQ(splitMessageLines(""), Lines{});
    // CRLF separates lines, an empty middle line is kept, and a last line without an end still
    // counts.
    EXPECT_EQ(splitMessageLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(joinMessageLines({}), "");
    // Joining ends every line with CRLF, so a trailing empty line becomes a final extra CRLF.
    EXPECT_EQ(joinMessageLines({"a", ""}), "a\r\n\r\n");
}

} // namespace
} // namespace velmir
