#pragma once
// A fresh folder under the system's temporary folder, removed with the object.
#include <string>
#include <vector>

namespace velmir::testing {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; } // native
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file (binary, as given) and returns its native path.
    std::string write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::string path_;
};

// The names in a native folder, sorted: a temporary file left behind shows up
// here.
std::vector<std::string> entriesOf(const std::string& folder);

} // namespace velmir::testing
