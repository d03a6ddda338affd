#include "web/board_source.h"

#include "board/board_export.h"
#include "platform/paths.h"
#include "platform/shared_file.h"

namespace velmir::web {

namespace {

bool sameBoard(const BoardFile& a, const BoardFile& b) {
    if (a.numReg() != b.numReg())
        return false;
    for (int n = 1; n <= a.numReg(); ++n)
        if (!a.slot(n).sameStoredFields(b.slot(n)))
            return false;
    return true;
}

std::string corruptText(const CorruptBoardLine& c) {
    std::string text = "the board file is damaged at line " + std::to_string(c.line);
    if (c.line == 1)
        return text + " (the header lacks |" + std::to_string(c.missingMarker) + ")";
    return text + " (a lock code is neither 187 nor 32)";
}

} // namespace

BoardSource::BoardSource(const std::string& folder) : folder_(heldPath(folder)) {
    snapshot_.problem = "the board file has not been read yet";
}

bool BoardSource::setProblem(BoardState state, std::string problem) {
    if (snapshot_.state == state && snapshot_.problem == problem)
        return false;
    snapshot_.state = state;
    snapshot_.problem = std::move(problem);
    ++snapshot_.version;
    return true;
}

bool BoardSource::poll(std::int64_t nowMs) {
    switch (look_.look(folder_, nowMs, scratch_, &memo_)) {
    case BoardLook::Result::Same:
        if (!look_.showsBoard())
            return false;
        checkedAtMs_ = nowMs;
        return setProblem(BoardState::Ok, {});
    case BoardLook::Result::Unreadable:
        return setProblem(BoardState::Unreadable,
                          "the board file cannot be read: " + systemErrorText(look_.error()));
    case BoardLook::Result::Damaged:
        // Another copy may be rewriting the file in place: nothing new is
        // shown until it has stayed damaged for a while.
        if (nowMs - look_.damagedSinceMs() < DamagedAfterMs)
            return false;
        return setProblem(BoardState::Damaged,
                          look_.corrupt() ? corruptText(*look_.corrupt())
                                          : "the board file is damaged (it holds no whole board)");
    case BoardLook::Result::Board:
        break;
    }
    checkedAtMs_ = nowMs;
    const bool changed = !snapshot_.board || !sameBoard(*snapshot_.board, scratch_);
    if (changed) {
        auto board = std::make_shared<const BoardFile>(scratch_);
        snapshot_.jsonAll = std::make_shared<const std::string>(boardJson(*board));
        snapshot_.jsonNames = std::make_shared<const std::string>(
            boardJson(*board, DefaultBackByText, JsonFields::WithoutPhoneAndNote));
        snapshot_.board = std::move(board);
        snapshot_.readAtMs = nowMs;
        ++snapshot_.version;
    }
    return setProblem(BoardState::Ok, {}) || changed;
}

} // namespace velmir::web
