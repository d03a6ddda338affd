/*
 * Declares every velmir-board command from one table onto a CLI11 parser, builds the tool's usage
 * and help text from those declarations, and runs the command that was parsed. Each entry's
 * declare function binds its options to a request held by a shared pointer and returns a Runner
 * closure holding that same request. CommandLine pairs each subcommand with its Runner.
 * runBoardTool screens the first argument, parses, turns help, version and parse errors into
 * output and exit codes, then calls the runner of the one parsed subcommand. boardToolHelp,
 * boardToolUsage and boardToolCommands each build a fresh CommandLine, so their text follows the
 * table.
 */
#include "app/board_tool_commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/board_tool.h"
#include "app/board_tool_doctor.h"
#include "app/board_tool_init.h"
#include "app/board_tool_journal.h"
#include "app/board_tool_message.h"
#include "app/board_tool_set.h"
#include "board/board_codec.h"
#include "board/change_journal.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/program_info.h"

namespace velmir {

namespace {

constexpr const char* Tool = "velmir-board";

// What runs a command once its arguments are parsed into its request.
using Runner = std::function<int(std::ostream& out, std::ostream& err)>;

// ---- the arguments that several commands take, each declared once ---------

// A check of an argument's text: empty when it is right, else what is wrong.
// The help shows the argument's TYPE, not the check.
CLI::Validator rule(std::string (*check)(const std::string&)) {
    // CLI11 takes an empty returned string as success and any other text as the error message. The
    // empty description keeps the check out of the help.
    return CLI::Validator([check](std::string& text) { return check(text); }, "");
}

std::string notEmpty(const std::string& text) {
    return text.empty() ? "must not be empty" : "";
}

// The empty case is tested first because strtod reads "" as 0 with end at the terminator. For
// example, "2.5" gives 2.5, while "5s", "inf", "nan", "-1" and "90000" all give nothing.
std::optional<double> secondsOf(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // A non-null end past the digits means trailing text such as "5s", so the whole text must be
    // the number.
    if (*end != '\0' || !std::isfinite(value) || value < 0 || value > 24 * 3600)
        return std::nullopt;
    return value;
}

void addFolder(CLI::App& command, std::string& folder) {
    command
        .add_option("FOLDER", folder,
                    "the board folder, a path as the shell gives it (one with \"\\\" in it "
                    "cannot hold a board)")
        ->required()
        ->check(rule(notEmpty));
}

void addWho(CLI::App& command, std::string& who) {
    command
        .add_option("WHO", who,
                    "a slot number, or a name as the board shows it: the name exactly as the board "
                    "holds it, else the one name that matches without regard to case")
        ->required()
        ->check(rule(notEmpty));
}

void addWait(CLI::App& command, double& seconds) {
    // The callback dereferences secondsOf's result and relies on the check below to have refused
    // any text it cannot read. seconds is captured by reference, so the request field must outlive
    // the parse. The shared request held by the Runner keeps it alive.
    command
        .add_option_function<std::string>(
            "--wait", [&seconds](const std::string& text) { seconds = *secondsOf(text); },
            "how long to try again while other copies keep the board busy (default 5)")
        ->type_name("SECONDS")
        ->check(rule([](const std::string& text) {
            return secondsOf(text) ? std::string() : "needs a number of seconds (0 to 86400)";
        }));
}

// The folder argument as a held path, for the commands that reach the folder
// through the board folder's door; false (with the exit code in rc, after
// saying why) when it cannot hold a board.
bool heldFolder(std::string& folder, const char* command, std::ostream& err, int& rc) {
    // Checks in order: that the folder can hold a board (ExitUnreadable), that it can be made
    // absolute (ExitUsage), then rewrites folder in place as the held path.
    std::string problem;
    if (!folderIsUsable(folder, problem)) {
        err << Tool << ": " << problem << '\n';
        rc = ExitUnreadable;
        return false;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec) {
        err << Tool << ": " << command << ": cannot use the folder " << folder << '\n';
        rc = ExitUsage;
        return false;
    }
    // lexically_normal drops "." and ".." parts before heldPath converts the path. The loop then
    // strips trailing backslashes but always leaves at least one character, so a lone "\"
    // survives.
    folder = heldPath(absolute.lexically_normal().string());
    while (folder.size() > 1 && folder.back() == '\\')
        folder.pop_back();
    return true;
}

// A text option whose UTF-8 value is handed over to convert.
void addText(CLI::App& command, const char* name, const char* description,
             std::function<void(const std::string&)> convert) {
    // TEXT is what the help shows after the option's name.
    command.add_option_function<std::string>(name, std::move(convert), description)
        ->type_name("TEXT");
}

// Flags of which at most one may be given, each setting target to its value.
template <class T> struct Choice {
    const char* flag;
    T value;
    const char* description;
};
template <class T>
void addChoice(CLI::App& command, T& target, std::initializer_list<Choice<T>> choices) {
    // Every flag excludes every other one, in both directions, so "--in --out" is a parse error.
    // The flags are added one after another, which lets usageParts join them into one
    // "[--in|--out|--toggle]" part.
    std::vector<CLI::Option*> flags;
    for (const Choice<T>& c : choices)
        flags.push_back(command.add_flag_callback(
            c.flag, [&target, value = c.value] { target = value; }, c.description));
    for (CLI::Option* a : flags)
        for (CLI::Option* b : flags)
            if (a != b)
                a->excludes(b);
}

// ---- the table --------------------------------------------------------------

// A command is one entry: its name, what it does, and a function that
// declares its arguments (with the add... helpers above for the shared ones,
// or CLI11's own calls) into a request of its own and returns what runs the
// request once the arguments are parsed. Checks between arguments go into
// the command's callback and throw CLI::ValidationError.
struct Command {
    const char* name;
    const char* summary; // what it does, for --help
    Runner (*declare)(CLI::App& command);
};

// The order here is the order of commands in the help, the usage text and boardToolCommands.
const Command Commands[] = {
    {"init",
     "makes a new board in FOLDER (the folder is made when missing): the board file with the "
     "people of FILE (or none), the office options and the lock file, with the folder's group; "
     "a folder that holds a board is refused",
     [](CLI::App& c) -> Runner {
         // The request is shared by the option callbacks and the returned runner, so the values
         // parsed are the ones the command runs with.
         auto req = std::make_shared<InitRequest>();
         addFolder(c, req->folder);
         c.add_option_function<std::string>(
              "--names", [req](const std::string& file) { req->namesFile = file; },
              "one line per person: the name, a tab and the phone number, in UTF-8")
             ->type_name("FILE")
             ->check(rule(notEmpty));
         return [req](std::ostream& out, std::ostream& err) { return boardInit(*req, out, err); };
     }},
    {"show",
     "one tab-separated line per person: slot, name, phone, status, lock, note; or the same as "
     "CSV (with a header line) or as a JSON array of objects",
     [](CLI::App& c) -> Runner {
         auto req = std::make_shared<ShowRequest>();
         addFolder(c, req->folder);
         c.add_option_function<std::string>(
              "--format",
              [req](const std::string& f) {
                  // Only the three checked values reach this point. Anything else would fall back
                  // to Tsv, which is also the default when --format is absent.
                  req->format = f == "csv"    ? ShowFormat::Csv
                                : f == "json" ? ShowFormat::Json
                                              : ShowFormat::Tsv;
              },
              "tsv (the default), csv or json")
             ->type_name("tsv|csv|json")
             ->check(rule([](const std::string& f) {
                 return f == "tsv" || f == "csv" || f == "json" ? std::string()
                                                                : "takes tsv, csv or json";
             }));
         return [req](std::ostream& out, std::ostream& err) { return boardShow(*req, out, err); };
     }},
    {"check", "whether the board file decodes, and if not, which line is wrong",
     [](CLI::App& c) -> Runner {
         auto req = std::make_shared<CheckRequest>();
         addFolder(c, req->folder);
         return [req](std::ostream& out, std::ostream& err) { return boardCheck(*req, out, err); };
     }},
    {"set", "changes one person (WHO: a slot number or a name)",
     [](CLI::App& c) -> Runner {
         using Status = SetRequest::Status;
         using LockChange = SetRequest::LockChange;
         auto req = std::make_shared<SetRequest>();
         addFolder(c, req->folder);
         addWho(c, req->who);
         addChoice<Status>(c, req->status,
                           {{"--in", Status::In, "marks WHO In"},
                            {"--out", Status::Out, "marks WHO Out"},
                            {"--toggle", Status::Toggle, "turns In to Out and Out to In"}});
         addText(c, "--note", "sets the note (UTF-8, cut to 70 characters)",
                 [req](const std::string& text) {
                     // An empty or all-blank note still sets the optional field, as one blank, so
                     // "--note ''" counts as a change and clears the note.
                     std::string note = sanitizeField(utf8ToCp1252(text), NoteLimit);
                     req->note = note.empty() ? " " : note; // a note with no content is one blank
                 });
         addChoice<LockChange>(
             c, req->lock,
             {{"--lock", LockChange::Lock, "locks the record against changes and the daily reset"},
              {"--unlock", LockChange::Unlock,
               "unlocks it; a locked record takes no other change without it"}});
         addWait(c, req->waitSeconds);
         // The callback runs after this command's arguments are parsed. The ValidationError is a
         // CLI::ParseError, so runBoardTool reports it and exits with ExitUsage.
         c.callback([req] {
             if (req->status == Status::Keep && !req->note && req->lock == LockChange::Keep)
                 throw CLI::ValidationError(
                     "nothing to change: give --in, --out, --toggle, --note, --lock or --unlock");
         });
         return [req](std::ostream& out, std::ostream& err) { return boardSet(*req, out, err); };
     }},
    {"doctor",
     "whether FOLDER is fit to hold the board: reading, writing, renaming, locking, flushing, "
     "the clock and the board's files; one line per check",
     [](CLI::App& c) -> Runner {
         auto req = std::make_shared<DoctorRequest>();
         addFolder(c, req->folder);
         return [req](std::ostream& out, std::ostream& err) { return boardDoctor(*req, out, err); };
     }},
    {"message",
     "prints WHO's messages; with --append, when the office has messages switched on, leaves "
     "one more line and creates WHO's new-message flag",
     [](CLI::App& c) -> Runner {
         auto req = std::make_shared<MessageRequest>();
         addFolder(c, req->folder);
         addWho(c, req->who);
         addText(c, "--append", "adds TEXT (UTF-8, one line) at the end of WHO's messages",
                 [req](const std::string& text) {
                     // CR and LF become spaces so the appended text stays one line of the message
                     // file.
                     std::string line = utf8ToCp1252(text);
                     for (char& ch : line)
                         if (ch == '\r' || ch == '\n')
                             ch = ' ';
                     req->append = line;
                 });
         addWait(c, req->waitSeconds);
         // Converts the folder to a held path in the way heldFolder does, on a copy, so the
         // request keeps the folder as typed.
         return [req](std::ostream& out, std::ostream& err) {
             std::string problem;
             if (!folderIsUsable(req->folder, problem)) {
                 err << Tool << ": " << problem << '\n';
                 return ExitUnreadable;
             }
             std::error_code ec;
             const std::filesystem::path folder = std::filesystem::absolute(req->folder, ec);
             if (ec) {
                 err << Tool << ": message: cannot use the folder " << req->folder << '\n';
                 return ExitUsage;
             }
             MessageRequest held = *req;
             held.folder = heldPath(folder.lexically_normal().string());
             while (held.folder.size() > 1 && held.folder.back() == '\\')
                 held.folder.pop_back();
             return boardMessage(held, out, err);
         };
     }},
    {"journal",
     "whether the office keeps a change journal and what its files hold; with "
     "--keep-days, how many days its lines are kept (0: no journal)",
     [](CLI::App& c) -> Runner {
         auto req = std::make_shared<JournalRequest>();
         addFolder(c, req->folder);
         c.add_option_function<std::string>(
              "--keep-days", [req](const std::string& text) { req->keepDays = std::stoi(text); },
              "keeps the journal's lines N days (0 to 36500; 0 switches the journal off)")
             ->type_name("N")
             ->check(rule([](const std::string& text) {
                 // The length cap of five digits keeps stoi within int before the comparison with
                 // 36500. For example, "123456" is refused without being converted.
                 const bool digits = !text.empty() && text.size() <= 5 &&
                                     text.find_first_not_of("0123456789") == std::string::npos;
                 return digits && std::stoi(text) <= 36500 ? std::string()
                                                           : "takes a number of days, 0 to 36500";
             }));
         addWait(c, req->waitSeconds);
         return [req](std::ostream& out, std::ostream& err) {
             JournalRequest held = *req;
             int rc = ExitOk;
             if (!heldFolder(held.folder, "journal", err, rc))
                 return rc;
             return boardJournal(held, out, err);
         };
     }},
    {"history",
     "the change journal's lines, oldest first: who changed what and when; of WHO only, "
     "from --since on",
     [](CLI::App& c) -> Runner {
         auto req = std::make_shared<HistoryRequest>();
         addFolder(c, req->folder);
         // Unlike addWho, WHO is not required here, so it may be left out.
         c.add_option_function<std::string>(
             "WHO", [req](const std::string& who) { req->who = who; },
             "a slot number (the person there now) or a name, as for set; the name as the "
             "journal holds it is taken first");
         c.add_option_function<std::string>(
              "--since",
              [req](const std::string& text) { req->since = parseMomentText(text, SystemClock()); },
              "only lines from TIME on: \"today\", an ISO 8601 date (2026-12-11) or date and "
              "time (2026-12-11T14:05), local time unless it ends in Z or an offset")
             ->type_name("TIME")
             ->check(rule([](const std::string& text) {
                 return parseMomentText(text, SystemClock())
                            ? std::string()
                            : "takes today, a date (2026-12-11) or a date and time "
                              "(2026-12-11T14:05)";
             }));
         c.add_option_function<std::string>(
              "--format",
              [req](const std::string& f) {
                  req->format = f == "csv"    ? HistoryFormat::Csv
                                : f == "json" ? HistoryFormat::Json
                                              : HistoryFormat::Tsv;
              },
              "tsv (the journal's own lines, the default), csv or json")
             ->type_name("tsv|csv|json")
             ->check(rule([](const std::string& f) {
                 return f == "tsv" || f == "csv" || f == "json" ? std::string()
                                                                : "takes tsv, csv or json";
             }));
         return [req](std::ostream& out, std::ostream& err) {
             HistoryRequest held = *req;
             int rc = ExitOk;
             if (!heldFolder(held.folder, "history", err, rc))
                 return rc;
             return boardHistory(held, out, err);
         };
     }},
};

// ---- usage and help, from what the table declared --------------------------

const char* const Description =
    "Makes, reads and edits the staff presence board in FOLDER, under the "
    "same lock as the desktop program.";
// Set as the parser's footer; toolHelp prints it last.
const char* const ExitCodes =
    "Exit codes: 0 done, 1 wrong arguments or unknown person, 2 the board cannot be read or "
    "written, 3 damaged board file, 4 no board file, 5 still busy after --wait, 6 the record is "
    "locked, 7 a doctor check failed, 8 messages are switched off for the office, 9 FOLDER holds "
    "a board already (init). See velmir-board(1).";
// Help lines wrap at 79 columns. An argument's description starts in column 21.
constexpr std::size_t Width = 79;
constexpr std::size_t TextColumn = 21;

// The help flag is known by its long names being exactly {"help"}, as set_help_flag gives them.
bool isHelp(const CLI::Option* o) {
    return o->get_lnames() == std::vector<std::string>{"help"};
}

std::string optionName(const CLI::Option* o) {
    // Positionals show their own name. Other options show "--" and their first long name.
    return o->get_positional() ? o->get_name(true) : "--" + o->get_lnames().front();
}

// The argument with its TYPE: "FOLDER", "--in", "--note TEXT".
std::string optionHead(const CLI::Option* o) {
    // Flags have no type name, so they show their name alone.
    if (o->get_positional() || o->get_type_name().empty())
        return optionName(o);
    return optionName(o) + " " + o->get_type_name();
}

// The parts of a command's usage after its name, in the order declared:
// "FOLDER", "WHO", "[--in|--out|--toggle]", "[--note TEXT]", ... (what may be
// left out in brackets).
std::vector<std::string> usageParts(const CLI::App& command) {
    std::vector<std::string> parts;
    const std::vector<const CLI::Option*> options = command.get_options();
    // For example, set gives FOLDER, WHO, [--in|--out|--toggle], [--note TEXT], [--lock|--unlock]
    // and [--wait SECONDS]. The help flag is skipped.
    for (std::size_t i = 0; i < options.size(); ++i) {
        const CLI::Option* o = options[i];
        if (isHelp(o))
            continue;
        // Options that exclude one another are one choice.
        std::string part = optionHead(o);
        const auto excluded = o->get_excludes();
        // Only the next options in declared order are joined, and only while the first one
        // excludes them. get_excludes holds non-const pointers, hence the cast.
        while (i + 1 < options.size() && excluded.count(const_cast<CLI::Option*>(options[i + 1])))
            part += "|" + optionHead(options[++i]);
        // A required argument stands bare; an optional one goes in brackets.
        parts.push_back(o->get_required() ? part : "[" + part + "]");
    }
    return parts;
}

std::string usageLine(const CLI::App& command) {
    std::string line = std::string(Tool) + " " + command.get_name();
    for (const std::string& part : usageParts(command))
        line += " " + part;
    return line;
}

// Appends the words to the last line of out, wrapped to Width, each further
// line indented to column.
void appendWrapped(std::string& out, const std::vector<std::string>& words, std::size_t column) {
    // Measures what is already on the last line, so wrapping goes on from there rather than from
    // column 0.
    const std::size_t lineEnd = out.rfind('\n');
    std::size_t lineLength = lineEnd == std::string::npos ? out.size() : out.size() - lineEnd - 1;
    bool first = true;
    for (const std::string& word : words) {
        // A word moves to a new line when a space and the word would pass column 79. The first
        // word never moves, so a single word longer than the line overflows it.
        if (!first && lineLength + 1 + word.size() > Width) {
            out += '\n' + std::string(column, ' ');
            lineLength = column;
        } else if (!first) {
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
        first = false;
    }
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    // Extraction splits on any whitespace, so runs of blanks and newlines in a description
    // collapse to single spaces when wrapped.
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "  HEAD               text that wraps under itself"
void appendEntry(std::string& out, const std::vector<std::string>& head, std::size_t headColumn,
                 const std::string& text) {
    out += "  ";
    appendWrapped(out, head, headColumn);
    // If the head reaches column 21 or beyond, the text starts on the next line at column 21;
    // otherwise the head is padded out to it. For example, "  FOLDER" is 8 long and gets 13
    // spaces.
    const std::size_t lineLength = out.size() - out.rfind('\n') - 1;
    if (lineLength + 1 > TextColumn)
        out += '\n' + std::string(TextColumn, ' ');
    else
        out += std::string(TextColumn - lineLength, ' ');
    appendWrapped(out, wordsOf(text), TextColumn);
    out += '\n';
}

std::string sentence(std::string text) {
    // Capitalises an initial ASCII letter and adds a full stop. For example, "changes one person
    // (WHO: a slot number or a name)" becomes "Changes one person (WHO: a slot number or a name)."
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

class ToolFormatter : public CLI::FormatterBase {
  public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        // A subcommand has a parent, so it gets the command help; the top-level app gets the tool
        // help.
        return app->get_parent() ? commandHelp(*app) : toolHelp(*app);
    }

  private:
    static std::string toolHelp(const CLI::App& tool) {
        std::string out = std::string("Usage: ") + Tool + " COMMAND FOLDER [ARGUMENTS]\n";
        appendWrapped(out, wordsOf(tool.get_description()), 0);
        out += "\n\n";
        for (const CLI::App* command : tool.get_subcommands({})) {
            std::vector<std::string> head = usageParts(*command);
            head.insert(head.begin(), command->get_name());
            // Continuation lines of a command's usage line up after "  NAME ". For set that is 2 +
            // 3 + 1, column 6.
            appendEntry(out, head, 2 + command->get_name().size() + 1, command->get_description());
        }
        // These are the tool's own options, such as --help and --version, listed after the
        // commands.
        for (const CLI::Option* o : tool.get_options())
            appendEntry(out, {optionName(o)}, 2, o->get_description());
        out += "\n";
        appendWrapped(out,
                      wordsOf(std::string("Run ") + Tool +
                              " COMMAND --help for what a command's arguments do."),
                      0);
        out += "\n\n";
        appendWrapped(out, wordsOf(tool.get_footer()), 0);
        return out + "\n";
    }

    static std::string commandHelp(const CLI::App& command) {
        std::string out = "Usage: ";
        std::vector<std::string> head = usageParts(command);
        head.insert(head.begin(), {Tool, command.get_name()});
        // The 7 is the length of "Usage: ". For set the column is 7 + 12 + 1 + 3 + 1 = 24, under
        // the first argument.
        appendWrapped(out, head, 7 + std::string(Tool).size() + 1 + command.get_name().size() + 1);
        out += "\n";
        appendWrapped(out, wordsOf(sentence(command.get_description())), 0);
        out += "\n\n";
        const std::vector<const CLI::Option*> options = command.get_options();
        // The help flag last, after the command's own arguments.
        for (const CLI::Option* o : options)
            if (!isHelp(o))
                appendEntry(out, {optionHead(o)}, 2, o->get_description());
        for (const CLI::Option* o : options)
            if (isHelp(o))
                appendEntry(out, {optionName(o)}, 2, o->get_description());
        return out;
    }
};

// The whole tool: every command of the table declared on one parser, and the
// runner of each.
struct CommandLine {
    // CLI11 takes the description first, then the program name.
    CLI::App app{Description, Tool};
    std::vector<std::pair<CLI::App*, Runner>> runners;

    CommandLine() {
        app.formatter(std::make_shared<ToolFormatter>());
        app.set_help_flag("-h,--help", "print this help and exit");
        // The flag throws CallForVersion carrying this text, which runBoardTool prints.
        app.set_version_flag("--version", std::string(Tool) + " " + programVersion(),
                             "print the version and exit");
        app.footer(ExitCodes);
        // Exactly one command must be given; none, or a second one, is a parse error.
        app.require_subcommand(1);
        for (const Command& c : Commands) {
            CLI::App* command = app.add_subcommand(c.name, c.summary);
            // declare adds the command's arguments to its subcommand and returns its Runner, kept
            // alongside it.
            runners.emplace_back(command, c.declare(*command));
        }
    }
};

} // namespace

std::string boardToolHelp() {
    // Each call builds its own parser, so its text follows the table and parses nothing.
    CommandLine line;
    return line.app.help();
}

std::string boardToolUsage() {
    CommandLine line;
    // Seven spaces, the length of "usage: ", so every line after the first lines up with the
    // first.
    const std::string indent = "       ";
    std::string out;
    for (const CLI::App* command : line.app.get_subcommands({})) {
        out += out.empty() ? "usage: " : indent;
        std::vector<std::string> words = usageParts(*command);
        words.insert(words.begin(), {Tool, command->get_name()});
        appendWrapped(out, words,
                      indent.size() + std::string(Tool).size() + 1 + command->get_name().size() +
                          1);
        out += '\n';
    }
    return out + indent + Tool + " --help | --version\n";
}

std::vector<CommandDeclaration> boardToolCommands() {
    CommandLine line;
    std::vector<CommandDeclaration> table;
    for (const CLI::App* command : line.app.get_subcommands({})) {
        // Lists the command's named options. Positionals and the help flag are left out.
        CommandDeclaration d{command->get_name(), usageLine(*command), {}};
        for (const CLI::Option* o : command->get_options())
            if (!o->get_positional() && !isHelp(o))
                d.options.push_back(optionName(o));
        table.push_back(std::move(d));
    }
    return table;
}

int runBoardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // No arguments at all prints the short usage of every command to err.
    if (args.empty()) {
        err << boardToolUsage();
        return ExitUsage;
    }
    CommandLine line;
    CLI::App& app = line.app;
    const std::string& first = args[0];
    // The first argument must be a command of the table or an option of the tool itself. Anything
    // else gets this tool's own message before CLI11 sees it.
    const bool known = std::any_of(std::begin(Commands), std::end(Commands),
                                   [&](const Command& c) { return first == c.name; }) ||
                       app.get_option_no_throw(first) != nullptr;
    if (!known) {
        err << Tool << ": unknown " << (first.starts_with("-") ? "option" : "command") << " \""
            << first << "\"\nrun " << Tool << " --help for the commands\n";
        return ExitUsage;
    }
    // CLI11's vector overload of parse takes the arguments in reverse order, last argument first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return ExitOk;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return ExitOk;
    } catch (const CLI::ParseError& e) {
        // When a command was chosen before the error, the message and the hint name that command.
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        const std::string command = chosen.empty() ? "" : chosen.front()->get_name();
        err << Tool << ": " << (command.empty() ? "" : command + ": ") << e.what() << "\nrun "
            << Tool << (command.empty() ? "" : " " + command) << " --help for "
            << (command.empty() ? "the commands" : "its arguments") << '\n';
        return ExitUsage;
    }
    // After a successful parse exactly one command is parsed, and its runner gives the exit code.
    for (const auto& [command, run] : line.runners)
        if (command->parsed())
            return run(out, err);
    return ExitUsage; // not reached: the parse requires one command
}

} // namespace velmir
