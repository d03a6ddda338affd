#pragma once
// What the administration logic asks of its dialogs. The Qt dialogs implement
// these; tests fake them.
#include <optional>
#include <string>

namespace velmir {

// The administration dialog as the logic sees it: its list of names.
class AdminView {
  public:
    virtual ~AdminView() = default;
    // Line n (1..MaxStaff) of NameList shows text (Windows-1252).
    virtual void setLine(int n, const std::string& text) = 0;
    // Selects line n of NameList.
    virtual void selectLine(int n) = 0;
    // Gives NameList the keyboard focus.
    virtual void focusList() = 0;
};

// What the staff entry dialog is given, and what it returns on OK.
struct StaffEntryRequest {
    std::string caption; // "New Staff Details" or "Edit Staff Details"
    std::string name;    // Windows-1252
    std::string phone;
};
struct StaffEntry {
    std::string name; // as typed, Windows-1252
    std::string phone;
};

class StaffDialogLauncher {
  public:
    virtual ~StaffDialogLauncher() = default;
    // Shows the entry dialog modally; what was typed on OK, std::nullopt
    // otherwise.
    virtual std::optional<StaffEntry> run(const StaffEntryRequest& request) = 0;
};

} // namespace velmir
