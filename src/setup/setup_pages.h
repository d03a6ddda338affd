#pragma once
// The pages of the personal setup dialog as data: each page loads its
// controls from the settings the dialog opens with and applies them to the
// draft that Accept hands to the session in one piece. The checks and the
// small operations that run while the dialog is open belong to their page.
// Qt-free: the dialog only copies between these and its widgets.
#include <string>
#include <vector>

#include "settings/local_settings.h"

namespace velmir {

class UserDialogs;

// What the dialog opens with.
struct SetupSource {
    LocalSettings settings;
    bool messagesEnabled = false;   // the office option MessagesEnabled
    std::vector<std::string> names; // Name of records 1..MaxStaff, leading blank kept
    int ownIndex = 0;               // the user's own record, 0 for none
    std::string programFolder;      // native: where n.JPG lies
};

// What Accept hands on: the new settings and the own record.
struct SetupDraft {
    LocalSettings settings;
    int ownIndex = 0;
};

class SetupPage {
  public:
    virtual ~SetupPage() = default;
    virtual void load(const SetupSource& source) = 0;
    // Before Accept: false, with the message shown, refuses it.
    virtual bool check(UserDialogs&) { return true; }
    virtual void apply(SetupDraft& draft) const = 0;
};

// The palette code (0..15) of a colour; 0 for a colour outside the palette.
int paletteCodeOf(Rgb color);

// The names of the background pictures, index 0 being no picture.
extern const char* const BackgroundNames[14];

// "Colours": the five colour pickers (palette codes) and the background.
class ColoursPage : public SetupPage {
  public:
    int inText = 0, inFill = 0, outText = 0, outFill = 0, selection = 0;
    int background = 0;      // BackgroundCombobox
    std::string previewFile; // native picture file shown in SampleJPG; empty: hidden
    std::string bitmapText;  // BitmapText

    void load(const SetupSource& source) override;
    void apply(SetupDraft& draft) const override;
    // BackgroundComboboxChange: a picture that is not there puts the
    // selection back to no picture and says "File not found".
    void chooseBackground(int index);

  private:
    std::string programFolder_;
};

// "Columns": the widths of the name and phone columns, as typed.
class ColumnsPage : public SetupPage {
  public:
    std::string col1, col2;
    // The fall-backs of the checks: the design values, not the widths the
    // dialog opened with.
    static constexpr const char* Col1Fallback = "20";
    static constexpr const char* Col2Fallback = "10";

    void load(const SetupSource& source) override;
    // Col1BoxExit / Col2BoxExit: an empty box or a number out of range shows
    // the range message and puts the fall-back into the box; text that is no
    // number shows the general error report and stays. True when the box is
    // fine.
    bool leaveCol1(UserDialogs& dialogs);
    bool leaveCol2(UserDialogs& dialogs);
    // Accept runs the checks again (an empty box stands for its fall-back).
    bool check(UserDialogs& dialogs) override;
    void apply(SetupDraft& draft) const override;
};

// "Notes": the ten preset notes, the default OUT note and the back-by word.
class NotesPage : public SetupPage {
  public:
    static constexpr std::size_t MaxNotes = 10;
    std::vector<std::string> notes; // InfoListBox
    int selected = -1;              // its selected line, -1 for none
    std::string tempOutNote;        // TempOutNote
    std::string backByText;         // BackbyComboBox1

    void load(const SetupSource& source) override;
    void apply(SetupDraft& draft) const override;
    // Add: true when a note may be asked for; with ten notes already, the
    // warning is shown and false returned.
    bool mayAdd(UserDialogs& dialogs) const;
    // The answer of the input box: a non-empty one (at most 255 characters)
    // goes to the end of the list.
    void add(const std::string& answer);
    void remove();
    void moveUp();
    void moveDown();
    void setDefault();   // "Set"
    void clearDefault(); // "Clear"
};

// "Options": the own name and the two switches. The own name is the user's
// until the user chooses another or clears it: a list that does not show it
// (another folder's board, or none that can be read) leaves it as it was.
class OptionsPage : public SetupPage {
  public:
    std::vector<std::string> names; // NameListComboBox
    int ownIndex = 0;               // 1-based selected item, 0 for none
    bool noteMakesOut = false;      // CheckBox1
    bool checkForMessages = false;  // CheckBox2
    bool messagesEnabled = false;   // CheckBox2 enabled

    void load(const SetupSource& source) override;
    void apply(SetupDraft& draft) const override;
    // The own name, stored form (empty for none): the selected item's text,
    // or the name kept while the list does not show it.
    const std::string& ownName() const { return ownName_; }
    // The user chooses item index (1-based; 0 clears the name).
    void choose(int index);
    // Another list of names (another folder's board): the own name is
    // selected where the list shows it.
    void showNames(std::vector<std::string> list);

  private:
    std::string ownName_;
};

// "File Locations": the board folder, in the held form of the settings.
class LocationsPage : public SetupPage {
  public:
    std::string staffFolder; // StaffFileBox

    void load(const SetupSource& source) override;
    void apply(SetupDraft& draft) const override;
};

} // namespace velmir
