/*
 * AdminSession edits a working copy of the staff list and keeps, for each slot, the board slot its
 * person came from. Each button changes the working copy, then redraws the affected NameList lines
 * through AdminView. Deleting and moving carry each person's origin along with their record, and
 * deleting a person who came from the board adds them to removed_. A backup made here stores the
 * origins and removals as they stood, so restoring that same backup brings them back. accept turns
 * all of this into one NewList for the store and retries if another version got in first.
 */
#include "admin/admin_session.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "board/board_codec.h"
#include "board/board_store.h"
#include "board/record_edits.h"
#include "platform/debug_log.h"
#include "platform/user_dialogs.h"
#include "platform/whole_number.h"
#include "session/session.h"

namespace velmir {

const char* const AdminOpeningWarning =
    "Your changes will overwrite changes made by users at the same time.\r\r"
    "Do you want to continue?";
const char* const AdminListFullWarning =
    "The maximum number of staff have already been registered.";
const char* const AdminOverwriteQuestion =
    "Another administrator has changed the list of names since this copy last read it.\r\r"
    "Do you want to overwrite their list with yours?";

namespace {

// Turns a 1-based slot number into an array index: slot 1 is index 0 and slot MaxStaff is index
// MaxStaff-1. Nothing is checked here, so callers must keep n within 1..MaxStaff.
std::size_t at(int n) {
    return static_cast<std::size_t>(n - 1);
}

} // namespace

AdminSession::AdminSession(Session& session, AdminView& view, StaffDialogLauncher& staffDialog)
    : session_(session), view_(view), staffDialog_(staffDialog) {
    const AdminSettings& options = session.officeOptions();
    // Any other DailyReset text, including "AllToReset", keeps the default choice of 3.
    if (options.DailyReset == "NoReset")
        resetChoice = 1;
    else if (options.DailyReset == "AdminToReset")
        resetChoice = 2;
    messagesEnabled = options.MessagesEnabled;
    confirmChanges = options.ConfirmChanges;

    BoardStore& store = session.store();
    work_ = AdminWorkingCopy::fromBoard(store.board());
    store.adminDialogOpened(work_.FileTag); // for an empty board made later
    // Each slot up to NumReg is its own origin; with NumReg 3 this gives {1,2,3,0,...}. Every
    // slot's name is recorded, including the free ones.
    for (int n = 1; n <= MaxStaff; ++n) {
        origin_[at(n)] = n <= store.board().NumReg ? n : 0;
        namesAtOpen_[at(n)] = store.board().slot(n).Name;
    }
}

PersonOrigin AdminSession::originOf(int n) const {
    // The name is looked up by where the person started, not where they are now. If slot 3 was
    // moved up to 2, originOf(2) gives {3, the name slot 3 had at open}.
    if (n < 1 || n > MaxStaff || origin_[at(n)] == 0)
        return {};
    const int from = origin_[at(n)];
    return {from, namesAtOpen_[at(from)]};
}

bool AdminSession::confirmOpening(UserDialogs& dialogs) {
    return dialogs.warningYesNo(AdminOpeningWarning);
}

std::vector<std::string> AdminSession::lines() const {
    std::vector<std::string> out;
    out.reserve(MaxStaff);
    for (const StaffRecord& r : work_.slots)
        out.push_back(r.Name);
    return out;
}

void AdminSession::trace(const std::string& line) const {
    session_.log().trace(line);
}

void AdminSession::add() {
    trace("StartAdminAddClick");
    trace("  NumReg starts as " + work_.NumRegText);
    // NumRegText may be any text after a restore, so it is parsed before it is used.
    const std::optional<long> numReg = wholeNumber(work_.NumRegText);
    if (!numReg) {
        session_.dialogs().generalError("'" + work_.NumRegText + "' is not a valid integer value");
        return;
    }
    const int k = *numReg;
    // When full, no dialog is shown and nothing changes.
    if (k >= MaxStaff) {
        session_.dialogs().warning(AdminListFullWarning);
        return;
    }
    // A number below 0 (a hand-made backup) adds at the first slot.
    const int n = k < 0 ? 1 : k + 1;
    // Cancel leaves the working copy and NumRegText as they were.
    std::optional<StaffEntry> typed = staffDialog_.run({"New Staff Details", "", ""});
    if (!typed)
        return;
    trace("  Processing new data");
    // With k=4 the new person goes in slot 5 and NumRegText becomes "5". A negative k gives "1".
    work_.NumRegText = std::to_string(n);
    trace("  NumReg now is " + work_.NumRegText);
    trace("  Name =" + typed->name);
    trace("  Phone =" + typed->phone);
    StaffRecord& r = work_.slot(n);
    // The record is cleared first, so nothing is left over from whatever last held this slot.
    r = StaffRecord{};
    r.Name = storedForm(typed->name, NameLimit);
    r.Phone = storedForm(typed->phone, PhoneLimit);
    r.InOut = "IN";
    origin_[at(n)] = 0; // a new person: the file's record of this slot is not theirs
    view_.setLine(n, r.Name);
    view_.selectLine(n);
    view_.focusList();
    trace("End AdminAddClick");
}

// The number of names for the buttons that act on one: not a number counts
// as none.
std::optional<int> AdminSession::numRegForEdit() {
    return numRegValue(work_.NumRegText);
}

void AdminSession::edit(int line) {
    // If NumRegText is not a number there are no names, so nothing can be edited.
    if (line < 1 || line > numRegForEdit().value_or(0))
        return;
    StaffRecord& r = work_.slot(line);
    std::optional<StaffEntry> typed = staffDialog_.run({"Edit Staff Details", r.Name, r.Phone});
    if (!typed)
        return;
    r.Name = storedForm(typed->name, NameLimit);
    r.Phone = storedForm(typed->phone, PhoneLimit);
    view_.setLine(line, r.Name);
    view_.focusList();
}

void AdminSession::remove(int k) {
    if (k < 1 || k > numRegForEdit().value_or(0))
        return;
    trace("Start AdminDeleteClick");
    if (session_.dialogs().confirm("Are you sure you want to delete this name?")) {
        const std::optional<long> numReg = wholeNumber(work_.NumRegText);
        // The count goes down by one but never below zero: "0" or a non-number becomes "0".
        work_.NumRegText = std::to_string(numReg && *numReg > 0 ? *numReg - 1 : 0);
        trace("  NumReg decreased to " + work_.NumRegText);
        // The deleted person's files go with them; those of everyone below
        // follow them up one.
        if (origin_[at(k)] != 0)
            removed_.push_back(originOf(k));
        // Every slot below k moves up by one, with its origin, and its line is redrawn. The last
        // slot is then cleared, so the list stays packed.
        for (int j = k; j < MaxStaff; ++j) {
            work_.slot(j) = work_.slot(j + 1);
            origin_[at(j)] = origin_[at(j + 1)];
            view_.setLine(j, work_.slot(j).Name);
        }
        work_.slot(MaxStaff) = StaffRecord{};
        origin_[at(MaxStaff)] = 0;
        view_.setLine(MaxStaff, work_.slot(MaxStaff).Name);
        // Line k now holds the person who was below the deleted one.
        view_.selectLine(k);
        view_.focusList();
    }
    trace("End AdminDeleteClick");
}

void AdminSession::swapRecords(int a, int b) {
    // Swapping the origins along with the records keeps each person tied to the board slot they
    // came from. The selection follows the moved person to b.
    std::swap(work_.slot(a), work_.slot(b));
    std::swap(origin_[at(a)], origin_[at(b)]);
    view_.setLine(a, work_.slot(a).Name);
    view_.setLine(b, work_.slot(b).Name);
    view_.selectLine(b);
    view_.focusList();
}

void AdminSession::moveUp(int line) {
    if (line >= 2 && line <= numRegForEdit().value_or(0))
        swapRecords(line, line - 1);
}

void AdminSession::moveDown(int line) {
    if (line >= 1 && line < numRegForEdit().value_or(0))
        swapRecords(line, line + 1);
}

void AdminSession::backUp() {
    std::optional<std::string> written = backUpWorkingCopy(work_, session_.store().folder().held(),
                                                           session_.dialogs(), session_.log());
    // A declined or failed backup keeps any earlier snapshot.
    if (written)
        backupMade_ = BackupMade{std::move(*written), origin_, removed_};
}

void AdminSession::restore() {
    RestoreOutcome outcome = restoreWorkingCopy(work_, session_.store().folder().held(),
                                                session_.dialogs(), session_.log());
    if (!outcome.restored)
        return; // the working list is as it was
    if (backupMade_ && backupMade_->content == outcome.content) {
        // The backup this dialog wrote: its list is the working list as it
        // stood then, so the people came from where they came from then, and
        // those taken off before it stay off; what was done after it is
        // undone with it.
        origin_ = backupMade_->origin;
        removed_ = backupMade_->removed;
    } else {
        // Another backup's list stands in the positions of the board file,
        // where the per-person files still are: nothing moves.
        origin_.fill(0);
        removed_.clear();
    }
    // A restore can replace every slot, so every line is redrawn.
    for (int n = 1; n <= MaxStaff; ++n)
        view_.setLine(n, work_.slot(n).Name);
}

AdminSettings AdminSession::chosenOptions() const {
    AdminSettings options;
    // This reverses the mapping in the constructor.
    options.DailyReset = resetChoice == 1   ? "NoReset"
                         : resetChoice == 2 ? "AdminToReset"
                                            : "AllToReset";
    options.MessagesEnabled = messagesEnabled;
    options.ConfirmChanges = confirmChanges;
    return options;
}

bool AdminSession::accept() {
    BoardStore& store = session_.store();
    const AdminSettings options = chosenOptions();
    NewList list;
    // The store's current board is copied first, so every field not set below keeps the board's
    // value.
    list.board = store.board();
    list.board.NumReg = numRegValue(work_.NumRegText);
    for (int n = 1; n <= MaxStaff; ++n) {
        StaffRecord& r = list.board.slot(n);
        r = work_.slot(n);
        // Changed is cleared on every slot of the new list.
        r.Changed = false;
        list.origins[at(n)] = originOf(n);
    }
    list.removed = removed_;
    list.officeOptions = adminSettingsEntries(options);

    // When a foreign version is reported, Yes sends the list again with that version marked for
    // overwriting, and No gives up. All other results go through once.
    for (;;) {
        const NewListOutcome outcome = store.writeNewList(list);
        if (outcome.foreignVersion) {
            // Nothing was written: the user decides, and the list goes again.
            if (!session_.dialogs().warningYesNo(AdminOverwriteQuestion))
                return false;
            list.overwriteVersion = outcome.foreignVersion;
            continue;
        }
        if (outcome.officeOptionsFailure) {
            session_.dialogs().generalError("Unable to write to " + *outcome.officeOptionsFailure);
            return false;
        }
        // This path returns without a message from here.
        if (!outcome.written)
            return false;
        break;
    }
    // The options change only after the list was written.
    session_.useOfficeOptions(options);
    // The files now match the list written: nothing is left to move.
    removed_.clear();
    // The snapshot's origins describe the old board. With it gone, restoring that file later
    // counts as another backup and clears the origins.
    backupMade_.reset();
    return true;
}

} // namespace velmir
