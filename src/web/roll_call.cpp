/*
 * Builds a roll-call from the board, stores it as text and shows it as JSON, CSV or a page to
 * print. startRollCall takes the named board slots, those In first. encodeRollCall writes a tagged
 * file of tab-separated lines, and rollCallTickLine and rollCallFinishLine make the lines added to
 * it later. decodeRollCall reads such a file back, checks that its lines come in order (start,
 * persons, count, ticks, finish) and replays each tick onto its person. The three readers' forms
 * and localTimeText only read a RollCall.
 */
#include "web/roll_call.h"

#include <sodium.h>

#include <ctime>

#include "platform/cp1252.h"
#include "platform/text_lines.h"
#include "platform/whole_number.h"
#include "web/accounts.h"
#include "web/web_text.h"

namespace velmir::web {

namespace {

// The file's first line. decodeRollCall refuses any text whose first line is not exactly this.
constexpr std::string_view FileTag = "velmir roll-call 1";

// Used for times, counts and tick indexes alike.
std::optional<long long> msNumber(std::string_view text) {
    return longDigitsNumber(text, 16);
}

// Only one leading blank is dropped: " Ann" gives "Ann", but "  Ann" gives " Ann". The rest is
// converted from CP1252.
std::string shownName(const std::string& stored) {
    std::string_view name = stored;
    if (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    return cp1252ToUtf8(name);
}

// A CSV field of UTF-8 text: control characters as blanks, quoted when it
// holds a comma, a quote or a blank at either end; a text that a spreadsheet
// would take for a formula gets a leading apostrophe.
std::string csvText(std::string_view text) {
    std::string out;
    // Control characters become blanks first, so a leading tab is then quoted as a leading blank.
    for (char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    // The apostrophe goes in before the quoting check, so "=1,2" becomes "'=1,2" and is then
    // written as "\"'=1,2\"". "-5" also becomes "'-5".
    if (!out.empty() && (out[0] == '=' || out[0] == '+' || out[0] == '-' || out[0] == '@'))
        out.insert(0, "'");
    if (out.find_first_of(",\"") != std::string::npos ||
        (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
        std::string quoted = "\"";
        for (char c : out) {
            if (c == '"')
                quoted += '"';
            quoted += c;
        }
        return quoted + '"';
    }
    return out;
}

} // namespace

// Counts the people, not the ticks. A person ticked and later unticked counts as not accounted
// for, because each entry holds its last tick only.
std::size_t RollCall::accountedFor() const {
    std::size_t n = 0;
    for (const RollCallEntry& e : people)
        n += e.accounted ? 1 : 0;
    return n;
}

// Eight random bytes give 16 hex digits. cryptoReady is called before sodium's random source is
// used.
std::string newRollCallId() {
    unsigned char random[8];
    cryptoReady();
    randombytes_buf(random, sizeof random);
    return hexText(random, sizeof random);
}

RollCall startRollCall(const BoardFile& board, std::string id, std::int64_t nowMs, std::string by) {
    RollCall call;
    call.id = std::move(id);
    call.startedMs = nowMs;
    call.startedBy = std::move(by);
    // The first pass takes records whose InOut is exactly "IN", and the second pass takes all the
    // rest. A name that is empty or all blanks after conversion is left out of both passes.
    for (bool in : {true, false})
        for (int n = 1; n <= board.numReg(); ++n) {
            const StaffRecord& r = board.slot(n);
            const std::string name = shownName(r.Name);
            if (name.find_first_not_of(' ') == std::string::npos || (r.InOut == "IN") != in)
                continue;
            RollCallEntry e;
            e.name = name;
            e.status = cp1252ToUtf8(r.InOut);
            // The status is kept without its trailing blanks.
            while (!e.status.empty() && e.status.back() == ' ')
                e.status.pop_back();
            call.people.push_back(std::move(e));
        }
    return call;
}

std::string encodeRollCall(const RollCall& call) {
    std::string out(FileTag);
    out += "\nstart\t" + lineField(call.id) + "\t" + std::to_string(call.startedMs) + "\t" +
           lineField(call.startedBy) + "\n";
    for (const RollCallEntry& e : call.people)
        out += "person\t" + lineField(e.status) + "\t" + lineField(e.name) + "\n";
    // The count line marks the list of people as whole. decodeRollCall refuses a file without it
    // and checks it against the persons read.
    out += "people\t" + std::to_string(call.people.size()) + "\n";
    for (const RollCallTick& t : call.ticks)
        out += rollCallTickLine(call, t);
    if (call.finished)
        out += rollCallFinishLine(call.finishedMs, call.finishedBy);
    return out;
}

std::string rollCallTickLine(const RollCall& call, const RollCallTick& t) {
    // The tick line repeats the person's name so that decoding can check the index still names the
    // same person. An index outside 1..people.size() writes an empty name, which decoding then
    // refuses.
    const std::string name = t.index >= 1 && t.index <= call.people.size()
                                 ? call.people[t.index - 1].name
                                 : std::string();
    return "tick\t" + std::to_string(t.index) + "\t" + lineField(name) + "\t" +
           (t.accounted ? "1" : "0") + "\t" + std::to_string(t.atMs) + "\t" + lineField(t.by) +
           "\n";
}

std::string rollCallFinishLine(std::int64_t atMs, std::string_view by) {
    return "finish\t" + std::to_string(atMs) + "\t" + lineField(by) + "\n";
}

std::optional<RollCall> decodeRollCall(std::string_view text, std::string& problem) {
    const std::vector<std::string> lines = splitLines(text);
    if (lines.empty() || lines[0] != FileTag) {
        problem = "it is no roll-call";
        return std::nullopt;
    }
    RollCall call;
    bool started = false, counted = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string where = "line " + std::to_string(i + 1);
        if (lines[i].empty())
            continue;
        // A line cut short by a writer that was stopped is the last one:
        // whatever it held is not there.
        const bool last = i + 1 == lines.size() && !text.empty() && text.back() != '\n';
        const std::vector<std::string_view> f = tabFields(lines[i]);
        auto bad = [&](const char* what) {
            problem = where + ": " + what;
            return std::nullopt;
        };
        if (f[0] == "start" && !started && f.size() == 4) {
            auto id = fromLineField(f[1]);
            auto at = msNumber(f[2]);
            auto by = fromLineField(f[3]);
            if (!id || !at || !by)
                return bad("a broken start");
            call.id = *id;
            call.startedMs = *at;
            call.startedBy = *by;
            started = true;
        } else if (f[0] == "person" && started && !counted && f.size() == 3) {
            auto status = fromLineField(f[1]);
            auto name = fromLineField(f[2]);
            if (!status || !name)
                return bad("a broken person");
            call.people.push_back({*name, *status, false, {}, 0});
        } else if (f[0] == "people" && started && !counted && f.size() == 2) {
            // A count that is not a number gives nullopt, which never equals the size, so it is
            // refused as well.
            if (msNumber(f[1]) != static_cast<long long>(call.people.size()))
                return bad("the count of people does not match");
            counted = true;
        } else if (f[0] == "tick" && counted && !call.finished && f.size() == 6) {
            auto index = msNumber(f[1]);
            auto name = fromLineField(f[2]);
            auto at = msNumber(f[4]);
            auto by = fromLineField(f[5]);
            if (!index || !name || !at || !by || (f[3] != "1" && f[3] != "0")) {
                if (last)
                    break;
                return bad("a broken tick");
            }
            // Refuses a tick whose index is out of range, or whose stored name no longer matches
            // the person at that place.
            if (*index < 1 || static_cast<std::size_t>(*index) > call.people.size() ||
                call.people[static_cast<std::size_t>(*index) - 1].name != *name)
                return bad("a tick of nobody on the roll-call");
            RollCallTick t{static_cast<std::size_t>(*index), f[3] == "1", *at, *by};
            // Ticks are replayed in file order, so the last tick for a person sets their
            // accounted, by and at. All ticks stay in ticks.
            RollCallEntry& e = call.people[t.index - 1];
            e.accounted = t.accounted;
            e.by = t.by;
            e.atMs = t.atMs;
            call.ticks.push_back(std::move(t));
        } else if (f[0] == "finish" && counted && !call.finished && f.size() == 3) {
            auto at = msNumber(f[1]);
            auto by = fromLineField(f[2]);
            if (!at || !by) {
                if (last)
                    break;
                return bad("a broken finish");
            }
            call.finished = true;
            call.finishedMs = *at;
            call.finishedBy = *by;
        } else if (last) {
            break;
        } else {
            return bad("a line out of place");
        }
    }
    // A file holding only the tag, or one cut short before the count line, is refused here.
    if (!counted) {
        problem = "its list of people is not whole";
        return std::nullopt;
    }
    return call;
}

// Times are Unix ms as numbers. finishedAt is 0 and finishedBy is empty while the call is not
// finished, and index is 1-based.
std::string rollCallJson(const std::optional<RollCall>& call) {
    if (!call)
        return "null";
    std::string out = "{\"id\": " + jsonUtf8(call->id);
    out += ", \"startedAt\": " + std::to_string(call->startedMs);
    out += ", \"startedBy\": " + jsonUtf8(call->startedBy);
    out += ", \"finished\": ";
    out += call->finished ? "true" : "false";
    out += ", \"finishedAt\": " + std::to_string(call->finishedMs);
    out += ", \"finishedBy\": " + jsonUtf8(call->finishedBy);
    out += ", \"accounted\": " + std::to_string(call->accountedFor());
    out += ", \"people\": [";
    for (std::size_t i = 0; i < call->people.size(); ++i) {
        const RollCallEntry& e = call->people[i];
        if (i > 0)
            out += ", ";
        out += "{\"index\": " + std::to_string(i + 1) + ", \"name\": " + jsonUtf8(e.name) +
               ", \"status\": " + jsonUtf8(e.status) +
               ", \"accounted\": " + (e.accounted ? "true" : "false") +
               ", \"by\": " + jsonUtf8(e.by) + ", \"at\": " + std::to_string(e.atMs) + "}";
    }
    return out + "]}";
}

std::string localTimeText(std::int64_t unixMs, bool withOffset) {
    // Milliseconds are cut to whole seconds. If localtime_r fails, the result is an empty text.
    const std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return {};
    char text[40];
    std::strftime(text, sizeof text, withOffset ? "%Y-%m-%dT%H:%M:%S%z" : "%Y-%m-%d %H:%M:%S",
                  &local);
    std::string out = text;
    // %z gives "+0200", and the colon is put two places from the end: "+02:00", or "-0500" as
    // "-05:00".
    if (withOffset && out.size() >= 5 && out[out.size() - 5] != ':')
        out.insert(out.size() - 2, ":"); // +0200 as +02:00
    return out;
}

// One row per person in people order. A person with no tick has an empty at field.
std::string rollCallCsv(const RollCall& call) {
    std::string out = "name,status,accounted,by,at\r\n";
    for (const RollCallEntry& e : call.people) {
        out += csvText(e.name) + "," + csvText(e.status) + "," + (e.accounted ? "yes" : "no") +
               "," + csvText(e.by) + "," + (e.atMs ? localTimeText(e.atMs, true) : "") + "\r\n";
    }
    return out;
}

// Every text from the call passes through htmlText. A person not accounted for shows a strong NO,
// and times are shown without their offset.
std::string rollCallPrintPage(const RollCall& call) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>Roll-call " +
                      htmlText(localTimeText(call.startedMs)) +
                      "</title>\n<link rel=\"stylesheet\" href=\"/board.css\">\n</head>\n"
                      "<body class=\"print\">\n<h1>Roll-call</h1>\n<p>Started " +
                      htmlText(localTimeText(call.startedMs)) + " by " + htmlText(call.startedBy) +
                      ". ";
    if (call.finished)
        out += "Finished " + htmlText(localTimeText(call.finishedMs)) + " by " +
               htmlText(call.finishedBy) + ". ";
    else
        out += "Not finished yet. ";
    out += std::to_string(call.accountedFor()) + " of " + std::to_string(call.people.size()) +
           " accounted for.</p>\n<table class=\"rollcall\">\n<thead><tr><th>Name</th><th>At the "
           "start</th><th>Accounted for</th><th>By</th><th>At</th></tr></thead>\n<tbody>\n";
    for (const RollCallEntry& e : call.people) {
        out += "<tr><td>" + htmlText(e.name) + "</td><td>" + htmlText(e.status) + "</td><td>" +
               (e.accounted ? "yes" : "<strong>NO</strong>") + "</td><td>" + htmlText(e.by) +
               "</td><td>" + (e.atMs ? htmlText(localTimeText(e.atMs)) : "") + "</td></tr>\n";
    }
    return out + "</tbody>\n</table>\n</body>\n</html>\n";
}

} // namespace velmir::web
