#include "platform/shared_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace velmir {

namespace {

// The byte that carries the lock: far past the end of the lock file, so that a
// server that turns byte-range locks into mandatory ones blocks no real I/O.
constexpr off_t LockOffset = 0x40000000;

std::atomic<int> simulatedLockErrno{0};

std::string folderOf(const std::string& native) {
    auto slash = native.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return native.substr(0, slash);
}

std::string baseNameOf(const std::string& native) {
    auto slash = native.rfind('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

bool writeAll(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes a folder's entries (the rename) to the disk. Some file systems
// refuse fsync on a folder; that is no reason to call the write failed.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A name in the file's folder that no other writer uses: the file's own name
// behind a dot (hidden, and never matched as a per-person file), the process
// id and random digits.
std::string temporaryName(const std::string& native) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{
        std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    char tail[64];
    std::snprintf(tail, sizeof tail, ".%ld.%u.%08llx", static_cast<long>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned long long>(random() & 0xffffffffu));
    return folderOf(native) + "/." + baseNameOf(native) + tail + ".tmp";
}

} // namespace

std::optional<std::string> readWholeFile(const std::string& heldPath) {
    auto native = nativePath(heldPath);
    if (!native)
        return std::nullopt;
    int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool atomicWriteFile(const std::string& heldPath, std::string_view content) {
    auto native = nativePath(heldPath);
    if (!native || native->empty() || native->back() == '/')
        return false;
    // A symbolic link is followed: the file it names is replaced and the link
    // stays.
    struct stat link {};
    if (::lstat(native->c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(native->c_str(), nullptr);
        if (!real)
            return false;
        native = std::string(real);
        std::free(real);
    }

    // The new file gets the old one's permission bits; a new file 0644 less
    // the umask.
    mode_t mode = 0644;
    bool keepMode = false;
    struct stat old {};
    if (::stat(native->c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            return false;
        mode = old.st_mode & 07777;
        keepMode = true;
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryName(*native);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    keepMode ? (mode & 0644) : 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = writeAll(fd, content);
    if (ok && keepMode) {
        // Best effort: a file with other bits is still whole. Most of the
        // time the umask left the bits as they were, and nothing is changed.
        struct stat made {};
        if (::fstat(fd, &made) != 0 || (made.st_mode & 07777) != mode)
            ::fchmod(fd, mode);
    }
    if (ok)
        ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(temp.c_str(), native->c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(folderOf(*native));
    return true;
}

bool removeFile(const std::string& heldPath) {
    auto native = nativePath(heldPath);
    if (!native || ::unlink(native->c_str()) != 0)
        return false;
    syncFolder(folderOf(*native));
    return true;
}

void simulateLockErrorForTesting(int error) {
    simulatedLockErrno = error;
}

FolderLock::FolderLock(const std::string& lockFileHeldPath) {
    auto native = nativePath(lockFileHeldPath);
    if (!native)
        return;
    fd_ = ::open(native->c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
        // The first copy to create the lock file gives it the write
        // permissions of the folder, so that whoever may replace the board
        // file may also lock it.
        fd_ = ::open(native->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            struct stat folder {};
            mode_t mode = 0644;
            if (::stat(folderOf(*native).c_str(), &folder) == 0)
                mode = (folder.st_mode & 0666) | 0600;
            ::fchmod(fd_, mode);
        } else if (errno == EEXIST) {
            fd_ = ::open(native->c_str(), O_RDWR | O_CLOEXEC); // made by another copy just now
        }
    }
    if (fd_ < 0)
        return;

    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = LockOffset;
    fl.l_len = 1;
    fl.l_pid = 0;
    int rc;
    int err;
    if (int simulated = simulatedLockErrno.load()) {
        rc = -1;
        err = simulated;
    } else {
        rc = ::fcntl(fd_, F_OFD_SETLK, &fl);
        err = errno;
        if (rc != 0 && err == EINVAL) {
            // No open-file-description locks here: the classic per-process lock.
            fl.l_pid = 0;
            rc = ::fcntl(fd_, F_SETLK, &fl);
            err = errno;
        }
    }
    if (rc == 0)
        result_ = LockResult::Acquired;
    else if (err == EAGAIN || err == EACCES)
        result_ = LockResult::Busy;
    else if (err == ENOLCK)
        result_ = LockResult::Unsupported;
    else
        result_ = LockResult::Failed;
}

FolderLock::~FolderLock() {
    // Closing the only descriptor releases the lock; the file stays.
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace velmir
