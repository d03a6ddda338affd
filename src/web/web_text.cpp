/*
 * Text helpers for the web code: they check UTF-8, escape text for JSON, HTML, logs, forms and
 * tab-separated lines, and parse forms, cookies and base64url, the last through libsodium.
 * utf8Sequence is the shared decoder: jsonUtf8, logText and utf8Length step through text with it,
 * taking a 0 as one bad byte. hexValue serves both percent decoders, formDecode and fromLineField,
 * and lineField and fromLineField undo each other.
 */
#include "web/web_text.h"

#include <sodium.h>

namespace velmir::web {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is none
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t utf8Sequence(std::string_view text, std::size_t i) {
    // Expects i < text.size(). Lead bytes C0 and C1 are refused because they can only start
    // overlong two-byte forms, and a continuation byte in lead position is also refused.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid.
    if (i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // E0 80 80 decodes to 0 (overlong), ED A0 80 to 0xD800 (a surrogate) and F4 90 80 80 to
    // 0x110000 (past the range); all three give 0.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns '+' into a space and %XY into one byte: "a+b%3D" gives "a b=". A '%' without two hex
// digits after it, as in a trailing "%4", makes the whole text invalid. The decoded bytes are not
// checked for UTF-8.
std::optional<std::string> formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string jsonUtf8(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = utf8Sequence(text, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (n == 1) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // A C1 control character.
            out += "\\u00";
            const auto low = static_cast<unsigned char>(text[i + 1]);
            out += hex[low >> 4];
            out += hex[low & 15];
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out + '"';
}

// Escapes the five characters special in HTML text and attributes, and drops control characters
// other than tab, LF and CR, as well as DEL. Bytes from 0x80 up pass through unchanged.
std::string htmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
                c == 0x7F)
                break;
            out += c;
        }
    }
    return out;
}

// Splitting on '&' with start allowed to reach the end visits a trailing empty piece, and empty
// pieces are skipped: "a=1&&b=" gives two fields, the second with an empty value. A piece without
// '=' gets an empty value. A single bad escape rejects the whole form, and duplicates are kept in
// order.
std::optional<std::vector<FormField>> parseForm(std::string_view text) {
    std::vector<FormField> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            std::optional<std::string> name = formDecode(pair.substr(0, eq));
            std::optional<std::string> value =
                formDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            if (!name || !value)
                return std::nullopt;
            fields.push_back({std::move(*name), std::move(*value)});
        }
        start = end + 1;
    }
    return fields;
}

// With duplicate names the first one wins; null when the name is absent.
const std::string* formValue(const std::vector<FormField>& fields, std::string_view name) {
    for (const FormField& f : fields)
        if (f.name == name)
            return &f.value;
    return nullptr;
}

// Percent-encodes, in uppercase hex, every byte up to space, from DEL up, and % & = + # ?; a space
// becomes "%20", which formDecode turns back.
std::string formEscape(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == '%' || c == '&' || c == '=' || c == '+' || c == '#' ||
            c == '?') {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Splits on ';', trims spaces and tabs, compares the name exactly and case-sensitively, and strips
// one pair of surrounding quotes. Pieces without '=' are skipped; every match is returned in
// header order, and none gives an empty vector.
std::vector<std::string> cookieValues(std::string_view header, std::string_view name) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string_view::npos)
            end = header.size();
        std::string_view pair = header.substr(start, end - start);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t'))
            pair.remove_prefix(1);
        while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t'))
            pair.remove_suffix(1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            std::string_view value = pair.substr(eq + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            values.emplace_back(value);
        }
        start = end + 1;
    }
    return values;
}

std::string base64Url(const unsigned char* bytes, std::size_t size) {
    // The length libsodium reports includes a terminating NUL, hence the resize; with no padding,
    // 3 bytes give 4 characters.
    const std::size_t length =
        sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    std::string out(length, '\0');
    sodium_bin2base64(out.data(), length, bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(length - 1); // without its final NUL
    return out;
}

std::string base64Url(std::string_view bytes) {
    return base64Url(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::optional<std::string> fromBase64Url(std::string_view text) {
    // The decoded text is never longer than its input, so that size suffices. No characters are
    // skipped, and decoding must consume the whole text, so any trailing byte rejects it.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Percent-encodes control bytes, DEL and '%' itself, so tabs and newlines cannot split a line or
// field and decoding stays unambiguous: "a\tb" gives "a%09b".
std::string lineField(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '%') {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Accepts either hex case; a '%' without two hex digits after it rejects the field. Other bytes
// are taken as they are.
std::optional<std::string> fromLineField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        if (i + 2 >= field.size() || hexValue(field[i + 1]) < 0 || hexValue(field[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(hexValue(field[i + 1]) * 16 + hexValue(field[i + 2]));
        i += 2;
    }
    return out;
}

// Always yields at least one field: "" gives one empty field and "a\t" gives "a" and "". With no
// further tab, substr takes the rest of the line.
std::vector<std::string_view> tabFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    return fields;
}

// Two lowercase hex characters per byte.
std::string hexText(const unsigned char* bytes, std::size_t size) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

// The limit counts output bytes and is checked before each piece, so no multi-byte sequence is
// cut. With limit 5, "abcdefg" gives "abcde...", three bytes past the limit, while a 5-byte text
// comes back without dots. Invalid bytes, controls, quote, backslash and C1 characters each become
// '?'.
std::string logText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8Sequence(text, i);
        if (out.size() + std::max<std::size_t>(n, 1) > limit)
            return out + "...";
        const auto c = static_cast<unsigned char>(text[i]);
        if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7F || c == '"' || c == '\\')) ||
            (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
            out += '?';
            i += n == 0 ? 1 : n;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

// Counts code points, each invalid byte counting as one: "é" (C3 A9) counts 1, a lone A9 also
// counts 1.
std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const std::size_t n = utf8Sequence(text, i);
        i += n == 0 ? 1 : n;
    }
    return count;
}

} // namespace velmir::web
