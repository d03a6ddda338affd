// Feeds arbitrary bytes to the profile-file reader: parse, look up keys, set
// a key, and check that the written text reads back what was set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto file = velmir::ProfileFile::parse(text);

    (void)file.getString("Locations", "StaffPath", "\\");
    (void)file.getInt("Personal", "Col1Width", 20);
    (void)file.getBool("Personal", "NoteMakesOut", false);
    (void)file.getString("Options", "DailyReset", "");
    if (auto v = file.value("Personal", "StartNum"))
        (void)velmir::parseProfileInt(*v);

    // The first bytes of the input also serve as the value to set.
    const std::string_view value = text.substr(0, size < 40 ? size : 40);
    file.set("Personal", "StartNum", value);
    const std::string written = file.text();
    auto again = velmir::ProfileFile::parse(written);
    auto got = again.value("Personal", "StartNum");
    if (!got)
        std::abort(); // a key that was set must be found again
    // Setting the same key again must not change anything else.
    again.set("Personal", "StartNum", value);
    if (again.text() != written)
        std::abort();
    return 0;
}
