/*
 * Turns the tips file into tips and picks the one that a start offers. LineSplitter splits lines
 * both for tipsFileLines, over bytes in memory, and for readTipsFile, over chunks read from the
 * file, so both cut and count lines alike. planTips chains tipNumberFor, the given reader and
 * tipAt, and planTipsFromFile supplies readTipsFile as that reader.
 */
#include "help/tips_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmir {

namespace {

// A tips file is read no further than this: a real one is a few kilobytes.
constexpr std::size_t ReadLimit = 1 << 20;

// Splits bytes into lines as they arrive; keeps at most TipsLineLimit
// characters of each line and stops counting at maxLines.
class LineSplitter {
  public:
    explicit LineSplitter(std::size_t maxLines) : maxLines_(maxLines) {}

    bool full() const { return lines_.size() >= maxLines_; }

    // afterCr_ outlives the call, so a CR ending one chunk and an LF starting the next still make
    // one line end. Empty lines are kept: the bytes "a", LF, LF, "b" give "a", "" and, on finish,
    // "b", which keeps the seven-line groups aligned.
    void feed(std::string_view bytes) {
        for (char c : bytes) {
            if (full())
                return;
            if (afterCr_) {
                afterCr_ = false;
                if (c == '\n')
                    continue; // the LF of a CR LF
            }
            if (c == '\r' || c == '\n') {
                endLine();
                afterCr_ = c == '\r';
                continue;
            }
            // Characters past the limit are dropped, but the line goes on to its end, so the next
            // line still starts at the right place.
            if (current_.size() < TipsLineLimit)
                current_.push_back(c);
            pending_ = true;
        }
    }

    // Moves the lines out, so it is meant to be called once.
    std::vector<std::string> finish() {
        if (pending_ && !full())
            endLine();
        return std::move(lines_);
    }

  private:
    void endLine() {
        lines_.push_back(std::move(current_));
        current_.clear();
        pending_ = false;
    }

    std::size_t maxLines_;
    std::vector<std::string> lines_;
    std::string current_;
    bool pending_ = false; // characters since the last line end
    bool afterCr_ = false;
};

} // namespace

// C++ division truncates toward zero: 45 gives 15 and 46 gives none. -3 gives -1, since -3 % 3 is
// 0, and -4 gives none.
std::optional<int> tipNumberFor(std::int8_t startNum) {
    const int c = startNum;
    if (c >= TipsLastStart || c % 3 != 0)
        return std::nullopt;
    return c / 3;
}

std::vector<std::string> tipsFileLines(std::string_view bytes, std::size_t maxLines) {
    LineSplitter splitter(maxLines);
    splitter.feed(bytes);
    return splitter.finish();
}

Tip tipAt(const std::vector<std::string>& lines, int k) {
    const std::size_t first = k > 0 ? static_cast<std::size_t>(k) * TipLineCount : 0;
    auto line = [&](std::size_t i) {
        return first + i < lines.size() ? lines[first + i] : std::string();
    };
    Tip tip;
    tip.heading = line(0);
    for (std::size_t i = 0; i < tip.lines.size(); ++i)
        tip.lines[i] = line(i + 1);
    return tip;
}

std::vector<Tip> tipsOf(std::string_view bytes) {
    const std::vector<std::string> lines = tipsFileLines(bytes);
    std::vector<Tip> tips;
    for (std::size_t k = 0; k * TipLineCount < lines.size(); ++k)
        tips.push_back(tipAt(lines, static_cast<int>(k)));
    return tips;
}

std::optional<std::string> readTipsFile(const std::string& nativePath) {
    // O_NONBLOCK: a FIFO put in the file's place must not hang the start.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    LineSplitter splitter(TipLineCount * TipsOffered);
    char buffer[16384];
    std::size_t total = 0;
    bool failed = false;
    while (!splitter.full() && total < ReadLimit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        // The last chunk is clipped at the limit: after 1,040,000 bytes, a full 16384-byte read
        // adds only 8,576.
        const std::size_t take =
            std::min<std::size_t>(static_cast<std::size_t>(n), ReadLimit - total);
        splitter.feed(std::string_view(buffer, take));
        total += take;
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    // The kept lines are rejoined with CR LF, so the result splits the same way again; an empty
    // file gives an empty string, not nullopt.
    std::string text;
    for (const std::string& line : splitter.finish())
        text += line + "\r\n";
    return text;
}

TipsPlan planTips(std::int8_t startNum,
                  const std::function<std::optional<std::string>()>& readFile) {
    TipsPlan plan;
    const std::optional<int> k = tipNumberFor(startNum);
    if (!k)
        return plan;
    const std::optional<std::string> bytes = readFile ? readFile() : std::nullopt;
    if (!bytes)
        return plan;
    plan.logLines = {"Reading Tips INI file", "   TipNum=" + std::to_string(*k)};
    plan.tip = tipAt(tipsFileLines(*bytes), *k);
    return plan;
}

TipsPlan planTipsFromFile(std::int8_t startNum, const std::string& nativePath) {
    return planTips(startNum, [&nativePath] { return readTipsFile(nativePath); });
}

} // namespace velmir
