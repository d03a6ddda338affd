#pragma once
// The fire warden's roll-call: everyone on the board when it starts, those
// In first, each ticked as accounted for (or not) by a warden, with who
// ticked whom and when. It lives in a file of the board folder, so that every
// server on the folder shows the same one: a start writes the file afresh,
// each tick and the finish add a line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_codec.h"

namespace velmir::web {

struct RollCallEntry {
    std::string name;   // as the board showed it (UTF-8)
    std::string status; // "IN" or "OUT" (or what the board held) at the start
    bool accounted = false;
    std::string by; // the last tick's account
    std::int64_t atMs = 0;
};

struct RollCallTick {
    std::size_t index = 0; // 1-based, in people
    bool accounted = true;
    std::int64_t atMs = 0;
    std::string by;
};

struct RollCall {
    std::string id;
    std::int64_t startedMs = 0;
    std::string startedBy;
    std::vector<RollCallEntry> people;
    std::vector<RollCallTick> ticks;
    bool finished = false;
    std::int64_t finishedMs = 0;
    std::string finishedBy;

    std::size_t accountedFor() const;
};

// A new roll-call of the people on board (slots 1..NumReg with a name), those
// In first, then the others, each group in board order.
RollCall startRollCall(const BoardFile& board, std::string id, std::int64_t nowMs, std::string by);
// A new roll-call's id: 16 hex digits.
std::string newRollCallId();

std::string encodeRollCall(const RollCall& call);
// The line a tick or the finish adds to the file.
std::string rollCallTickLine(const RollCall& call, const RollCallTick& tick);
std::string rollCallFinishLine(std::int64_t atMs, std::string_view by);
// std::nullopt with what is wrong when text is no roll-call.
std::optional<RollCall> decodeRollCall(std::string_view text, std::string& problem);

// For the page: {"id", "startedAt", "startedBy", "finished", "finishedAt",
// "finishedBy", "accounted", "people": [{"index", "name", "status",
// "accounted", "by", "at"}]}; null when there is none.
std::string rollCallJson(const std::optional<RollCall>& call);
// The list to keep: CSV (RFC 4180, CR LF), "name,status,accounted,by,at",
// times in local time with their offset from UTC.
std::string rollCallCsv(const RollCall& call);
// A page to print, every text as text.
std::string rollCallPrintPage(const RollCall& call);

// A local time for people: "2024-05-03 14:05:09" (withOffset: ISO 8601 with
// the offset, "2024-05-03T14:05:09+02:00").
std::string localTimeText(std::int64_t unixMs, bool withOffset = false);

} // namespace velmir::web
