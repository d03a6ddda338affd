#include "platform/profile_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir {

namespace {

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

// What one line of the file is. Values are held to 255 characters by the
// getters; the key and "=" do not count against that.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;  // section name or key
    std::string_view value; // value of a key
};

Line classify(std::string_view raw) {
    std::string_view t = trim(raw);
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

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// A value held between one matching pair of quote marks.
bool isQuoted(std::string_view v) {
    return v.size() >= 2 && isQuote(v.front()) && v.back() == v.front();
}

// The value a key's line gives: blanks around it dropped, then one matching
// pair of quote marks around what is left; an unbalanced quote stays.
std::string_view unquote(std::string_view v) {
    v = trim(v);
    if (isQuoted(v))
        v = v.substr(1, v.size() - 2);
    return v;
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

} // namespace

ProfileFile ProfileFile::parse(std::string_view text) {
    ProfileFile file;
    // CR LF, a lone LF and a lone CR each end a line.
    while (!text.empty()) {
        auto end = text.find_first_of("\r\n");
        file.lines_.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        std::size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        text.remove_prefix(next);
    }
    return file;
}

std::optional<ProfileFile> ProfileFile::load(const std::string& heldPath) {
    auto native = nativePath(heldPath);
    struct stat st {};
    if (!native || ::stat(native->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // A settings file's keys fit in far less: a huge file costs no more.
    std::optional<FileHead> head = readFileHead(heldPath, MaxProfileFileBytes);
    if (!head)
        return std::nullopt;
    return parse(head->text);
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
            return std::string(unquote(line.value).substr(0, MaxValue));
        }
    }
    return std::nullopt;
}

std::string ProfileFile::getString(std::string_view section, std::string_view key,
                                   std::string_view def) const {
    auto v = value(section, key);
    return v ? std::move(*v) : std::string(def.substr(0, MaxValue));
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
    std::string v = singleLine(value);
    // A value that is itself quoted gets one more pair of quotes, which reading
    // takes off again; the blanks around it stay outside them.
    const std::string_view core = trim(v);
    if (isQuoted(core)) {
        const std::size_t at = static_cast<std::size_t>(core.data() - v.data());
        const char quote = core.front();
        v.insert(at + core.size(), 1, quote);
        v.insert(at, 1, quote);
    }
    const std::string newLine = k + "=" + v;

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
    return writeProfileStrings(heldPath,
                               {{std::string(section), std::string(key), std::string(value)}});
}

bool writeProfileStrings(const std::string& heldPath, const std::vector<ProfileEntry>& entries) {
    auto native = nativePath(heldPath);
    if (!native)
        return false;
    ProfileFile file;
    struct stat st {};
    if (::stat(native->c_str(), &st) == 0) {
        // An existing file that cannot be read back whole, or that is read-only
        // (to us, or to everybody: even the superuser leaves it alone), is left
        // as it is.
        std::optional<std::string> text;
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 ||
            ::access(native->c_str(), W_OK) != 0 ||
            !(text = readWholeFile(heldPath, MaxProfileFileBytes)))
            return false;
        file = ProfileFile::parse(*text);
    } else if (errno != ENOENT) {
        return false;
    }
    for (const ProfileEntry& e : entries)
        file.set(e.section, e.key, e.value);
    return atomicWriteFile(heldPath, file.text());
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
