#pragma once
// The rules for files in the shared board folder: every write goes to a
// temporary file in the same folder, is flushed, keeps the old file's
// permission bits and is renamed over the old file; the read-merge-write cycle
// holds an exclusive lock on a companion lock file from before the read until
// after the write.
#include <optional>
#include <string>
#include <string_view>

namespace velmir {

// The whole content of a file by its held path; std::nullopt when it cannot be
// opened or read.
std::optional<std::string> readWholeFile(const std::string& heldPath);

// Replaces the file at heldPath with content, atomically: readers see the old
// file or the new one, never half. A failed write leaves the old file whole
// and no temporary file behind. Returns false on failure.
bool atomicWriteFile(const std::string& heldPath, std::string_view content);

// Deletes a file; false when it could not be deleted.
bool removeFile(const std::string& heldPath);

// Makes every following lock attempt of this process fail as if fcntl had
// returned error (ENOLCK, EIO, ...); 0 returns to real locking. For tests.
void simulateLockErrorForTesting(int error);

enum class LockResult { Acquired, Busy, Unsupported, Failed };

// An exclusive, non-blocking lock on a lock file (one byte far past its end,
// fcntl open-file-description lock, plain fcntl as fall-back). It is released
// when the object is destroyed, and the system releases it when the process
// dies. The lock file is created when missing and never removed.
class FolderLock {
  public:
    explicit FolderLock(const std::string& lockFileHeldPath);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Acquired: the lock is held. Busy: another process holds it. Unsupported:
    // the file system cannot lock (ENOLCK); the caller may go on unlocked.
    // Failed: the lock file could not be opened or created (a read-only
    // folder, a missing folder).
    LockResult result() const { return result_; }
    bool held() const { return result_ == LockResult::Acquired; }

  private:
    int fd_ = -1;
    LockResult result_ = LockResult::Failed;
};

} // namespace velmir
