/*
 * Creates a uniquely named folder under the system's temporary folder, reads and writes files in
 * it by name, and deletes it with everything in it when the object ends.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmir::testing {

TempFolder::TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmir-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of tmpl, and
    // path_ is taken from tmpl afterwards; a failure throws, so no object exists without its
    // folder.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Owner rights are added back first so that a test which left the folder read-only or
    // unreadable does not stop remove_all; the error_code keeps the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::write(const std::string& name, const std::string& content) const {
    // trunc replaces any earlier content, and binary keeps CR LF exactly as given.
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << content;
    return file(name);
}

std::string TempFolder::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    // Sorting removes the unspecified order of directory_iterator, so tests can compare whole
    // lists.
    std::sort(out.begin(), out.end());
    return out;
}

bool TempFolder::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

} // namespace velmir::testing
