// velmir-board's usage, --help, errors, manual page and README all say what
// its one table of commands declares: every command and option there, and
// nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "app/board_tool.h"
#include "app/board_tool_commands.h"

namespace velmir {
namespace {

// Opens the path relative to VELMIR_TEST_DATA, two folders up, in binary so line ends stay as
// written; a missing file is reported as a failure but still returns an empty string, so the
// checks that follow run on empty text.
std::string sourceFile(const std::string& path) {
    std::ifstream in(std::string(VELMIR_TEST_DATA) + "/../../" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs of blanks and line ends as one blank.
std::string normalized(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Spaces, tabs, CR and LF all count as blanks: "  a\r\n\tb " becomes "a b", since a blank
        // is never added to an empty result and a trailing one is dropped below.
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Gathers the chosen capture group of every match into a set, so repeats collapse and order is
// lost: the tests compare which names appear, not how often. multiline lets "^" match at each line
// start.
std::set<std::string> matches(const std::string& text, const std::string& pattern, int group = 1) {
    std::set<std::string> found;
    const std::regex re(pattern, std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.insert((*it)[group].str());
    return found;
}

// The text a man page's lines show, for the macros its synopsis uses: .B and
// .I join their arguments with blanks, .BR, .RB, .IR, .BI and the like
// without; .br ends a line; other requests show nothing.
std::vector<std::string> roffLines(const std::vector<std::string>& source) {
    // Starts with one empty output line, so text before any .br has a line to join.
    std::vector<std::string> lines(1);
    for (const std::string& raw : source) {
        std::string text;
        // Only a bare ".br" ends a line; ".br" followed by anything else is handled as an ordinary
        // request below.
        if (raw.rfind(".br", 0) == 0 && raw.size() == 3) {
            lines.emplace_back();
            continue;
        }
        if (!raw.empty() && raw[0] == '.') {
            // The macro name runs from after the dot to the first blank; with no blank, find gives
            // npos and the rest of the line is taken.
            const std::string macro = raw.substr(1, raw.find(' ') - 1);
            std::vector<std::string> args;
            std::string rest = raw.find(' ') == std::string::npos ? "" : raw.substr(raw.find(' '));
            for (std::size_t i = 0; i < rest.size();) {
                if (rest[i] == ' ') {
                    ++i;
                } else if (rest[i] == '"') {
                    const std::size_t end = rest.find('"', i + 1);
                    args.push_back(rest.substr(i + 1, end - i - 1));
                    i = end + 1;
                } else {
                    const std::size_t end = std::min(rest.find(' ', i), rest.size());
                    args.push_back(rest.substr(i, end - i));
                    i = end;
                }
            }
            const bool alternating = macro == "BR" || macro == "RB" || macro == "IR" ||
                                     macro == "RI" || macro == "BI" || macro == "IB";
            // Requests other than these eight macros skip the append below, so they add nothing to
            // the current line.
            if (macro != "B" && macro != "I" && !alternating)
                continue;
            for (std::size_t i = 0; i < args.size(); ++i)
                text += (i > 0 && !alternating ? " " : "") + args[i];
        } else {
            text = raw;
        }
        // Font escapes such as \fB and \fR vanish, and \- becomes a plain hyphen, as the reader
        // sees them.
        text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
        text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
        // Every shown piece joins the current line with one blank: ".B velmir-board" then ".BI
        // show \" FOLDER\"" gives "velmir-board show FOLDER".
        lines.back() += (lines.back().empty() ? "" : " ") + text;
    }
    for (std::string& line : lines)
        line = normalized(line);
    return lines;
}

// The lines of one section of a man page (".SH NAME" up to the next ".SH").
std::vector<std::string> section(const std::string& page, const std::string& name) {
    std::vector<std::string> lines;
    // The section must be present; the first getline then skips its own ".SH" header.
    std::istringstream in(page.substr(page.find(".SH " + name + "\n")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind(".SH ", 0) != 0)
        lines.push_back(line);
    return lines;
}

struct ToolRun {
    int rc;
    std::string out, err;
};

// Runs the tool in-process with string streams in place of stdout and stderr, so a test sees the
// exit code and both outputs.
ToolRun tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int rc = runBoardTool(args, out, err);
    return {rc, out.str(), err.str()};
}

// Keeps its trailing blank: cutting Tool.size() characters from a usage leaves "show FOLDER"
// without a leading blank.
const std::string Tool = "velmir-board ";
const std::string InfoLine = "velmir-board --help | --version";
// Matches long options made of lowercase words joined by single hyphens, such as --dry-run; a
// short option like -h is never matched.
const std::string OptionPattern = R"((--[a-z]+(?:-[a-z]+)*))";

class BoardToolUsage : public ::testing::Test {
  protected:
    void SetUp() override {
        // Names and options are collected into sets and usages in table order; --help and
        // --version are added because the tool itself takes them, not any one command.
        table = boardToolCommands();
        ASSERT_FALSE(table.empty());
        for (const CommandDeclaration& c : table) {
            names.insert(c.name);
            usages.push_back(c.usage);
            options.insert(c.options.begin(), c.options.end());
        }
        options.insert({"--help", "--version"});
    }
    std::vector<CommandDeclaration> table;
    std::set<std::string> names;
    std::vector<std::string> usages;
    std::set<std::string> options; // of every command, and the tool's own
};

TEST_F(BoardToolUsage, TheManualPageSaysWhatTheTableDeclares) {
    const std::string page = sourceFile("docs/man/velmir-board.1");
    // The synopsis must list the usages line for line in table order, followed by the help/version
    // line.
    std::vector<std::string> synopsis = usages;
    synopsis.push_back(InfoLine);
    EXPECT_EQ(roffLines(section(page, "SYNOPSIS")), synopsis);

    // Joining and normalizing turns ".TP" and ".BI show" on separate lines into ".TP .BI show",
    // which the pattern below expects.
    const std::string commands = normalized([&] {
        std::string text;
        for (const std::string& line : section(page, "COMMANDS"))
            text += line + "\n";
        return text;
    }());
    EXPECT_EQ(matches(commands, R"(\.TP \.BI ([a-z]+))"), names);
    // Options are sought on the whole page once \- is unescaped, so any option anywhere in it that
    // the table lacks makes the sets differ.
    std::string unescaped = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    EXPECT_EQ(matches(unescaped, OptionPattern), options);
}

TEST_F(BoardToolUsage, HelpUsageAndErrorsSayWhatTheTableDeclares) {
    // The tool's --help: one entry per command, with its usage.
    const std::string help = boardToolHelp();
    // A command entry is a line that starts with exactly two blanks, a lowercase word and a blank.
    EXPECT_EQ(matches(help, R"(^  ([a-z]+) )"), names);
    for (const std::string& usage : usages)
        EXPECT_NE(normalized(help).find(" " + usage.substr(Tool.size()) + " "), std::string::npos)
            << usage;
    EXPECT_EQ(matches(help, OptionPattern), options);
    EXPECT_EQ(tool({"--help"}).out, help);

    // Without arguments: every command's usage, and nothing more.
    const ToolRun bare = tool({});
    EXPECT_EQ(bare.rc, ExitUsage);
    std::string all = "usage:";
    for (const std::string& usage : usages)
        all += " " + usage;
    // Without arguments stderr holds "usage:" followed by every usage in table order and then the
    // help/version line, all of it one line once normalized.
    EXPECT_EQ(normalized(bare.err), all + " " + InfoLine);

    for (const CommandDeclaration& c : table) {
        SCOPED_TRACE(c.name);
        // Each command's --help: its usage, and its own options.
        const ToolRun r = tool({c.name, "--help"});
        EXPECT_EQ(r.rc, ExitOk);
        // rfind at position 0 returning 0 means the normalized output starts with this text.
        EXPECT_EQ(normalized(r.out).rfind("Usage: " + c.usage + " ", 0), 0u) << r.out;
        std::set<std::string> own(c.options.begin(), c.options.end());
        own.insert("--help");
        // A command's help names its own options and --help only; --version or another command's
        // option would make the sets differ.
        EXPECT_EQ(matches(r.out, OptionPattern), own);
        // A wrong argument: one line, and the hint to that help.
        const ToolRun wrong = tool({c.name});
        EXPECT_EQ(wrong.rc, ExitUsage);
        // Every command in the table is expected to refuse a run without arguments because FOLDER
        // is missing.
        EXPECT_EQ(wrong.err, "velmir-board: " + c.name + ": FOLDER is required\nrun velmir-board " +
                                 c.name + " --help for its arguments\n");
    }
}

TEST_F(BoardToolUsage, TheReadmeSaysWhatTheTableDeclares) {
    const std::string readme = sourceFile("README.md");
    const std::size_t from = readme.find("## The board on the command line");
    ASSERT_NE(from, std::string::npos);
    // The part runs from the heading to the next "## " heading, or to the end of the README when
    // none follows.
    const std::string part = readme.substr(from, readme.find("\n## ", from + 1) - from);
    for (const std::string& usage : usages)
        EXPECT_NE(normalized(part).find(usage), std::string::npos) << usage;
    std::set<std::string> named = matches(part, R"(velmir-board ([a-zA-Z]+))");
    // "COMMAND" is the placeholder in the general usage line, not a command, so it is dropped
    // before the names are compared exactly.
    named.erase("COMMAND");
    EXPECT_EQ(named, names);
    // The README may leave options out, but every option it names must be known to the table or
    // the tool.
    for (const std::string& option : matches(part, OptionPattern))
        EXPECT_TRUE(options.count(option)) << option;
}

TEST_F(BoardToolUsage, EveryListOfExitCodesHasTheSameCodes) {
    const auto listed = [](const std::string& text) {
        // The list runs from "Exit codes:" to the first ". "; each code follows "Exit codes:" or a
        // comma and is followed by a blank, so "Exit codes: 0 done, 2 usage. More" yields {"0",
        // "2"}.
        const std::string from = normalized(text.substr(text.find("Exit codes:")));
        return matches(from.substr(0, from.find(". ")), R"((?:Exit codes:|,) (\d+) )");
    };
    const std::set<std::string> codes = listed(boardToolHelp());
    EXPECT_EQ(codes.size(), 10u);
    EXPECT_EQ(listed(sourceFile("README.md")), codes);
    // In the man page each code is a ".TP" then ".B <code>" item of EXIT STATUS, joined here onto
    // one line.
    EXPECT_EQ(matches(normalized([&] {
                          std::string text;
                          for (const std::string& line :
                               section(sourceFile("docs/man/velmir-board.1"), "EXIT STATUS"))
                              text += line + "\n";
                          return text;
                      }()),
                      R"(\.TP \.B (\d+))"),
              codes);
}

} // namespace
} // namespace velmir
