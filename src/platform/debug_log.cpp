#include "platform/debug_log.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace velmir {

void DebugLog::write(std::string_view message) const {
    auto native = nativePath(path_);
    if (!native)
        return;
    // "Start" begins a fresh log; every other line goes to the end of an
    // existing one, and is lost when there is none.
    const bool start = message == "Start";
    // Never blocking, and only into a regular file: a FIFO or a device at the
    // log's place loses the line.
    const int flags =
        (start ? (O_WRONLY | O_CREAT) : (O_WRONLY | O_APPEND)) | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(native->c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0 && start && errno == ENOENT) {
        // The per-user settings folder may not exist yet on a new account:
        // it is made private (0700), as the settings file's writer makes it.
        const std::filesystem::path folder = std::filesystem::path(*native).parent_path();
        if (!folder.empty() && makePrivateFolder(folder.string()))
            fd = ::open(native->c_str(), flags | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (start && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return;
    }
    // One write per line, so that lines of two copies writing at once do not
    // mix within a line.
    std::string line(message);
    line += "\r\n";
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t put = ::write(fd, rest.data(), rest.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
    ::close(fd);
}

} // namespace velmir
