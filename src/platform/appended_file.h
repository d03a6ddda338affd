#pragma once
// A file of a folder that grows by whole lines appended under the folder's
// lock and is read without it, from where a reader left off. Neither the
// append nor the read follows a symbolic link, and only a regular file of
// one name is written.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/shared_file.h"

namespace velmir {

// Which file a name stood for when it was opened: a file replaced by a
// rename, or removed and made again, is another file.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a read from an offset found.
struct FileTail {
    FileIdentity identity;
    off_t size = 0;    // the file's size when it was read
    std::string bytes; // from the offset, at most the bytes asked for
};

// Up to maxBytes of a regular file from offset from (nothing when from is at
// or past its end); std::nullopt with the reason in *error when it cannot
// be read (ENOENT when it is not there).
std::optional<FileTail> readFileFrom(const FileAt& file, off_t from, std::size_t maxBytes,
                                     int* error = nullptr);

// A regular file opened to have whole lines appended to it, and what it
// held when it was opened: its size and its first bytes. A missing file is
// made, with the owner, group and read and write bits of model (the owner
// may always read and write it); an existing one is never changed but by the
// appends. The file is closed with the object.
class LineAppender {
  public:
    LineAppender(const FileAt& file, const FileAt& model, std::size_t headBytes = 0);
    ~LineAppender();
    LineAppender(const LineAppender&) = delete;
    LineAppender& operator=(const LineAppender&) = delete;

    // 0 when the file is open; else why not (LinkError for a link,
    // HardLinkError, NotRegularFileError, EISDIR, or the system's).
    int error() const { return error_; }
    off_t size() const { return size_; }
    const std::string& head() const { return head_; }

    // Appends lines (whole, "\n" ended) at the end of the file, in one write.
    // When the file's last line lacks its end (a writer stopped half way), a
    // line end goes first, so that the torn line stays a line of its own. A
    // write that fails part way (a full disk) is taken back, so that the file
    // holds what it held before. Nothing is flushed. Returns 0 or the error.
    int append(std::string_view lines);

  private:
    int fd_ = -1;
    int error_ = 0;
    off_t size_ = 0;
    std::string head_;
};

// A LineAppender's one append.
int appendLines(const FileAt& file, std::string_view lines, const FileAt& model);

} // namespace velmir
