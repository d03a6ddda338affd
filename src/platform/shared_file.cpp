#include "platform/shared_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The folder of a file named relative to one: the open folder itself, or the
// folder of the path.
void syncFolderOf(const FileAt& file) {
    if (file.dir != AT_FDCWD)
        ::fsync(file.dir);
    else
        syncFolder(folderOf(file.name));
}

// This host's name as it goes into temporary file names: letters, digits
// and "-" only, so that the name splits back at its dots.
const std::string& hostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
            return std::string("host");
        std::string out;
        for (const char* p = name; *p && out.size() < 32; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            out += std::isalnum(c) || c == '-' ? static_cast<char>(c) : '-';
        }
        return out;
    }();
    return tag;
}

// A name in the file's folder that no other writer uses: the file's own name
// behind a dot (hidden, and never matched as a per-person file), the host,
// the process id and a counter and random digits; see
// removeStaleTemporaryFiles.
std::string temporaryName(const std::string& native) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{
        std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    const auto slash = native.rfind('/');
    std::string name;
    name.reserve(native.size() + 64);
    if (slash == std::string::npos)
        name += "./.";
    else
        name.append(native, 0, slash + 1).push_back('.');
    name.append(native, slash == std::string::npos ? 0 : slash + 1);
    name += '.';
    name += hostTag();
    name += '.';
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(counter.fetch_add(1));
    name += '.';
    // Eight hex digits, leading zeros included.
    const auto digits = static_cast<std::uint32_t>(random());
    for (int shift = 28; shift >= 0; shift -= 4)
        name += "0123456789abcdef"[(digits >> shift) & 0xfu];
    name += ".tmp";
    return name;
}

bool allOf(std::string_view text, int (*pred)(int)) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!pred(static_cast<unsigned char>(c)))
            return false;
    return true;
}

int isHostChar(int c) {
    return std::isalnum(c) || c == '-';
}

// The host and process id of a temporary file's name, or false when the name
// is not one of ours.
bool parseTemporaryName(std::string_view name, std::string_view& host, long& pid) {
    constexpr std::string_view Tail = ".tmp";
    if (name.size() < 2 || name.front() != '.' || name.size() <= Tail.size() ||
        name.substr(name.size() - Tail.size()) != Tail)
        return false;
    name.remove_suffix(Tail.size());
    std::string_view parts[4]; // random, counter, pid, host (from the end)
    for (auto& part : parts) {
        auto dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0)
            return false;
        part = name.substr(dot + 1);
        name = name.substr(0, dot);
    }
    if (parts[0].size() != 8 || !allOf(parts[0], ::isxdigit) || !allOf(parts[1], ::isdigit) ||
        !allOf(parts[2], ::isdigit) || parts[2].size() > 9 || !allOf(parts[3], isHostChar))
        return false;
    host = parts[3];
    pid = std::atol(std::string(parts[2]).c_str());
    return name.size() > 1; // "." + the file's name
}

// Opens a file for reading without blocking, and only when it is a regular
// file; -1 with error set otherwise.
int openRegularForReading(const FileAt& file, int& error, FileAttributes* seen = nullptr) {
    const int flags =
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (file.followLink ? 0 : O_NOFOLLOW);
    int fd = ::openat(file.dir, file.name.c_str(), flags);
    if (fd < 0) {
        error = errno == ELOOP && !file.followLink ? LinkError : errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : NotRegularFileError;
        ::close(fd);
        return -1;
    }
    if (seen)
        *seen = FileAttributes{true, st.st_mode, st.st_uid, st.st_gid, st.st_size, stampOf(st)};
    return fd;
}

// The file a held path names, or std::nullopt (ENOENT) when it has no native
// form.
std::optional<FileAt> fileOfHeldPath(const std::string& heldPath) {
    auto native = nativePath(heldPath);
    if (!native)
        return std::nullopt;
    return FileAt{AT_FDCWD, std::move(*native), true};
}

// read() that goes on after a signal; -1 with error set on failure.
ssize_t readSome(int fd, char* buffer, std::size_t size, int& error) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

void report(int* out, int error) {
    if (out)
        *out = error;
}

constexpr std::size_t ChunkSize = 65536;

} // namespace

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.device = static_cast<unsigned long long>(st.st_dev);
    stamp.inode = static_cast<unsigned long long>(st.st_ino);
    stamp.size = static_cast<long long>(st.st_size);
    stamp.modifiedNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return stamp;
}

std::string systemErrorText(int error) {
    if (error == NotRegularFileError)
        return "Not a regular file";
    if (error == LinkError)
        return "A symbolic link, which is not followed here";
    if (error == HardLinkError)
        return "A file with more than one hard link, which is not used here";
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::optional<std::string> readWholeFile(const std::string& heldPath, std::size_t maxBytes,
                                         int* error) {
    auto head = readFileHead(heldPath, maxBytes, error);
    if (!head)
        return std::nullopt;
    if (!head->whole) {
        report(error, EFBIG);
        return std::nullopt;
    }
    return std::move(head->text);
}

std::optional<FileHead> readFileHead(const std::string& heldPath, std::size_t maxBytes,
                                     int* error) {
    std::optional<FileAt> file = fileOfHeldPath(heldPath);
    if (!file) {
        report(error, ENOENT);
        return std::nullopt;
    }
    return readFileHead(*file, maxBytes, error);
}

std::optional<FileHead> readFileHead(const FileAt& file, std::size_t maxBytes, int* error) {
    return ReadableFile(file).readHead(maxBytes, error);
}

std::optional<FileHead> readFileLines(const std::string& heldPath, std::size_t maxLines,
                                      std::size_t maxLineLength, std::size_t maxScan, int* error) {
    std::optional<FileAt> file = fileOfHeldPath(heldPath);
    if (!file) {
        report(error, ENOENT);
        return std::nullopt;
    }
    return readFileLines(*file, maxLines, maxLineLength, maxScan, error);
}

std::optional<FileHead> readFileLines(const FileAt& file, std::size_t maxLines,
                                      std::size_t maxLineLength, std::size_t maxScan, int* error) {
    return ReadableFile(file).readLines(maxLines, maxLineLength, maxScan, error);
}

// ---- a file open for reading -------------------------------------------------

ReadableFile::ReadableFile(const FileAt& file) {
    fd_ = openRegularForReading(file, error_, &attributes_);
}

ReadableFile::~ReadableFile() {
    close();
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(other.fd_), error_(other.error_), attributes_(other.attributes_) {
    other.fd_ = -1;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        error_ = other.error_;
        attributes_ = other.attributes_;
        other.fd_ = -1;
    }
    return *this;
}

void ReadableFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

namespace {

// The file's size as its fstat found it: a read that brings the bytes read
// to it has met the end of the file.
std::size_t knownSize(const FileAttributes& attributes) {
    return static_cast<std::size_t>(std::max<off_t>(attributes.size, 0));
}

} // namespace

std::optional<FileHead> ReadableFile::readHead(std::size_t maxBytes, int* error) {
    if (fd_ < 0) {
        report(error, error_ ? error_ : EBADF);
        return std::nullopt;
    }
    int err = 0;
    FileHead head;
    head.attributes = attributes_;
    try {
        // Not cleared first: read() fills what is used.
        auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
        for (;;) {
            // One byte more than the limit tells whether there is more.
            const std::size_t room = std::min(maxBytes + 1 - head.text.size(), ChunkSize);
            ssize_t n = readSome(fd_, buffer.get(), room, err);
            if (n < 0) {
                close();
                report(error, err);
                return std::nullopt;
            }
            if (n == 0) {
                head.whole = true;
                break;
            }
            head.text.append(buffer.get(), static_cast<std::size_t>(n));
            if (head.text.size() > maxBytes) {
                head.text.resize(maxBytes);
                break;
            }
            if (static_cast<std::size_t>(n) < room && head.text.size() == knownSize(attributes_)) {
                head.whole = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        close();
        report(error, ENOMEM);
        return std::nullopt;
    }
    close();
    return head;
}

std::optional<FileHead> ReadableFile::readLines(std::size_t maxLines, std::size_t maxLineLength,
                                                std::size_t maxScan, int* error) {
    if (fd_ < 0) {
        report(error, error_ ? error_ : EBADF);
        return std::nullopt;
    }
    int err = 0;
    FileHead head;
    head.attributes = attributes_;
    try {
        // Room for what the file holds, up to what may be taken of it.
        std::size_t room = std::min(ChunkSize, maxScan);
        room = std::min(room, knownSize(attributes_) + 1);
        if (maxLines < ChunkSize && maxLineLength < ChunkSize)
            room = std::min(room, maxLines * (maxLineLength + 3));
        head.text.reserve(room);
        // On the stack: a board file takes one or two of these.
        char buffer[16384];
        std::size_t lines = 0;      // complete lines taken
        std::size_t lineLength = 0; // characters of the current line seen
        std::size_t scanned = 0;
        bool cut = false;  // a line was shortened
        bool more = false; // the file goes on past what was taken
        bool end = false;  // the end of the file was met
        while (!more && !end) {
            ssize_t n = readSome(fd_, buffer, sizeof buffer, err);
            if (n < 0) {
                close();
                report(error, err);
                return std::nullopt;
            }
            if (n == 0)
                break;
            const char* p = buffer;
            const char* stopAt = p + n;
            const char* run = p; // bytes taken as they are, not yet appended
            while (p < stopAt) {
                if (lines == maxLines) {
                    more = true;
                    break;
                }
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', stopAt - p));
                const char* stop = nl ? nl : stopAt;
                const std::size_t size = static_cast<std::size_t>(stop - p);
                const std::size_t keep = maxLineLength + 1;
                if (lineLength + size > keep) {
                    // A line too long: what is kept of it ends the run, and
                    // its end (if in this chunk) begins the next.
                    cut = true;
                    const std::size_t take = lineLength < keep ? keep - lineLength : 0;
                    head.text.append(run, static_cast<std::size_t>(p - run) + take);
                    run = stop;
                }
                lineLength += size;
                p = stop;
                if (nl) {
                    ++lines;
                    lineLength = 0;
                    ++p;
                }
            }
            head.text.append(run, static_cast<std::size_t>(p - run));
            scanned += static_cast<std::size_t>(n);
            end = static_cast<std::size_t>(n) < sizeof buffer && scanned == knownSize(attributes_);
            if (scanned >= maxScan && !more && !end) {
                // Whatever follows is past the scan limit: only a damaged
                // file has lines that long.
                char probe;
                more = readSome(fd_, &probe, 1, err) > 0;
                break;
            }
        }
        head.whole = !cut && !more;
    } catch (const std::bad_alloc&) {
        close();
        report(error, ENOMEM);
        return std::nullopt;
    }
    close();
    return head;
}

bool listFolderNames(int folder, bool rewind, std::vector<std::string>& names, int& error) {
    if (rewind && ::lseek(folder, 0, SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    // Large enough for a board folder's names in one call; the call that
    // returns nothing ends the listing.
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t n = ::getdents64(folder, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0)
            return true;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                names.emplace_back(name);
        }
    }
}

namespace {

// Rewrites an existing file in place: for a folder in which the user may
// write the file but not create new ones.
bool rewriteInPlace(const FileAt& file, std::string_view content, int& error) {
    const int flags =
        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (file.followLink ? 0 : O_NOFOLLOW);
    int fd = ::openat(file.dir, file.name.c_str(), flags);
    if (fd < 0) {
        error = errno == ELOOP && !file.followLink ? LinkError : errno;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        error = NotRegularFileError;
    // A file not followed through links is not written through another
    // name of it either.
    if (ok && !file.followLink && st.st_nlink > 1) {
        ok = false;
        error = HardLinkError;
    }
    // Shorten only after the new bytes are written: a reader sees at worst a
    // mix of old and new lines, never a missing end of file.
    if (ok && !(ok = writeAll(fd, content)))
        error = errno;
    if (ok && (ok = ::ftruncate(fd, static_cast<off_t>(content.size())) == 0) == false)
        error = errno;
    if (ok && (ok = ::fsync(fd) == 0) == false)
        error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok;
}

// The umask of the process, read once (reading it means setting it).
mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

} // namespace

WriteOutcome writeSharedFile(const std::string& heldPath, std::string_view content,
                             const FileAttributes* seen) {
    std::optional<FileAt> file = fileOfHeldPath(heldPath);
    if (!file) {
        WriteOutcome outcome;
        outcome.error = ENOENT;
        return outcome;
    }
    return writeSharedFile(*file, content, seen);
}

WriteOutcome writeSharedFile(const FileAt& target, std::string_view content,
                             const FileAttributes* seen, WriteRules rules) {
    WriteOutcome outcome;
    FileAt file = target;
    if (file.name.empty() || file.name.back() == '/') {
        outcome.error = ENOENT;
        return outcome;
    }
    struct stat old {};
    bool haveOld = false;
    if (seen && seen->known) {
        haveOld = true;
        old.st_mode = seen->mode;
        old.st_uid = seen->uid;
        old.st_gid = seen->gid;
    } else {
        haveOld = ::fstatat(file.dir, file.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (haveOld && S_ISLNK(old.st_mode)) {
        // A link that may be followed: the file it names is replaced and the
        // link stays. Any other is refused and left as it is.
        if (!file.followLink) {
            outcome.error = LinkError;
            return outcome;
        }
        char* real = nullptr;
        if (file.dir == AT_FDCWD) {
            real = ::realpath(file.name.c_str(), nullptr);
        } else {
            const std::string viaFd = "/proc/self/fd/" + std::to_string(file.dir) + "/" + file.name;
            real = ::realpath(viaFd.c_str(), nullptr);
        }
        if (!real) {
            outcome.error = errno;
            return outcome;
        }
        file = FileAt{AT_FDCWD, std::string(real), true};
        std::free(real);
        haveOld = ::stat(file.name.c_str(), &old) == 0;
    }

    // The new file gets the old one's owner, group and permission bits; a new
    // file 0644 less the umask.
    mode_t mode = 0644;
    bool keepMode = false;
    if (haveOld) {
        if (S_ISDIR(old.st_mode)) {
            outcome.error = EISDIR;
            return outcome;
        }
        if (!S_ISREG(old.st_mode)) {
            outcome.error = NotRegularFileError;
            return outcome;
        }
        // Only the permission bits: a set-user-ID or set-group-ID board
        // file would be no board at all.
        mode = old.st_mode & 0777;
        keepMode = true;
        // Read-only to this user, or to everybody (even the superuser leaves
        // such a file alone).
        if (rules.respectReadOnly &&
            ((old.st_mode & 0222) == 0 || (::faccessat(file.dir, file.name.c_str(), W_OK,
                                                       AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
                                           errno == EACCES))) {
            outcome.error = EACCES;
            return outcome;
        }
    }

    // The temporary file: beside the target, in the same folder (a name in
    // the open folder loses temporaryName's "./").
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = temporaryName(file.name);
        if (file.dir != AT_FDCWD)
            tempName.erase(0, 2);
        fd = ::openat(file.dir, tempName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keepMode ? mode : 0644);
        if (fd < 0 && errno != EEXIST) {
            outcome.error = errno;
            if ((errno == EACCES || errno == EPERM) && keepMode) {
                // The folder takes no new files, but the file may be
                // writable: the caller holds the lock, rewrite it in place.
                outcome.inPlace = true;
                outcome.ok = rewriteInPlace(file, content, outcome.error);
                if (outcome.ok)
                    outcome.error = 0;
            }
            return outcome;
        }
    }
    if (fd < 0) {
        outcome.error = EEXIST;
        return outcome;
    }

    bool ok = writeAll(fd, content);
    int err = ok ? 0 : errno;
    if (ok && keepMode) {
        // Best effort, owner and group first (a change of owner clears the
        // set-ID bits, and a user who is not the superuser may give the file
        // only a group of his own): a file with other bits is still whole.
        // The new file is this process's; in the usual case (the old one was
        // too, in the user's own group) nothing needs to change.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            ::fchmod(fd, mode);
        } else if ((mode & ~processUmask()) != mode) {
            ::fchmod(fd, mode);
        }
    }
    if (ok && !(ok = ::fsync(fd) == 0))
        err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !(ok = ::renameat(file.dir, tempName.c_str(), file.dir, file.name.c_str()) == 0))
        err = errno;
    if (!ok) {
        ::unlinkat(file.dir, tempName.c_str(), 0);
        outcome.error = err;
        return outcome;
    }
    syncFolderOf(file);
    outcome.ok = true;
    return outcome;
}

bool atomicWriteFile(const std::string& heldPath, std::string_view content) {
    return writeSharedFile(heldPath, content).ok;
}

bool removeFile(const std::string& heldPath) {
    std::optional<FileAt> file = fileOfHeldPath(heldPath);
    return file && removeFileAt(*file) == 0;
}

int removeFileAt(const FileAt& file) {
    if (::unlinkat(file.dir, file.name.c_str(), 0) != 0)
        return errno;
    syncFolderOf(file);
    return 0;
}

int removeStaleTemporaryFiles(const std::string& nativeFolder, long maxAgeSeconds) {
    DIR* dir = ::opendir(nativeFolder.c_str());
    if (!dir)
        return 0;
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view host;
        long pid = 0;
        if (!parseTemporaryName(e->d_name, host, pid))
            continue;
        const std::string path = nativeFolder + "/" + e->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool ended = host == hostTag() && pid > 0 &&
                           ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        const bool old = now - st.st_mtime > maxAgeSeconds;
        if ((ended || old) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int removeStaleTemporaryFiles(int folder, const std::vector<std::string>& names,
                              std::vector<std::string>* removed, long maxAgeSeconds) {
    const std::time_t now = std::time(nullptr);
    int count = 0;
    for (const std::string& name : names) {
        std::string_view host;
        long pid = 0;
        if (!parseTemporaryName(name, host, pid))
            continue;
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool ended = host == hostTag() && pid > 0 &&
                           ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        const bool old = now - st.st_mtime > maxAgeSeconds;
        if ((ended || old) && ::unlinkat(folder, name.c_str(), 0) == 0) {
            ++count;
            if (removed)
                removed->push_back(name);
        }
    }
    return count;
}

std::string realFileOf(const std::string& held) {
    auto native = nativePath(held);
    struct stat link {};
    if (!native || ::lstat(native->c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return held;
    char* real = ::realpath(native->c_str(), nullptr);
    if (!real)
        return held;
    std::string out = heldPath(real);
    std::free(real);
    return out;
}

void simulateLockErrorForTesting(int error) {
    simulatedLockErrno = error;
}

namespace {

// Opens a lock file, creating it when missing, for reading and writing,
// never through a link; -1 with error set when it cannot be opened, or is no
// regular file of one name.
int openLockFile(const FileAt& lock, const FileAt& model, bool create, int& error) {
    const int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::openat(lock.dir, lock.name.c_str(), flags);
    bool made = false;
    if (fd < 0 && errno == ENOENT && create) {
        fd = ::openat(lock.dir, lock.name.c_str(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            made = true;
        else if (errno == EEXIST)
            fd = ::openat(lock.dir, lock.name.c_str(), flags); // made by another copy just now
    }
    if (fd < 0) {
        error = errno == ELOOP ? LinkError : errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        error = S_ISREG(st.st_mode) ? HardLinkError : NotRegularFileError;
        ::close(fd);
        return -1;
    }
    if (!made)
        return fd; // an existing lock file is never changed
    // A new lock file gets the guarded file's group (and owner, where the
    // process may set it) and read/write bits, else those of its folder, so
    // that whoever may write the board may also lock it; the owner always
    // may.
    struct stat m {};
    bool haveModel = !model.name.empty() && ::fstatat(model.dir, model.name.c_str(), &m, 0) == 0 &&
                     S_ISREG(m.st_mode);
    if (!haveModel) {
        haveModel = lock.dir != AT_FDCWD ? ::fstat(lock.dir, &m) == 0
                                         : ::stat(folderOf(lock.name).c_str(), &m) == 0;
    }
    if (haveModel) {
        if (st.st_uid != m.st_uid || st.st_gid != m.st_gid) {
            if (::fchown(fd, m.st_uid, m.st_gid) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), m.st_gid);
        }
        ::fchmod(fd, (m.st_mode & 0666) | 0600);
    }
    return fd;
}

// The exclusive lock, F_OFD_SETLK, or F_SETLK where open-file-description
// locks are missing; 0 when taken, else the error number.
int takeLock(int fd) {
    if (int simulated = simulatedLockErrno.load())
        return simulated;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = LockOffset;
    fl.l_len = 1;
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // No open-file-description locks here: the classic per-process lock.
    fl.l_pid = 0;
    return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : errno;
}

LockResult resultOf(int error) {
    if (error == 0)
        return LockResult::Acquired;
    if (error == EAGAIN || error == EACCES)
        return LockResult::Busy;
    if (error == ENOLCK)
        return LockResult::Unsupported;
    return LockResult::Failed;
}

} // namespace

FolderLock::FolderLock(const std::string& lockFileHeldPath, const std::string& modelHeldPath) {
    std::optional<FileAt> lock = fileOfHeldPath(lockFileHeldPath);
    if (!lock) {
        error_ = ENOENT;
        return;
    }
    FileAt model;
    if (!modelHeldPath.empty())
        model = fileOfHeldPath(modelHeldPath).value_or(FileAt{});
    *this = FolderLock(*lock, model);
}

FolderLock::FolderLock(const FileAt& lockFile, const FileAt& model, bool create) {
    fd_ = openLockFile(lockFile, model, create, error_);
    if (fd_ < 0)
        return;
    error_ = takeLock(fd_);
    result_ = resultOf(error_);
}

LockResult FolderLock::tryAgain() {
    if (fd_ < 0)
        return result_;
    error_ = takeLock(fd_);
    result_ = resultOf(error_);
    return result_;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(other.fd_), result_(other.result_), error_(other.error_) {
    other.fd_ = -1;
    other.result_ = LockResult::Failed;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        result_ = other.result_;
        error_ = other.error_;
        other.fd_ = -1;
        other.result_ = LockResult::Failed;
    }
    return *this;
}

FolderLock::~FolderLock() {
    // Closing the only descriptor releases the lock; the file stays.
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace velmir
