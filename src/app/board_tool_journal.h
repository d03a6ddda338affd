#pragma once
// velmir-board journal and history: the office's change journal on the
// command line, its keeping switched and its lines printed.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "app/board_tool_set.h"

namespace velmir {

// journal FOLDER [--keep-days N] [--wait SECONDS]
struct JournalRequest {
    std::string folder; // held
    std::optional<int> keepDays;
    double waitSeconds = DefaultWaitSeconds;
};

// Without keepDays: says whether the office keeps a journal, for how long,
// and what its files hold. With keepDays: sets [Journal] KeepDays in the
// office options (0: no journal), under the board folder's lock, every other
// line of the file kept. Exit codes as for set.
int boardJournal(const JournalRequest& request, std::ostream& out, std::ostream& err);

enum class HistoryFormat { Tsv, Csv, Json };

// history FOLDER [WHO] [--since TIME] [--format tsv|csv|json]
struct HistoryRequest {
    std::string folder;             // held
    std::optional<std::string> who; // UTF-8: a slot number or a name
    std::optional<std::int64_t> since;
    HistoryFormat format = HistoryFormat::Tsv;
};

// Prints the journal's lines, oldest first: those of WHO (the name a slot
// number holds on the board now, or a name: the exact one first, else the
// one that matches without regard to case), from since on. tsv gives the
// journal's own lines; csv the same under the header
// "time,computer,login,program,cause,slot,name,field,old,new"; json an array
// of objects with those keys. WHO that names nobody on the board nor in the
// journal is an error (ExitUsage).
int boardHistory(const HistoryRequest& request, std::ostream& out, std::ostream& err);

} // namespace velmir
