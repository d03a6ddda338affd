// The session takes new settings and office options in one piece: saved
// first, then used and told to its observers; a file that cannot be written
// changes nothing and tells no one.
#include "session/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mainwindow/main_window_fixture.h"

namespace velmir {
namespace {

using testing::readText;

struct CountingObserver : SessionObserver {
    int settings = 0;
    int options = 0;
    void settingsChanged() override { ++settings; }
    void officeOptionsChanged() override { ++options; }
};

class SessionTest : public testing::OfficeTest {
  protected:
    CountingObserver observer;
    void SetUp() override {
        OfficeTest::SetUp();
        ASSERT_TRUE(start());
        session.addObserver(observer);
        dialogs.shown.clear();
    }
    void TearDown() override { session.removeObserver(observer); }
};

TEST_F(SessionTest, NewSettingsAreSavedThenUsedAndTold) {
    const std::string iniPath = session.settings().iniPath;
    LocalSettings s = session.settings();
    s.Col3Width = 12;
    s.DefaultOutNote = "Gone fishing";
    s.iniPath = "ignored: the settings stay where they were read from";
    ASSERT_TRUE(session.applySettings(s));

    EXPECT_EQ(observer.settings, 1);
    EXPECT_EQ(observer.options, 0);
    EXPECT_EQ(session.settings().Col3Width, 12);
    EXPECT_TRUE(session.settings().HasDefaultOutNote);
    EXPECT_EQ(session.settings().iniPath, iniPath);
    const std::string ini = readText(iniFolder + "/VELMIR.INI");
    EXPECT_NE(ini.find("Col3Width=12\r\n"), std::string::npos);
    EXPECT_NE(ini.find("DefaultOutNote=Gone fishing\r\n"), std::string::npos);
    // The list's rows take the new width at once.
    EXPECT_EQ(window.rows[0].size(), 20u + 6 + 1 + 12);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SessionTest, AFileThatCannotBeWrittenChangesNothingAndTellsNoOne) {
    // A folder in the file's place: no write can replace it.
    std::filesystem::remove(iniFolder + "/VELMIR.INI");
    std::filesystem::create_directory(iniFolder + "/VELMIR.INI");

    LocalSettings s = session.settings();
    s.Col3Width = 12;
    EXPECT_FALSE(session.applySettings(s));

    EXPECT_EQ(observer.settings, 0);
    EXPECT_EQ(session.settings().Col3Width, 40);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text.rfind("Unable to write to ", 0), 0u) << dialogs.shown[0].text;
}

} // namespace
} // namespace velmir
