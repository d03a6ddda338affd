#pragma once
// Windows profile (INI) files: sections in square brackets, key=value lines,
// keys and sections matched without regard to case, CR LF, LF or CR line
// ends, blanks and then one matching pair of quote marks around values
// dropped on reading, decimal and 0x-hexadecimal integers, Booleans "1"/"0".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmir {

class ProfileFile {
  public:
    // Parses the text of a profile file; anything unreadable is skipped. Lines
    // are kept whole for writing; values are held to 255 characters.
    static ProfileFile parse(std::string_view text);
    // Loads a file by its held path; std::nullopt when it cannot be read.
    static std::optional<ProfileFile> load(const std::string& heldPath);

    // The value of a key, with blanks around it dropped and then one matching
    // pair of double or single quotes around what is left ("x" and 'x' give x;
    // an unbalanced quote stays), or std::nullopt when the section or the key
    // is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The value, or def when absent. Values are held to 255 characters.
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view def) const;
    // Decimal, or hexadecimal after "0x"/"0X" when the value is longer than two
    // characters; a value that is not a number, or a missing key, gives def.
    long getInt(std::string_view section, std::string_view key, long def) const;
    // Any integer other than 0 is true; anything else gives def.
    bool getBool(std::string_view section, std::string_view key, bool def) const;

    // Sets a key in memory: rewrites the key's line in place, keeping every other
    // line; adds the key at the end of its section, or the section at the end of
    // the file when missing. A value that begins and ends with the same quote
    // mark (blanks around it aside) is written inside one more pair of them, so
    // that reading gives it back.
    void set(std::string_view section, std::string_view key, std::string_view value);
    std::string text() const; // CR LF line ends

  private:
    std::vector<std::string> lines_;
};

// Writes one key into the file at heldPath (created when missing), keeping
// every other line. Returns false when the file cannot be written.
bool writeProfileString(const std::string& heldPath, std::string_view section, std::string_view key,
                        std::string_view value);

struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};
// Writes every entry, in order, in one replace of the file: either all of
// them reach the file or none does.
bool writeProfileStrings(const std::string& heldPath, const std::vector<ProfileEntry>& entries);

// The number in a profile value as the reader takes it, or std::nullopt.
std::optional<long> parseProfileInt(std::string_view value);

} // namespace velmir
