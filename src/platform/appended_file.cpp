/*
 * Reads a file's bytes from an offset and appends whole lines to a file, both through descriptors
 * opened relative to a folder descriptor. readFileFrom opens, confirms with fstat that the opened
 * file is regular, records its device, inode and size, and reads with pread. LineAppender opens
 * once for append, making the file when it is missing, and keeps the size it found so that append
 * can look at the last byte and truncate a failed write back to it.
 */
#include "platform/appended_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace velmir {

namespace {

void report(int* out, int error) {
    if (out)
        *out = error;
}

// The reason a descriptor's file is not one to read or append to.
int unfitness(const struct stat& st, bool oneName) {
    // The order matters: a directory gives EISDIR even though it may have several links, and the
    // link count is looked at only when oneName asks for a file of one name.
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return NotRegularFileError;
    if (oneName && st.st_nlink > 1)
        return HardLinkError;
    return 0;
}

int openError(int error, const FileAt& file) {
    // With O_NOFOLLOW, an open whose last name is a symbolic link fails with ELOOP, so that case
    // becomes LinkError; when links are followed, ELOOP stays as it is.
    return error == ELOOP && !file.followLink ? LinkError : error;
}

ssize_t preadSome(int fd, char* buffer, std::size_t size, off_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, at);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Gives a file made here the model's owner, group and read and write bits.
void takeModel(int fd, const FileAt& model) {
    struct stat m {};
    if (model.name.empty() ||
        ::fstatat(model.dir, model.name.c_str(), &m, model.followLink ? 0 : AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISREG(m.st_mode))
        return;
    struct stat st {};
    // A chown is tried only when owner or group differ. The mode afterwards keeps the model's read
    // and write bits and forces the owner's: a model of 0640 gives 0640, and one of 0044 gives
    // 0644.
    if (::fstat(fd, &st) == 0 && (st.st_uid != m.st_uid || st.st_gid != m.st_gid)) {
        // When the owner cannot be changed, the group alone is tried.
        if (::fchown(fd, m.st_uid, m.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), m.st_gid);
    }
    ::fchmod(fd, (m.st_mode & 0666) | 0600);
}

} // namespace

std::optional<FileTail> readFileFrom(const FileAt& file, off_t from, std::size_t maxBytes,
                                     int* error) {
    const int flags =
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (file.followLink ? 0 : O_NOFOLLOW);
    const int fd = ::openat(file.dir, file.name.c_str(), flags);
    if (fd < 0) {
        report(error, openError(errno, file));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || unfitness(st, false) != 0) {
        report(error, unfitness(st, false));
        ::close(fd);
        return std::nullopt;
    }
    FileTail tail;
    tail.identity = {static_cast<unsigned long long>(st.st_dev),
                     static_cast<unsigned long long>(st.st_ino)};
    tail.size = st.st_size;
    if (from < 0)
        from = 0;
    try {
        // Example: size 100, from 90 and maxBytes 64 give want 10; from 100 or more gives 0, an
        // empty tail with the current size and identity.
        const std::size_t want =
            from >= st.st_size ? 0
                               : std::min(maxBytes, static_cast<std::size_t>(st.st_size - from));
        tail.bytes.resize(want);
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n =
                preadSome(fd, tail.bytes.data() + got, want - got, from + static_cast<off_t>(got));
            if (n < 0) {
                report(error, errno);
                ::close(fd);
                return std::nullopt;
            }
            if (n == 0)
                break; // shortened meanwhile
            got += static_cast<std::size_t>(n);
        }
        tail.bytes.resize(got);
    } catch (const std::bad_alloc&) {
        report(error, ENOMEM);
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return tail;
}

LineAppender::LineAppender(const FileAt& file, const FileAt& model, std::size_t headBytes) {
    const int flags =
        O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (file.followLink ? 0 : O_NOFOLLOW);
    int fd = ::openat(file.dir, file.name.c_str(), flags);
    bool made = false;
    // O_EXCL marks the file as made here only when this open created it; a file created by another
    // between the two opens is reopened plainly, and its owner and mode are left alone.
    if (fd < 0 && errno == ENOENT) {
        fd = ::openat(file.dir, file.name.c_str(), flags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            made = true;
        else if (errno == EEXIST)
            fd = ::openat(file.dir, file.name.c_str(), flags); // made by another just now
    }
    if (fd < 0) {
        error_ = openError(errno, file);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    // The hard-link check runs only when symbolic links are refused as well.
    if (const int unfit = unfitness(st, !file.followLink)) {
        error_ = unfit;
        ::close(fd);
        return;
    }
    if (made)
        takeModel(fd, model);
    fd_ = fd;
    size_ = st.st_size;
    if (headBytes > 0 && size_ > 0) {
        head_.resize(std::min<std::size_t>(headBytes, static_cast<std::size_t>(size_)));
        const ssize_t n = preadSome(fd_, head_.data(), head_.size(), 0);
        head_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
}

LineAppender::~LineAppender() {
    if (fd_ >= 0)
        ::close(fd_);
}

int LineAppender::append(std::string_view lines) {
    if (fd_ < 0)
        return error_ ? error_ : EBADF;
    std::string withEnd;
    std::string_view out = lines;
    // size_ is the end as it was at open or after this object's last full append, and the byte
    // before it decides whether a line end goes first. An empty file, or a failed one-byte read,
    // adds none.
    if (size_ > 0) {
        char last = '\n';
        if (preadSome(fd_, &last, 1, size_ - 1) == 1 && last != '\n') {
            withEnd.reserve(lines.size() + 1);
            withEnd += '\n';
            withEnd += lines;
            out = withEnd;
        }
    }
    int error = 0;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0) {
            error = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // On a part-way failure the file is cut back to size_. An error before any byte was written
    // leaves nothing to undo, and size_ grows only on full success.
    if (error != 0 && done > 0) {
        // Only this process appends while the lock is held: what it wrote is
        // what lies past the old end.
        (void)::ftruncate(fd_, size_);
    } else if (error == 0) {
        size_ += static_cast<off_t>(done);
    }
    return error;
}

int appendLines(const FileAt& file, std::string_view lines, const FileAt& model) {
    LineAppender appender(file, model);
    return appender.error() ? appender.error() : appender.append(lines);
}

} // namespace velmir
