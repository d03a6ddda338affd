// Carrying out the file moves of the staff list at OK: deleting the first of
// a full list moves every position's files up one, through MaxStaff - 1
// exchanges of three kinds of file each.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admin/person_files.h"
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
    std::vector<velmir::PersonFileOp> ops{{velmir::PersonFileOp::Kind::Delete, 1, 0}};
    for (int j = 1; j < velmir::MaxStaff; ++j)
        ops.push_back({velmir::PersonFileOp::Kind::Swap, j, j + 1});
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directory(dir);
        fill(dir);
        state.ResumeTiming();
        velmir::carryOut(velmir::heldPath(dir.string()), ops);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_DeleteFirstOfAFullList)->Unit(benchmark::kMillisecond);

} // namespace
