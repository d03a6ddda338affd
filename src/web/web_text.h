#pragma once
// The small texts of the web: JSON and HTML of UTF-8 text, form bodies and
// query strings, cookies, and base64url.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmir::web {

// A JSON string literal of UTF-8 text: quoted, the quote, the backslash and
// every control character escaped; a byte that is no UTF-8 becomes U+FFFD.
std::string jsonUtf8(std::string_view text);

// Text for an HTML element or a quoted attribute: & < > " ' escaped, every
// control character but tab and line breaks dropped.
std::string htmlText(std::string_view text);

// One name=value pair of a form body or a query string, both decoded
// ("+" is a blank, %HH a byte).
struct FormField {
    std::string name;
    std::string value;
};
// The pairs of "a=1&b=2"; std::nullopt when a %-escape is broken.
std::optional<std::vector<FormField>> parseForm(std::string_view text);
// The value of the first pair called name, or nullptr.
const std::string* formValue(const std::vector<FormField>& fields, std::string_view name);
// "%", "&", "=", "+", "#", "?" and every byte outside printable ASCII
// %-escaped, for a query string.
std::string formEscape(std::string_view text);

// The values of the cookies called name in a Cookie header
// ("a=1; b=2"), in order.
std::vector<std::string> cookieValues(std::string_view header, std::string_view name);

// base64url without padding.
std::string base64Url(const unsigned char* bytes, std::size_t size);
std::string base64Url(std::string_view bytes);
std::optional<std::string> fromBase64Url(std::string_view text);

// A text as a field of a tab-separated line of our files: "%", and every
// control character (tab and line breaks among them) as %HH; and back
// (std::nullopt when an escape is broken).
std::string lineField(std::string_view text);
std::optional<std::string> fromLineField(std::string_view field);
// The fields of a tab-separated line.
std::vector<std::string_view> tabFields(std::string_view line);

// Lower-case hexadecimal.
std::string hexText(const unsigned char* bytes, std::size_t size);

// Text for a log line: UTF-8 and printable, control characters as "?", cut
// to at most limit bytes (then "...").
std::string logText(std::string_view text, std::size_t limit = 80);

// The number of characters of UTF-8 text (a byte that is no UTF-8 counts
// as one).
std::size_t utf8Length(std::string_view text);

} // namespace velmir::web
