// The background picture: the number read from BackgroundStyle, the white
// captions on 3 and 6, the missing picture file (warning, silver window,
// BackgroundStyle=0 written back), a picture that cannot be decoded, and when
// the background is applied (at start-up after both settings files, and
// after new settings).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "mainwindow/background_logic.h"
#include "mainwindow/main_window_fixture.h"
#include "platform/profile_file.h"

namespace velmir::testing {
namespace {

// Records what the background logic asks of the window; showPicture answers
// with the reason scripted for the file's name ("" shows it).
class FakeBackgroundView : public BackgroundView {
  public:
    // Each call the background logic makes lands here in order ("white" or "black", "show <name>",
    // "hide"), so tests can compare the whole sequence and tell a plain window that never looked
    // at a file from one that did.
    std::vector<std::string> events;
    // A file name listed here makes showPicture fail with the mapped reason, which stands for a
    // picture that cannot be decoded.
    std::map<std::string, std::string> failures; // file name -> reason
    bool whiteFont = false;
    bool windowSet = false;
    std::string shown; // the file name of the picture shown; empty for none

    // Both the flag and the event are kept, so a test can check the final caption colour and also
    // where the colour was set among the other calls.
    void setWindowColours(bool white) override {
        windowSet = true;
        whiteFont = white;
        events.push_back(white ? "white" : "black");
    }
    // The match is on the file name alone, not the folder, so failures["6.JPG"] applies wherever
    // the program folder lies; an empty reason returned means the picture is shown.
    std::string showPicture(const std::string& nativePath) override {
        const std::string name = std::filesystem::path(nativePath).filename().string();
        events.push_back("show " + name);
        auto failure = failures.find(name);
        if (failure != failures.end()) {
            // A failed show leaves nothing on screen, just as hidePicture would.
            shown.clear();
            return failure->second;
        }
        shown = name;
        return {};
    }
    void hidePicture() override {
        shown.clear();
        events.push_back("hide");
    }
};

// Gives -1 for a line that is absent, so in the milestone loop a missing line can never beat the
// previous index (-1 > -1 is false) and the check fails.
std::ptrdiff_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : it - lines.begin();
}

TEST(BackgroundNumber, ReadsTheLeadingWholeNumber) {
    // Only an optional single minus and the digits after it count: "+3", "--3" and "x5" give "0",
    // and "-0" and "00" are normalised to "0". The result stays text, so a 23-digit number comes
    // back whole rather than overflowing.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},       {"00", "0"},
        {"", "0"},        {"4a", "4"},
        {"-3", "-3"},     {"-0", "0"},
        {"-", "0"},       {"x5", "0"},
        {"+3", "0"},      {"007", "7"},
        {"13", "13"},     {"3 ", "3"},
        {"6.5", "6"},     {"--3", "0"},
        {"12abc3", "12"}, {"99999999999999999999999", "99999999999999999999999"}};
    for (const auto& [style, number] : cases)
        EXPECT_EQ(backgroundNumber(style), number) << '"' << style << '"';
}

// The program folder sits under tmp, and it is where the logic looks for "<number>.JPG" pictures.
class BackgroundTest : public OfficeTest {
  protected:
    std::string programFolder = tmp.file("program");
    FakeBackgroundView view;
    BackgroundLogic background{session, view, programFolder};

    void SetUp() override {
        OfficeTest::SetUp();
        // The folder must exist before addPicture writes into it.
        std::filesystem::create_directory(programFolder);
    }

    std::string iniFile() const { return iniFolder + "/VELMIR.INI"; }
    // The bytes are never decoded by the fake view; whether a show fails depends only on the
    // failures map.
    void addPicture(const std::string& name) { tmp.write("program/" + name, "picture"); }

    // Starts the program with debugging on and BackgroundStyle=style in the
    // settings file.
    bool startWith(const std::string& style, const OfficeOptions& o = {}) {
        writeOffice(o);
        // With writeIni off, the style line is never written, so the settings file keeps whatever
        // writeOffice produced.
        if (o.writeIni) {
            EXPECT_TRUE(
                writeProfileString(heldPath(iniFile()), "Personal", "BackgroundStyle", style));
        }
        return logic.start({iniFolder, "d"}, "", heldPath(logFile));
    }
};

struct StyleCase {
    const char* name;
    const char* style;
    const char* present; // the picture file in the program folder, or ""
    const char* shown;   // the picture shown, or ""
    bool whiteFont;
};

class BackgroundStyleTest : public BackgroundTest,
                            public ::testing::WithParamInterface<StyleCase> {};

TEST_P(BackgroundStyleTest, ShowsThePictureOfTheNumber) {
    const StyleCase& c = GetParam();
    if (*c.present)
        addPicture(c.present);
    ASSERT_TRUE(startWith(c.style));
    // The file is read after the start so that a successful show can be checked to have rewritten
    // nothing.
    const std::string iniBefore = readText(iniFile());

    EXPECT_EQ(view.shown, c.shown);
    EXPECT_EQ(view.whiteFont, c.whiteFont);
    EXPECT_TRUE(dialogs.shown.empty());
    // The setting keeps the text as written ("00", "4a", "007"), not the number read from it.
    EXPECT_EQ(session.settings().BackgroundStyle, c.style);
    EXPECT_EQ(readText(iniFile()), iniBefore);
    if (!*c.shown) {
        // The plain window: not a file looked at.
        EXPECT_EQ(view.events, (std::vector<std::string>{"black", "hide"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, BackgroundStyleTest,
    ::testing::Values(StyleCase{"Zero", "0", "0.JPG", "", false},
                      StyleCase{"DoubleZero", "00", "0.JPG", "", false},
                      StyleCase{"Empty", "", "0.JPG", "", false},
                      StyleCase{"Three", "3", "3.JPG", "3.JPG", true},
                      StyleCase{"Six", "6", "6.JPG", "6.JPG", true},
                      StyleCase{"One", "1", "1.JPG", "1.JPG", false},
                      StyleCase{"Thirteen", "13", "13.JPG", "13.JPG", false},
                      StyleCase{"FourAndLetter", "4a", "4.JPG", "4.JPG", false},
                      StyleCase{"LeadingZeros", "007", "7.JPG", "7.JPG", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MissingCase {
    const char* name;
    const char* style;
    bool folderInPlace; // a folder where the picture file should be
};

class MissingPictureTest : public BackgroundTest,
                           public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingPictureTest, WarnsFallsBackToSilverAndWritesZero) {
    const MissingCase& c = GetParam();
    if (c.folderInPlace)
        std::filesystem::create_directory(programFolder + "/3.JPG");
    // A different picture in the folder must not be used instead of the missing one.
    addPicture("4.JPG"); // other pictures do not stand in
    writeOffice();
    ASSERT_TRUE(writeProfileString(heldPath(iniFile()), "Personal", "BackgroundStyle", c.style));
    const std::string iniBefore = readText(iniFile());
    ASSERT_TRUE(logic.start({iniFolder, "d"}, "", heldPath(logFile)));

    // The \r in the expected text is the message box's line break.
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{"warning", "The background setup file was not "
                                                             "found.\rReselect a background in "
                                                             "Setup again."}}));
    EXPECT_TRUE(view.shown.empty());
    EXPECT_FALSE(view.whiteFont); // black again, also after the white of 3
    EXPECT_EQ(view.events.back(), "black");
    EXPECT_EQ(session.settings().BackgroundStyle, "0");

    // The settings file: BackgroundStyle=0 in its place, every other byte kept.
    std::string expected = iniBefore;
    const std::string line = std::string("BackgroundStyle=") + c.style;
    expected.replace(expected.find(line), line.size(), "BackgroundStyle=0");
    EXPECT_EQ(readText(iniFile()), expected);

    const auto lines = logLines();
    const auto start = indexOf(lines, "Start SetBackground");
    const auto missing = indexOf(lines, "  Background setup file missing");
    const auto end = indexOf(lines, "End SetBackground");
    // The missing-file log line must fall between the start and end of SetBackground; any of the
    // three being absent (-1) also fails.
    EXPECT_TRUE(start >= 0 && start < missing && missing < end);

    // The next start shows no warning.
    RecordingDialogs nextDialogs;
    // A second session on the same settings folder, started without "d", now reads
    // BackgroundStyle=0, so it shows the plain window and no warning.
    Session next{nextDialogs, clock};
    FakeBackgroundView nextView;
    BackgroundLogic nextBackground{next, nextView, programFolder};
    ASSERT_TRUE(next.start({iniFolder}, "", heldPath(logFile)));
    EXPECT_TRUE(nextDialogs.shown.empty());
    EXPECT_EQ(nextView.events, (std::vector<std::string>{"black", "hide"}));
}

// "-3" and "14" are numbers read without trouble but with no picture file for them, so they go the
// same way as an absent 3.JPG.
INSTANTIATE_TEST_SUITE_P(Pictures, MissingPictureTest,
                         ::testing::Values(MissingCase{"Absent", "3", false},
                                           MissingCase{"FolderInPlace", "3", true},
                                           MissingCase{"Negative", "-3", false},
                                           MissingCase{"BeyondThePictures", "14", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackgroundTest, AppliedAfterBothSettingsFilesAndBeforeTheDailyReset) {
    addPicture("5.JPG");
    ASSERT_TRUE(startWith("5"));
    const auto lines = logLines();
    // Each milestone must come after the one before it. The background is set only after both
    // settings files are read, and before the reset date and staff file are read.
    const std::string milestones[] = {"End ReadINIfile",        "End ReadAdminCFGfile",
                                      "Start SetBackground",    "End SetBackground",
                                      "Start GetLastResetDate", "Start ReadStaffFile"};
    std::ptrdiff_t previous = -1;
    for (const auto& m : milestones) {
        const std::ptrdiff_t at = indexOf(lines, m);
        EXPECT_GT(at, previous) << m;
        previous = at;
    }
    // Once: the settings told at their reading do not apply it early.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Start SetBackground"), 1);
    // The window starts black and then shows the picture; with style 5 it gets no second colour
    // call.
    EXPECT_EQ(view.events, (std::vector<std::string>{"black", "show 5.JPG"}));
}

TEST_F(BackgroundTest, NotAppliedWhenTheStartIsGivenUp) {
    addPicture("3.JPG");
    // Without office options the start is given up before any background work, so the view gets no
    // call at all.
    EXPECT_FALSE(startWith("3", {.writeAdmin = false})); // no office options: No
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(indexOf(logLines(), "Start SetBackground"), -1);
}

TEST_F(BackgroundTest, NewSettingsApplyTheNewPicture) {
    addPicture("3.JPG");
    addPicture("8.JPG");
    ASSERT_TRUE(startWith("3"));
    ASSERT_EQ(view.shown, "3.JPG");
    ASSERT_TRUE(view.whiteFont);

    LocalSettings s = session.settings();
    s.BackgroundStyle = "8";
    ASSERT_TRUE(session.applySettings(s));
    EXPECT_EQ(view.shown, "8.JPG");
    // Going from 3 to 8 turns the captions black again, since 8 is neither 3 nor 6.
    EXPECT_FALSE(view.whiteFont);

    s.BackgroundStyle = "0";
    ASSERT_TRUE(session.applySettings(s));
    EXPECT_TRUE(view.shown.empty());
    // Style 0 ends with hide and shows no dialog, even though 0.JPG was never added.
    EXPECT_EQ(view.events.back(), "hide");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(BackgroundTest, APictureThatCannotBeDecodedIsWarnedAboutAndNotShown) {
    addPicture("6.JPG");
    view.failures["6.JPG"] = "Not a JPEG file: starts with 0x89 0x50";
    ASSERT_TRUE(startWith("6"));
    const std::string iniBefore = readText(iniFile());

    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{"warning", "The background picture " + programFolder +
                                                  "/6.JPG could not be shown.\rNot a JPEG file: "
                                                  "starts with 0x89 0x50"}}));
    EXPECT_TRUE(view.shown.empty());
    EXPECT_FALSE(view.whiteFont); // black captions on the silver window
    // The choice stays: a mended file shows at the next start.
    EXPECT_EQ(session.settings().BackgroundStyle, "6");
    EXPECT_EQ(readText(iniFile()), iniBefore);
    // The start goes on.
    EXPECT_NE(indexOf(logLines(), "End ReadStaffFile"), -1);
}

TEST_F(BackgroundTest, ASettingsFileThatCannotBeWrittenIsReported) {
    ASSERT_TRUE(startWith("0"));
    LocalSettings s = session.settings();
    s.BackgroundStyle = "3";
    // The settings file now points into a folder that does not exist, and 3.JPG was never added,
    // so style 3 has no picture file.
    s.iniPath = heldPath(tmp.file("gone/VELMIR.INI"));
    session.useSettings(s);

    // The warning comes first, then the failure to write the settings file back.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, "warning");
    EXPECT_EQ(dialogs.shown[1],
              (Shown{"generalError", "Unable to write to " + tmp.file("gone/VELMIR.INI")}));
    // The style shown in the settings is 0, as after any missing picture, even though that value
    // could not be written to the file.
    EXPECT_EQ(session.settings().BackgroundStyle, "0");
    EXPECT_TRUE(view.shown.empty());
}

} // namespace
} // namespace velmir::testing
