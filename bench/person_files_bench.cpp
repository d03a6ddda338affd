// Moving the people's files at an administrator's OK: deleting the first of a
// full list moves every other person's three files up one slot, through a
// plan of steps written to the folder, each marked done as it is carried out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board_folder.h"
#include "board/staff_record.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

void fill(const fs::path& dir) {
    for (int n = 1; n <= velmir::MaxStaff; ++n)
        for (const char* ext : {".MSG", ".flg", ".SCH"})
            std::ofstream(dir / (std::to_string(n) + ext)) << "content of " << n;
}

void BM_DeleteFirstOfAFullList(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "velmir-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    std::vector<velmir::PersonMove> moves{{1, 0}};
    std::array<std::string, velmir::MaxStaff> names;
    for (int j = 2; j <= velmir::MaxStaff; ++j) {
        moves.push_back({j, j - 1});
        names[static_cast<std::size_t>(j - 2)] = " Person " + std::to_string(j);
    }
    const velmir::BoardFolder folder(velmir::heldPath(dir.string()));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directory(dir);
        fill(dir);
        state.ResumeTiming();
        velmir::BoardFolder::Hold hold = folder.hold();
        velmir::FileMovePlan plan = hold.planMoves(moves, "2", names, velmir::MaxStaff - 1);
        int error = 0;
        hold.writePlan(plan, error);
        hold.carryOut(plan);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_DeleteFirstOfAFullList)->Unit(benchmark::kMillisecond);

} // namespace
