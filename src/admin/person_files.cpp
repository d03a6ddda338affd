#include "admin/person_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "platform/paths.h"

namespace velmir {

namespace {

// The usual spellings of a position's three files.
enum class Kind { Messages, Flag, Schedule };

std::string fileName(Kind kind, int n) {
    const std::string number = std::to_string(n);
    switch (kind) {
    case Kind::Messages:
        return number + ".msg";
    case Kind::Flag:
        return number + ".flg";
    case Kind::Schedule:
        return number + ".SCH";
    }
    return number;
}

bool removeNoCase(const std::string& dir, const std::string& name) {
    std::optional<std::string> found = findFileNoCase(dir, name);
    return found && ::unlink(found->c_str()) == 0;
}

// Renames the file named from (any case) to the name to, unless a file of
// that name (any case) is there already.
bool renameNoCase(const std::string& dir, const std::string& from, const std::string& to) {
    std::optional<std::string> source = findFileNoCase(dir, from);
    if (!source || findFileNoCase(dir, to))
        return false;
    const std::string target = dir + "/" + to;
    if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that cannot refuse to replace: the check above stands.
    if (errno == EINVAL || errno == ENOSYS)
        return ::rename(source->c_str(), target.c_str()) == 0;
    return false;
}

void swapFiles(const std::string& dir, Kind kind, int a, int b) {
    const std::string A = fileName(kind, a);
    const std::string B = fileName(kind, b);
    removeNoCase(dir, SwapScratchName);
    const bool aMoved = renameNoCase(dir, A, SwapScratchName);
    renameNoCase(dir, B, A);
    if (aMoved && !renameNoCase(dir, SwapScratchName, B))
        renameNoCase(dir, SwapScratchName, A); // back where it was, not lost
    removeNoCase(dir, SwapScratchName);
}

std::optional<std::string> nativeFolder(const std::string& folder) {
    std::optional<std::string> dir = nativePath(folder);
    if (dir && dir->empty())
        dir = "/";
    return dir;
}

} // namespace

void swapPersonFiles(const std::string& folder, int a, int b) {
    std::optional<std::string> dir = nativeFolder(folder);
    if (!dir || a == b)
        return;
    for (Kind kind : {Kind::Messages, Kind::Flag, Kind::Schedule})
        swapFiles(*dir, kind, a, b);
}

void deletePersonFiles(const std::string& folder, int n) {
    std::optional<std::string> dir = nativeFolder(folder);
    if (!dir)
        return;
    for (Kind kind : {Kind::Messages, Kind::Flag, Kind::Schedule})
        removeNoCase(*dir, fileName(kind, n));
}

void carryOut(const std::string& folder, const std::vector<PersonFileOp>& ops) {
    for (const PersonFileOp& op : ops) {
        if (op.kind == PersonFileOp::Kind::Delete)
            deletePersonFiles(folder, op.a);
        else
            swapPersonFiles(folder, op.a, op.b);
    }
}

} // namespace velmir
