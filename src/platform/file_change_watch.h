#pragma once
// A cheap look at whether a file has changed: its size, modification time and
// inode (a replacing rename gives a new inode), by one stat call. It works on
// network folders, where change notices do not arrive.
#include <functional>
#include <string>

namespace velmir {

struct FileStamp {
    bool exists = false; // false when the file cannot be looked at
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0; // modification time, nanoseconds since the epoch
    long long changedNs = 0;  // status change time, likewise

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a held path names (a symbolic link is followed).
FileStamp stampOf(const std::string& heldPath);

class FileChangeWatch {
  public:
    using Stat = std::function<FileStamp(const std::string& heldPath)>;
    explicit FileChangeWatch(Stat stat = stampOf);

    // True when the file's stamp differs from the one last marked seen (and
    // always before any was).
    bool changed(const std::string& heldPath);
    // What the last changed() found has been shown.
    void markSeen();

  private:
    Stat stat_;
    FileStamp seen_;
    FileStamp found_;
    bool haveSeen_ = false;
};

} // namespace velmir
