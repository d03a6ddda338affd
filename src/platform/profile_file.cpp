#include "platform/profile_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace velmir {

namespace {

constexpr std::size_t MaxLine = 255;
constexpr std::size_t MaxValue = 255;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// What one line of the file is, read as the reader sees it: only its first
// 255 characters count.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;  // section name or key
    std::string_view value; // value of a key
};

Line classify(std::string_view raw) {
    std::string_view t = trim(raw.substr(0, MaxLine));
    Line line;
    if (t.empty())
        return line;
    if (t.front() == '[') {
        std::string_view inner = t.substr(1);
        auto close = inner.find(']');
        line.kind = Line::Section;
        line.name = trim(inner.substr(0, close));
        return line;
    }
    auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return line;
    line.kind = Line::Key;
    line.name = trim(t.substr(0, eq));
    line.value = trim(t.substr(eq + 1));
    return line;
}

// A line break (or a NUL) inside a written value or name would end the line
// early and let the rest pass for lines of its own; such characters become
// blanks.
std::string singleLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

bool readWholeFile(const std::string& native, std::string& out) {
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Replaces the file at native with data so that a reader, or a crash at any
// moment, finds either the old file or the new one, never part of one: the
// data goes to a temporary file in the same folder, is flushed to disk, takes
// the old file's permission bits and is renamed over the old file; then the
// folder is flushed. A symbolic link is followed, so the file it names is
// replaced and the link stays.
bool replaceFileAtomically(const std::string& native, std::string_view data) {
    std::string target = native;
    struct stat lst {};
    if (::lstat(native.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char* real = ::realpath(native.c_str(), nullptr);
        if (!real)
            return false;
        target = real;
        std::free(real);
    }
    auto slash = target.rfind('/');
    std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    struct stat old {};
    bool hadOld = ::stat(target.c_str(), &old) == 0;

    std::random_device rd;
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = dir + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(rd());
        // Mode 0666 lets the umask decide for a new file, as for any new file.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = writeAll(fd, data);
    if (ok && hadOld)
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (ok)
        ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace

ProfileFile ProfileFile::parse(std::string_view text) {
    ProfileFile file;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        file.lines_.emplace_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return file;
}

std::optional<ProfileFile> ProfileFile::load(const std::string& heldPath) {
    auto native = nativePath(heldPath);
    if (!native)
        return std::nullopt;
    std::string text;
    if (!readWholeFile(*native, text))
        return std::nullopt;
    return parse(text);
}

std::optional<std::string> ProfileFile::value(std::string_view section,
                                              std::string_view key) const {
    bool inSection = false;
    for (const auto& raw : lines_) {
        Line line = classify(raw);
        if (line.kind == Line::Section) {
            // Only the first section of a name counts.
            if (inSection)
                return std::nullopt;
            inSection = equalNoCase(line.name, section);
        } else if (inSection && line.kind == Line::Key && equalNoCase(line.name, key)) {
            return std::string(line.value);
        }
    }
    return std::nullopt;
}

std::string ProfileFile::getString(std::string_view section, std::string_view key,
                                   std::string_view def) const {
    auto v = value(section, key);
    std::string out = v ? std::move(*v) : std::string(def);
    if (out.size() > MaxValue)
        out.resize(MaxValue);
    return out;
}

long ProfileFile::getInt(std::string_view section, std::string_view key, long def) const {
    auto v = value(section, key);
    if (!v)
        return def;
    return parseProfileInt(*v).value_or(def);
}

bool ProfileFile::getBool(std::string_view section, std::string_view key, bool def) const {
    auto v = value(section, key);
    if (!v)
        return def;
    auto n = parseProfileInt(*v);
    return n ? *n != 0 : def;
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string sec = singleLine(section);
    const std::string k = singleLine(key);
    const std::string newLine = k + "=" + singleLine(value);

    std::size_t start = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line line = classify(lines_[i]);
        if (line.kind == Line::Section && equalNoCase(line.name, trim(sec))) {
            start = i;
            break;
        }
    }
    if (start == lines_.size()) {
        lines_.push_back("[" + sec + "]");
        lines_.push_back(newLine);
        return;
    }
    std::size_t lastFilled = start; // last non-blank line of the section
    for (std::size_t i = start + 1; i < lines_.size(); ++i) {
        Line line = classify(lines_[i]);
        if (line.kind == Line::Section)
            break;
        if (line.kind == Line::Key && equalNoCase(line.name, trim(k))) {
            lines_[i] = newLine;
            return;
        }
        if (!trim(lines_[i]).empty())
            lastFilled = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), newLine);
}

std::string ProfileFile::text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool writeProfileString(const std::string& heldPath, std::string_view section, std::string_view key,
                        std::string_view value) {
    auto native = nativePath(heldPath);
    if (!native)
        return false;
    ProfileFile file;
    struct stat st {};
    if (::stat(native->c_str(), &st) == 0) {
        // An existing file that cannot be read back whole, or that is read-only
        // (to us, or to everybody: even the superuser leaves it alone), is left
        // as it is.
        std::string text;
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 ||
            ::access(native->c_str(), W_OK) != 0 || !readWholeFile(*native, text))
            return false;
        file = ProfileFile::parse(text);
    } else if (errno != ENOENT) {
        return false;
    }
    file.set(section, key, value);
    return replaceFileAtomically(*native, file.text());
}

std::optional<long> parseProfileInt(std::string_view value) {
    std::string_view s = trim(value);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Hexadecimal: at most 32 bits, taken as a signed 32-bit number.
        std::uint64_t n = 0;
        for (char c : s.substr(2)) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::nullopt;
            n = n * 16 + static_cast<std::uint64_t>(d);
            if (n > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(n)));
    }
    // Decimal: an optional sign and digits, within the signed 32-bit range.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > static_cast<std::int64_t>(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        n = -n;
    if (n > INT32_MAX || n < INT32_MIN)
        return std::nullopt;
    return static_cast<long>(n);
}

} // namespace velmir
