/*
 * Holds the pages of the setup dialog as plain data. Each load copies from SetupSource into fields
 * the dialog shows, the small operations edit those fields, and each apply writes them into a
 * SetupDraft over the settings in use. Colours convert between RGB values and palette codes and
 * look up picture files in the program folder. Columns keep widths as typed text, checked when a
 * box is left and again at Accept, and turned into numbers only in apply. Notes keep at most ten
 * notes and a selected line. Options keep the own name apart from the list, so that a list from
 * another folder's board does not lose it.
 */
#include "setup/setup_pages.h"

#include <utility>

#include "platform/paths.h"
#include "platform/user_dialogs.h"
#include "platform/whole_number.h"

namespace velmir {

namespace {

// Limits in characters: a preset note, and each text written into the settings.
constexpr std::size_t MaxNoteLength = 255;
constexpr std::size_t MaxTextLength = 255;

// The check of a width box: true when it holds a number from 1 to high.
bool checkWidth(std::string& box, int high, const char* fallback, bool emptyIsFallback,
                UserDialogs& dialogs) {
    const std::string range =
        "The number of characters must be between 1 and " + std::to_string(high) + ".";
    // An empty box passes at Accept, where apply then uses the fall-back; on leaving the box it is
    // refused and the fall-back is written into it.
    if (box.empty()) {
        if (emptyIsFallback)
            return true;
        dialogs.warning(range);
        box = fallback;
        return false;
    }
    auto value = wholeNumber(box);
    // Text that is no whole number is left in the box for the user to correct; only an empty or
    // out-of-range box is rewritten.
    if (!value) {
        dialogs.generalError(notAnIntegerMessage(box));
        return false;
    }
    // With high 30, "0" or "31" shows the range warning and the box becomes the fall-back, "20"
    // for column 1.
    if (*value < 1 || *value > high) {
        dialogs.warning(range);
        box = fallback;
        return false;
    }
    return true;
}

std::uint8_t widthOf(const std::string& box, const char* fallback) {
    // An empty box counts as its fall-back; text that is no whole number gives 0.
    return static_cast<std::uint8_t>(wholeNumber(box.empty() ? fallback : box).value_or(0));
}

} // namespace

const char* const BackgroundNames[14] = {
    "Plain Boring Grey", "Blue Marble", "Green Garnet",   "Red Rock",     "Blue Stone",
    "Yellow Satin",      "Pink Marble", "Wood Panelling", "Blue Leather", "Yellow Clay",
    "Light Leather",     "Blue Drops",  "Purple-blue",    "Sky"};

// Linear search over the 16 palette entries; the first match wins. A colour not in the palette
// gets code 0, so apply writes back palette colour 0 in its place.
int paletteCodeOf(Rgb color) {
    for (int code = 0; code < 16; ++code)
        if (PaletteRgb[code] == color)
            return code;
    return 0;
}

// ---- Colours ---------------------------------------------------------------

void ColoursPage::load(const SetupSource& source) {
    const LocalSettings& s = source.settings;
    // Kept for the picture lookups in chooseBackground.
    programFolder_ = source.programFolder;
    inText = paletteCodeOf(s.InTextColor);
    inFill = paletteCodeOf(s.InFillColor);
    outText = paletteCodeOf(s.OutTextColor);
    outFill = paletteCodeOf(s.OutFillColor);
    selection = paletteCodeOf(s.SelectionBoxColor);
    bitmapText.clear();
    // The preview starts with the main window's picture.
    // Read as the window reads it ("4a" is picture 4), so that an Accept
    // writes back the picture the window shows.
    const long style = wholeNumber(backgroundNumber(s.BackgroundStyle)).value_or(0);
    // A style that does not parse, or lies outside 0..13, means no picture.
    background = style >= 0 && style < 14 ? static_cast<int>(style) : 0;
    previewFile.clear();
    // The picture file name is matched without regard to case. If it is not found here, the
    // preview stays empty but background keeps its number; chooseBackground would fall back to 0
    // instead.
    if (background > 0)
        if (auto file = findFileNoCase(programFolder_, std::to_string(background) + ".JPG"))
            previewFile = *file;
}

void ColoursPage::chooseBackground(int index) {
    // Index 0 and any index out of range both mean no picture.
    if (index < 1 || index >= 14) {
        background = 0;
        previewFile.clear();
        return;
    }
    const std::string name = std::to_string(index) + ".JPG";
    auto file = findFileNoCase(programFolder_, name);
    // The picture is taken only if a case-insensitive match exists and its held path is still
    // there as a file.
    if (file && fileExists(heldPath(*file))) {
        background = index;
        previewFile = *file;
        bitmapText.clear();
    } else {
        background = 0;
        previewFile.clear();
        bitmapText = "File not found";
    }
}

void ColoursPage::apply(SetupDraft& draft) const {
    LocalSettings& s = draft.settings;
    // Written as a bare number, so any letter suffix that load read past is dropped.
    s.BackgroundStyle = std::to_string(background);
    s.InTextColor = colorFromCode(inText);
    s.InFillColor = colorFromCode(inFill);
    s.OutTextColor = colorFromCode(outText);
    s.OutFillColor = colorFromCode(outFill);
    s.SelectionBoxColor = colorFromCode(selection);
}

// ---- Columns ---------------------------------------------------------------

void ColumnsPage::load(const SetupSource& source) {
    // A width of 0 is no width at all: the program went on without its
    // settings file (a new account). The box shows what Accept stores for
    // an empty box, the design value, instead of a 0 that Accept refuses.
    const auto shown = [](std::uint8_t width, const char* fallback) {
        // A stored width other than 0 is shown as it is, even one out of range; leaving the box
        // then corrects it.
        return width == 0 ? std::string(fallback) : std::to_string(width);
    };
    col1 = shown(source.settings.Col1Width, Col1Fallback);
    col2 = shown(source.settings.Col2Width, Col2Fallback);
}

bool ColumnsPage::leaveCol1(UserDialogs& dialogs) {
    // Leaving the box treats empty as an error: an emptied Col1 box shows the range message and
    // becomes "20".
    return checkWidth(col1, 30, Col1Fallback, false, dialogs);
}

bool ColumnsPage::leaveCol2(UserDialogs& dialogs) {
    return checkWidth(col2, 20, Col2Fallback, false, dialogs);
}

bool ColumnsPage::check(UserDialogs& dialogs) {
    // The && stops at the first refusal, so one message at most is shown and Col2 is checked only
    // when Col1 passes.
    return checkWidth(col1, 30, Col1Fallback, true, dialogs) &&
           checkWidth(col2, 20, Col2Fallback, true, dialogs);
}

void ColumnsPage::apply(SetupDraft& draft) const {
    LocalSettings& s = draft.settings;
    s.Col1Width = widthOf(col1, Col1Fallback);
    s.Col2Width = widthOf(col2, Col2Fallback);
    // The third column takes the rest of 100: the fall-backs 20 and 10 leave 70.
    s.Col3Width = static_cast<std::uint8_t>(100 - s.Col1Width - s.Col2Width);
}

// ---- Notes -----------------------------------------------------------------

void NotesPage::load(const SetupSource& source) {
    notes = source.settings.presetNotes;
    // Stored notes beyond the tenth are dropped.
    if (notes.size() > MaxNotes)
        notes.resize(MaxNotes);
    selected = -1;
    tempOutNote = source.settings.DefaultOutNote;
    backByText = source.settings.BackByText;
}

void NotesPage::apply(SetupDraft& draft) const {
    LocalSettings& s = draft.settings;
    // Texts are held to 255 characters, as reading the settings file holds them.
    s.DefaultOutNote = tempOutNote.substr(0, MaxTextLength);
    s.BackByText = backByText.substr(0, MaxTextLength);
    // Only a note of two or more characters counts as a default; a one-character note is still
    // stored.
    s.HasDefaultOutNote = s.DefaultOutNote.size() >= 2;
    s.presetNotes = notes;
}

bool NotesPage::mayAdd(UserDialogs& dialogs) const {
    if (notes.size() < MaxNotes)
        return true;
    dialogs.warning("There are already 10 notes. You will need to delete an old note first.");
    return false;
}

void NotesPage::add(const std::string& answer) {
    // An empty answer is ignored, and the size limit is tested again so that add never goes past
    // ten even without mayAdd.
    if (answer.empty() || notes.size() >= MaxNotes)
        return;
    notes.push_back(answer.substr(0, MaxNoteLength));
}

void NotesPage::remove() {
    if (selected < 0 || selected >= static_cast<int>(notes.size()))
        return;
    notes.erase(notes.begin() + selected);
    // After a delete, the selection goes to the first line, not to the deleted line's neighbour.
    selected = notes.empty() ? -1 : 0;
}

void NotesPage::moveUp() {
    if (selected < 1 || selected >= static_cast<int>(notes.size()))
        return;
    std::swap(notes[static_cast<std::size_t>(selected)],
              notes[static_cast<std::size_t>(selected - 1)]);
    --selected;
}

void NotesPage::moveDown() {
    // The last line cannot move down.
    if (selected < 0 || selected + 1 >= static_cast<int>(notes.size()))
        return;
    std::swap(notes[static_cast<std::size_t>(selected)],
              notes[static_cast<std::size_t>(selected + 1)]);
    ++selected;
}

void NotesPage::setDefault() {
    // The note is copied, so later edits to the list leave the default note as it was.
    if (selected >= 0 && selected < static_cast<int>(notes.size()))
        tempOutNote = notes[static_cast<std::size_t>(selected)];
}

void NotesPage::clearDefault() {
    tempOutNote.clear();
}

// ---- Options ---------------------------------------------------------------

void OptionsPage::load(const SetupSource& source) {
    names = source.names;
    // An own record outside 1..names.size() is treated as none.
    ownIndex = source.ownIndex >= 1 && source.ownIndex <= static_cast<int>(names.size())
                   ? source.ownIndex
                   : 0;
    // The built-in value ("Not Set") names nobody.
    const std::string& kept = source.settings.DefaultStaffName;
    // Precedence: the listed name of the own record; otherwise the kept name, unless it is the
    // built-in default; otherwise empty.
    ownName_ = ownIndex != 0 ? names[static_cast<std::size_t>(ownIndex - 1)]
               : kept != defaultLocalSettings().DefaultStaffName ? kept
                                                                 : std::string();
    noteMakesOut = source.settings.NoteMakesOut;
    messagesEnabled = source.messagesEnabled;
    checkForMessages = source.settings.CheckForMessages;
}

void OptionsPage::choose(int index) {
    ownIndex = index >= 1 && index <= static_cast<int>(names.size()) ? index : 0;
    // Unlike showNames, choosing replaces the kept name; choosing 0 empties it.
    ownName_ = ownIndex != 0 ? names[static_cast<std::size_t>(ownIndex - 1)] : std::string();
}

void OptionsPage::showNames(std::vector<std::string> list) {
    names = std::move(list);
    // As the board finds the own row: the last slot of that name.
    ownIndex = 0;
    // The index is found from the name text, not from the old index. A blank or all-space name
    // selects nothing. With the name at items 3 and 7, ownIndex ends as 7.
    if (ownName_.find_first_not_of(' ') != std::string::npos)
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == ownName_)
                ownIndex = static_cast<int>(i + 1);
}

void OptionsPage::apply(SetupDraft& draft) const {
    draft.settings.NoteMakesOut = noteMakesOut;
    // The tick is kept even while the box is greyed.
    draft.settings.CheckForMessages = checkForMessages;
    draft.ownIndex = ownIndex;
    // The name is stored even when ownIndex is 0, so a name kept while another board's list is
    // shown survives Accept.
    draft.settings.DefaultStaffName = ownName_;
}

// ---- File Locations ----------------------------------------------------------

void LocationsPage::load(const SetupSource& source) {
    staffFolder = source.settings.StaffPath;
}

void LocationsPage::apply(SetupDraft& draft) const {
    // Cut to 255 characters, like the other texts.
    draft.settings.StaffPath = staffFolder.substr(0, MaxTextLength);
}

} // namespace velmir
