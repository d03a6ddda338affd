/*
 * Stamps a file with one stat call and compares each new stamp with the last one marked seen.
 */
#include "platform/file_change_watch.h"

#include <sys/stat.h>

#include <utility>

#include "platform/paths.h"

namespace velmir {

FileStamp stampOf(const std::string& heldPath) {
    FileStamp stamp;
    auto native = nativePath(heldPath);
    struct stat st {};
    // A failed stat gives the all-default stamp, so two failed looks in a row compare equal and
    // report no change.
    if (!native || ::stat(native->c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = static_cast<unsigned long long>(st.st_dev);
    stamp.inode = static_cast<unsigned long long>(st.st_ino);
    stamp.size = static_cast<long long>(st.st_size);
    stamp.modifiedNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return stamp;
}

FileChangeWatch::FileChangeWatch(Stat stat) : stat_(std::move(stat)) {}

bool FileChangeWatch::changed(const std::string& heldPath) {
    // found_ keeps this look, so markSeen records the stamp that changed() compared and not a
    // later one.
    found_ = stat_(heldPath);
    return !haveSeen_ || !(found_ == seen_);
}

void FileChangeWatch::markSeen() {
    seen_ = found_;
    haveSeen_ = true;
}

} // namespace velmir
