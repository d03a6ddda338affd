#include "admin/person_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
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

std::string lowered(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The names in the board folder, read once and kept up to date by the
// renames and deletions made through it, so that a long run of exchanges
// does not list the folder again for every file it looks for.
class FolderNames {
  public:
    explicit FolderNames(std::string dir) : dir_(std::move(dir)) {
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                add(e->d_name);
            ::closedir(d);
        }
    }

    // The existing name matching name without regard to case (the exact
    // spelling first).
    std::optional<std::string> find(const std::string& name) const {
        auto it = names_.find(lowered(name));
        if (it == names_.end() || it->second.empty())
            return std::nullopt;
        for (const std::string& spelling : it->second)
            if (spelling == name)
                return spelling;
        return it->second.front();
    }

    bool remove(const std::string& name) {
        std::optional<std::string> found = find(name);
        if (!found || ::unlink(path(*found).c_str()) != 0)
            return false;
        forget(*found);
        return true;
    }

    // Renames the file named from (any case) to the name to, unless a file of
    // that name (any case) is there already.
    bool rename(const std::string& from, const std::string& to) {
        std::optional<std::string> source = find(from);
        if (!source || find(to))
            return false;
        const std::string src = path(*source), target = path(to);
        bool done =
            ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
        // A file system that cannot refuse to replace: the check above stands.
        if (!done && (errno == EINVAL || errno == ENOSYS))
            done = ::rename(src.c_str(), target.c_str()) == 0;
        if (done) {
            forget(*source);
            add(to);
        }
        return done;
    }

  private:
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void add(const std::string& name) { names_[lowered(name)].push_back(name); }
    void forget(const std::string& name) {
        std::vector<std::string>& spellings = names_[lowered(name)];
        spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
    }

    std::string dir_;
    // Lowered name -> the names of that spelling without regard to case.
    std::map<std::string, std::vector<std::string>> names_;
};

void swapFiles(FolderNames& folder, Kind kind, int a, int b) {
    const std::string A = fileName(kind, a);
    const std::string B = fileName(kind, b);
    folder.remove(SwapScratchName);
    const bool aMoved = folder.rename(A, SwapScratchName);
    folder.rename(B, A);
    if (aMoved && !folder.rename(SwapScratchName, B))
        folder.rename(SwapScratchName, A); // back where it was, not lost
    folder.remove(SwapScratchName);
}

std::optional<std::string> nativeFolder(const std::string& folder) {
    std::optional<std::string> dir = nativePath(folder);
    if (dir && dir->empty())
        dir = "/";
    return dir;
}

} // namespace

void swapPersonFiles(const std::string& folder, int a, int b) {
    carryOut(folder, {{PersonFileOp::Kind::Swap, a, b}});
}

void deletePersonFiles(const std::string& folder, int n) {
    carryOut(folder, {{PersonFileOp::Kind::Delete, n, 0}});
}

void carryOut(const std::string& folder, const std::vector<PersonFileOp>& ops) {
    std::optional<std::string> dir = nativeFolder(folder);
    if (!dir || ops.empty())
        return;
    FolderNames names(*dir);
    for (const PersonFileOp& op : ops) {
        for (Kind kind : {Kind::Messages, Kind::Flag, Kind::Schedule}) {
            if (op.kind == PersonFileOp::Kind::Delete)
                names.remove(fileName(kind, op.a));
            else if (op.a != op.b)
                swapFiles(names, kind, op.a, op.b);
        }
    }
}

} // namespace velmir
