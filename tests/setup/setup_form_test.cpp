#include "setup/setup_form.h"

#include <gtest/gtest.h>

#include "support/recording_dialogs.h"

namespace velmir::testing {
namespace {

// The board folder typed on File Locations: text written with "/" is a Linux
// path, where a "\" would be taken for a folder separator, so that the program
// read and wrote another folder than the one named. Accept refuses it with the
// command-line tool's words and shows the page; the held form ("\" between
// folders) and drive letters are taken as before.
TEST(SetupFormAccept, RefusesAFolderWhoseNameHoldsABackslash) {
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {
        {"/srv/x/back\\slash", false},
        {"/srv/x\\", false},
        {"/srv/board", true},
        {"\\srv\\x\\back\\slash", true}, // held form: /srv/x/back/slash
        {"F:\\BOARD", true},
        {"F:/BOARD", true},
        {"", true},
    };
    for (const auto& c : cases) {
        RecordingDialogs dialogs;
        SetupForm form(dialogs);
        SetupSource source;
        source.settings = defaultLocalSettings();
        form.load(source);
        form.locations.staffFolder = c.typed;
        EXPECT_EQ(form.acceptAll(), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_TRUE(dialogs.shown.empty()) << c.typed;
            continue;
        }
        EXPECT_EQ(form.refusedPage(), 4) << c.typed;
        EXPECT_EQ(dialogs.shown,
                  (std::vector<Shown>{{"warning", "The folder " + std::string(c.typed) +
                                                      " has \"\\\" in its path, which a board "
                                                      "folder cannot have."}}));
    }
}

// A new account: the program went on without a settings file, so every
// width is 0. The setup opens with the design widths, and the first Accept
// goes through instead of stopping at "between 1 and 30".
TEST(SetupFormAccept, NewAccountsWidthsOpenAsTheDesignValues) {
    RecordingDialogs dialogs;
    SetupForm form(dialogs);
    SetupSource source; // settings as the built-in values leave them
    source.settings.StaffPath = "";
    form.load(source);
    EXPECT_EQ(form.columns.col1, "20");
    EXPECT_EQ(form.columns.col2, "10");
    form.locations.staffFolder = "/srv/board";
    EXPECT_TRUE(form.acceptAll());
    EXPECT_TRUE(dialogs.shown.empty());
    const SetupDraft d = form.draft(source.settings);
    EXPECT_EQ(int(d.settings.Col1Width), 20);
    EXPECT_EQ(int(d.settings.Col2Width), 10);
    EXPECT_EQ(int(d.settings.Col3Width), 70);
    EXPECT_EQ(d.settings.StaffPath, "/srv/board");

    // Widths that were set open as they are.
    source.settings.Col1Width = 25;
    source.settings.Col2Width = 8;
    form.load(source);
    EXPECT_EQ(form.columns.col1, "25");
    EXPECT_EQ(form.columns.col2, "8");
}

} // namespace
} // namespace velmir::testing
