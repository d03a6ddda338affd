#pragma once
// The rules for files in the shared board folder: every write goes to a
// temporary file in the same folder, is flushed, keeps the old file's
// permission bits and is renamed over the old file; the read-merge-write cycle
// holds an exclusive lock on a companion lock file from before the read until
// after the write.
#include <cstddef>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace velmir {

// The error number given when a file is there but is not a regular file (a
// FIFO, a device, a socket); a folder gives EISDIR.
inline constexpr int NotRegularFileError = -1;
// A symbolic link stands where a file that is never followed through a link
// was looked for.
inline constexpr int LinkError = -2;
// A file that must have one name only (the lock file) has more than one
// hard link.
inline constexpr int HardLinkError = -3;

// A file named relative to an open folder (dir), or a path (dir AT_FDCWD);
// name is native. A symbolic link in its place is followed only when
// followLink is set; otherwise the file is refused with LinkError.
struct FileAt {
    int dir = AT_FDCWD;
    std::string name;
    bool followLink = true;
};

// The system's own text for an error number ("No space left on device").
std::string systemErrorText(int error);

// The largest file readWholeFile takes by default.
inline constexpr std::size_t DefaultReadLimit = std::size_t{16} << 20;

// The most of a settings (profile) file that is read: its keys fit in far
// less. A longer file is read to here, and is not rewritten.
inline constexpr std::size_t MaxProfileFileBytes = std::size_t{1} << 20;

// Every reader opens without blocking (a FIFO or a device never hangs it),
// takes only regular files, and never lets an allocation failure escape.
// error, when given, receives the reason of a failure (an errno value,
// EFBIG for a file above the limit, NotRegularFileError).

// The whole content of a regular file by its held path; std::nullopt when it
// cannot be opened or read, or holds more than maxBytes.
std::optional<std::string> readWholeFile(const std::string& heldPath,
                                         std::size_t maxBytes = DefaultReadLimit,
                                         int* error = nullptr);

// What tells one version of a file from another: its device and inode (a
// replacing rename gives a new inode), its size and its modification and
// status change times.
struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0; // nanoseconds since the epoch
    long long changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file by what stat found of it.
FileStamp stampOf(const struct stat& st);

// What a reader found of a regular file it opened (one fstat of the open
// descriptor): its type and permission bits, owner, group, size and stamp.
struct FileAttributes {
    bool known = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    off_t size = 0;
    FileStamp stamp;
};

// The beginning of a file, read with bounded memory.
struct FileHead {
    std::string text;
    bool whole = false; // text is the file's whole content, byte for byte
    FileAttributes attributes;
};

// At most maxBytes from the start of a regular file.
std::optional<FileHead> readFileHead(const std::string& heldPath, std::size_t maxBytes,
                                     int* error = nullptr);
std::optional<FileHead> readFileHead(const FileAt& file, std::size_t maxBytes,
                                     int* error = nullptr);

// The first maxLines lines of a regular file, each kept to its first
// maxLineLength characters plus one (room for the CR of a CR LF end), with
// their "\n" ends. Reading stops after maxLines lines, or once maxScan bytes
// have been read (a file of one endless line).
std::optional<FileHead> readFileLines(const std::string& heldPath, std::size_t maxLines,
                                      std::size_t maxLineLength,
                                      std::size_t maxScan = DefaultReadLimit, int* error = nullptr);
std::optional<FileHead> readFileLines(const FileAt& file, std::size_t maxLines,
                                      std::size_t maxLineLength,
                                      std::size_t maxScan = DefaultReadLimit, int* error = nullptr);

// A regular file opened for reading, without blocking (a FIFO or a device
// never hangs it) and, unless its FileAt says so, without following a link;
// what one fstat of the open descriptor found is at hand at once. The reads
// take the file from its start; a read that returns what the fstat said the
// file holds is the last (no read() at the end of the file). Closed when the
// object goes.
class ReadableFile {
  public:
    ReadableFile() = default;
    explicit ReadableFile(const FileAt& file);
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Why it could not be opened (as readFileHead reports it); 0 when open.
    int error() const { return error_; }
    const FileAttributes& attributes() const { return attributes_; }

    // As readFileHead and readFileLines; the file is closed afterwards.
    std::optional<FileHead> readHead(std::size_t maxBytes, int* error = nullptr);
    std::optional<FileHead> readLines(std::size_t maxLines, std::size_t maxLineLength,
                                      std::size_t maxScan = DefaultReadLimit, int* error = nullptr);
    void close();

  private:
    int fd_ = -1;
    int error_ = 0;
    FileAttributes attributes_;
};

// The names in an open folder, "." and ".." left out, read with getdents64
// on the descriptor itself (from its start when rewind is set): no other
// descriptor is opened. False with error when the folder cannot be read.
bool listFolderNames(int folder, bool rewind, std::vector<std::string>& names, int& error);

// How a write went.
struct WriteOutcome {
    bool ok = false;
    // The folder takes no new file (no permission to create one), so the
    // existing file was rewritten in place instead of being replaced.
    bool inPlace = false;
    int error = 0; // the reason of a failure (an errno value)
};

// Replaces the file at heldPath with content, atomically: readers see the old
// file or the new one, never half. The new file keeps the old one's owner
// (where the process may set it), group and permission bits (never the
// set-user-ID, set-group-ID and sticky bits). A failed write leaves the old
// file whole and no temporary file behind. Where the folder refuses a new
// (temporary) file for lack of permission but the file itself is writable,
// the file is rewritten in place: callers hold the folder's lock.
//
// old, when given, is what a read of this very file (no symbolic link) found
// under the caller's lock: the file is not looked at again before it is
// replaced.
WriteOutcome writeSharedFile(const std::string& heldPath, std::string_view content,
                             const FileAttributes* old = nullptr);

// How a file of the board folder may be replaced.
struct WriteRules {
    // A file this user may not write is left alone (EACCES), as a program
    // that opens it for writing would be refused, although the folder would
    // let a rename replace it.
    bool respectReadOnly = false;
};

// writeSharedFile on a file named relative to a folder (or a path). A file that is not
// followed through links is never written through one: a link in its place
// is refused (LinkError) and left as it is.
WriteOutcome writeSharedFile(const FileAt& file, std::string_view content,
                             const FileAttributes* old = nullptr, WriteRules rules = {});

// writeSharedFile, true when it succeeded.
bool atomicWriteFile(const std::string& heldPath, std::string_view content);

// Deletes a file; false when it could not be deleted.
bool removeFile(const std::string& heldPath);
// Deletes a file (a link in its place is deleted, never what it names) and
// flushes the folder; 0 when done, else the error number.
int removeFileAt(const FileAt& file);

// The temporary files of writers are named "." + the file's name + "." +
// host + "." + process id + "." + counter + "." + 8 hex digits + ".tmp".
// Removes those in the native folder that no live writer can own any more:
// of a process of this host that has ended, or older than maxAgeSeconds.
// Returns how many were removed.
int removeStaleTemporaryFiles(const std::string& nativeFolder, long maxAgeSeconds = 600);
// The same among names listed in an open folder: only a name of a temporary
// file is looked at (fstatat), so a folder without any costs nothing more.
// The names removed are added to removed when given.
int removeStaleTemporaryFiles(int folder, const std::vector<std::string>& names,
                              std::vector<std::string>* removed = nullptr,
                              long maxAgeSeconds = 600);

// The file a held path really names: a symbolic link is followed to the file
// it points to (held form); the path itself when it is no link or dangles.
std::string realFileOf(const std::string& heldPath);

// Makes every following lock attempt of this process fail as if fcntl had
// returned error (ENOLCK, EIO, ...); 0 returns to real locking. For tests.
void simulateLockErrorForTesting(int error);

enum class LockResult { Acquired, Busy, Unsupported, Failed };

// An exclusive, non-blocking lock on a lock file (one byte far past its end,
// fcntl open-file-description lock, plain fcntl as fall-back). It is released
// when the object is destroyed, and the system releases it when the process
// dies. The lock file is created when missing and never removed.
//
// The lock file is never followed through a symbolic link, and one that is a
// link, no regular file, or a file with more than one hard link is refused
// (Failed, with LinkError, NotRegularFileError or HardLinkError): another
// member of the folder's group could otherwise point it at a file of the
// user's. Only a lock file this object has just created (exclusively) gets
// its owner, group and permission bits set: those of model (the file the
// lock guards), or of the lock file's folder when model is not there; so
// whoever may write the guarded file may also lock it. An existing lock file
// is never changed.
class FolderLock {
  public:
    FolderLock() = default; // holds nothing
    explicit FolderLock(const std::string& lockFileHeldPath, const std::string& modelHeldPath = {});
    // create: a missing lock file is made; otherwise it is Failed (ENOENT).
    FolderLock(const FileAt& lockFile, const FileAt& model, bool create = true);
    // Tries the lock once more on the lock file already open (after Busy).
    LockResult tryAgain();
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;

    // Acquired: the lock is held. Busy: another process holds it. Unsupported:
    // the file system cannot lock (ENOLCK); the caller may go on unlocked.
    // Failed: the lock file could not be opened or created (a read-only
    // folder, a missing folder).
    LockResult result() const { return result_; }
    bool held() const { return result_ == LockResult::Acquired; }
    // Why the lock failed (an errno value, NotRegularFileError); 0 otherwise.
    int error() const { return error_; }

  private:
    int fd_ = -1;
    LockResult result_ = LockResult::Failed;
    int error_ = 0;
};

} // namespace velmir
