#pragma once
// The files each board position owns in the board folder: n.msg (messages),
// n.flg (the new-message flag) and n.SCH (the schedule). Moving or deleting a
// name in the staff list moves or deletes its files. Names are matched without
// regard to letter case; a renamed file takes its usual spelling.
#include <string>
#include <vector>

namespace velmir {

// The scratch name used while two files exchange names.
inline constexpr const char* SwapScratchName = "TEMP.MSG";

// SwapMsgFiles: the files of positions a and b exchange names, for the
// message file, its flag file and the schedule file in turn. Each exchange
// deletes TEMP.MSG, renames A to TEMP.MSG, B to A and TEMP.MSG to B; a step
// the file system refuses (a missing source, an existing target) is skipped,
// so when only one of the two exists it takes the other's name. A file that
// cannot take its new name goes back to its old one rather than be lost with
// the scratch file. folder is the held board folder.
void swapPersonFiles(const std::string& folder, int a, int b);

// Deletes the message, flag and schedule files of position n, each where it
// exists.
void deletePersonFiles(const std::string& folder, int n);

// A file operation of the staff list, recorded when a name is deleted or
// moved and carried out only when the new list has been written.
struct PersonFileOp {
    enum class Kind { Delete, Swap };
    Kind kind = Kind::Swap;
    int a = 0;
    int b = 0; // Swap only
    bool operator==(const PersonFileOp&) const = default;
};

// Carries out ops in order. The folder is listed once: the caller holds the
// board folder's lock, under which every writer of these files works.
void carryOut(const std::string& folder, const std::vector<PersonFileOp>& ops);

} // namespace velmir
