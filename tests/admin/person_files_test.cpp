// SwapMsgFiles and the deletion of a position's files, on a real folder with
// names in every case.
#include "admin/person_files.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/temp_folder.h"

namespace velmir {
namespace {

using testing::entriesOf;
using testing::TempFolder;
using Files = std::vector<std::pair<std::string, std::string>>;

Files filesIn(const TempFolder& dir) {
    Files out;
    for (const std::string& name : entriesOf(dir.path()))
        out.emplace_back(name, dir.read(name));
    return out;
}

TEST(SwapMsgFiles, ExchangesNamesOrGivesTheOnlyFileTheOtherName) {
    const struct {
        const char* what;
        Files before, after;
    } cases[] = {
        {"both, in other cases",
         {{"1.MSG", "one"}, {"2.Msg", "two"}, {"1.sch", "s1"}, {"2.SCH", "s2"}},
         {{"1.SCH", "s2"}, {"1.msg", "two"}, {"2.SCH", "s1"}, {"2.msg", "one"}}},
        {"only the second, with its flag",
         {{"2.msg", "two"}, {"2.FLG", "flag"}},
         {{"1.flg", "flag"}, {"1.msg", "two"}}},
        {"only the first", {{"1.msg", "one"}}, {{"2.msg", "one"}}},
        {"a stale scratch file", {{"temp.msg", "stale"}, {"1.msg", "one"}}, {{"2.msg", "one"}}},
        {"neither; others untouched",
         {{"3.msg", "three"}, {"12.msg", "x"}},
         {{"12.msg", "x"}, {"3.msg", "three"}}},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        for (const auto& [name, content] : c.before)
            dir.write(name, content);
        swapPersonFiles(heldPath(dir.path()), 1, 2);
        EXPECT_EQ(filesIn(dir), c.after) << c.what;
    }
}

TEST(DeletePersonFiles, DeletesMessageFlagAndScheduleOfThatPositionOnly) {
    TempFolder dir;
    for (const char* name : {"4.Msg", "4.flg", "4.sch", "14.msg", "40.SCH"})
        dir.write(name, "x");
    deletePersonFiles(heldPath(dir.path()), 4);
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"14.msg", "40.SCH"}));
}

} // namespace
} // namespace velmir
