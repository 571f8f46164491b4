// Where compcalc's report goes and how it fits there, run end to end: the table's width on a page
// and on a real terminal, the format an --output file's name picks, and a program that finds no
// board solver beside it or where it is installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "compcalc/report/text_width.hpp"
#include "program_run.hpp"

namespace compcalc {
namespace {

using Arguments = std::vector<std::string>;
using rc::testing::ProgramRun;
using rc::testing::runCompcalc;

// The lines of a table report from its column headings to the blank line below its last row.
std::vector<std::string> tableLines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    const bool heading = line.starts_with("upper ") || line.starts_with("ra ") || line.starts_with("r1 ") ||
                         line.starts_with("network ");
    if (heading) inTable = true;
    if (inTable && line.empty()) inTable = false;
    if (inTable) lines.push_back(line);
  }
  return lines;
}

struct Console {
  std::string text;  // standard output and standard error as they came
  int status = -1;
};

// Runs `program` with standard input from /dev/null and standard output and error on one pipe, or
// on a new pseudo-terminal of `columns` columns (0: one that reports no size) without output
// processing, so that the bytes read are the program's own. $COLUMNS is `columnsVariable`, or
// unset when there is none. (The shared runner sets neither a terminal's size nor the environment.)
Console runConsole(const std::string& program, const Arguments& arguments,
                   std::optional<unsigned short> columns,
                   const std::optional<std::string>& columnsVariable = std::nullopt) {
  int reader = -1;
  int writer = -1;
  if (columns) {
    reader = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_TRUE(reader >= 0 && grantpt(reader) == 0 && unlockpt(reader) == 0);
    writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
    termios modes{};
    tcgetattr(writer, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(writer, TCSANOW, &modes);
    const winsize size{24, *columns, 0, 0};
    ioctl(writer, TIOCSWINSZ, &size);
  } else {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    reader = ends[0];
    writer = ends[1];
  }
  const pid_t child = fork();
  if (child == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(writer, 1);
    dup2(writer, 2);
    close(reader);
    if (columnsVariable) {
      setenv("COLUMNS", columnsVariable->c_str(), 1);
    } else {
      unsetenv("COLUMNS");
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(writer);
  Console console;
  char buffer[4096];
  // A terminal's reader gets EIO once the last writer has gone, a pipe's an end of file.
  for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    console.text.append(buffer, static_cast<std::size_t>(got));
  }
  close(reader);
  int status = 0;
  waitpid(child, &status, 0);
  console.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return console;
}

// The standard output of a run that succeeds without a word on standard error.
std::string printed(const Arguments& arguments, const std::string& input = "") {
  const ProgramRun run = runCompcalc(arguments, input);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  std::filesystem::remove_all(run.folder);
  return run.console;
}

const std::string kBoard =
    "a: divider --vin 12 --vout 3.3 --accuracy 2%\nb: divider --vin 5 --vout 1.8 --accuracy 2%\n";

TEST(Output, TablesOfEverySubcommandFitThePageAtTheirDefaults) {
  const Arguments requests[] = {
      {"divider", "--vin", "5", "--vout", "2.5"},
      {"divider", "--ratio", "0.3"},
      {"regulator", "--vref", "1.25", "--vout", "5"},
      {"timing", "--frequency", "38k", "--duty", "50%"},
      {"timing", "--frequency", "2", "--duty", "60%", "--circuit", "555"},
      {"value", "4k99"},
      {"value", "100n", "--capacitor"},
  };
  for (const Arguments& request : requests) {
    const std::vector<std::string> lines = tableLines(printed(request));
    ASSERT_GE(lines.size(), 2u) << request[0];
    for (const std::string& line : lines) EXPECT_LE(characterCount(line), 100u) << request[0] << ": " << line;
  }
  // The best ten candidates of each: the proof over all of them takes seconds in a debug build.
  const std::vector<std::string> board = tableLines(printed({"bom", "-", "--candidates", "10"}, kBoard));
  EXPECT_EQ(board.size(), 4u);  // a heading and a row per requirement
  for (const std::string& line : board) EXPECT_LE(characterCount(line), 100u) << line;
}

TEST(Output, WideShowsEveryColumnAndOtherwiseTheSameReport) {
  const Arguments request = {"divider", "--vin", "12", "--vout", "3.3", "--series", "E12", "--top", "3"};
  Arguments wide = request;
  wide.push_back("--wide");
  const std::string page = printed(request);
  const std::string all = printed(wide);
  const std::vector<std::string> lines = tableLines(all);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(),
            "upper               lower                     Vout       error    Vout min    Vout max       "
            "worst     "
            "current       power        Rout");
  // Outside the table, nothing changes.
  EXPECT_EQ(all.substr(0, all.find("upper ")), page.substr(0, page.find("upper ")));
  EXPECT_EQ(all.substr(all.find("\n\n", all.find("upper "))),
            page.substr(page.find("\n\n", page.find("upper "))));
}

TEST(Output, ATableOnATerminalFitsItsWidth) {
  const std::string program = rc::testing::programPath("compcalc");
  const Arguments request = {"divider", "--vin", "12", "--vout", "3.3", "--series", "E12", "--top", "3"};
  Arguments wide = request;
  wide.push_back("--wide");
  const std::string allColumns = printed(wide);
  const std::string page = printed(request);
  const auto heading = [](const std::string& report) { return tableLines(report).front(); };
  const struct {
    std::optional<unsigned short> columns;  // none: a pipe
    std::optional<std::string> columnsVariable;
    std::string expected;
  } cases[] = {
      // A terminal wider than every column shows them all.
      {200, std::nullopt, allColumns},
      // Its size wins over $COLUMNS.
      {200, "60", allColumns},
      {100, std::nullopt, page},
      // A pipe ignores $COLUMNS: what a script reads does not depend on where it started.
      {std::nullopt, "60", page},
  };
  for (const auto& c : cases) {
    const Console console = runConsole(program, request, c.columns, c.columnsVariable);
    EXPECT_EQ(console.status, 0);
    EXPECT_EQ(console.text, c.expected) << c.columns.value_or(0);
  }
  // Narrower: the least important columns go first; the worst error stays.
  const Console eighty = runConsole(program, request, 80);
  EXPECT_EQ(heading(eighty.text),
            "upper               lower                     Vout    Vout min       worst");
  for (const std::string& line : tableLines(eighty.text)) EXPECT_LE(characterCount(line), 80u) << line;
  // A terminal that reports no size: $COLUMNS.
  const Console unsized = runConsole(program, request, 0, "60");
  EXPECT_EQ(heading(unsized.text), "upper               lower                    worst");
  EXPECT_EQ(heading(runConsole(program, wide, 60).text), heading(allColumns));
}

TEST(Output, TheOutputFilesExtensionPicksTheFormatThatIsNotGiven) {
  const Arguments request = {"value", "2k", "--series", "E6", "--top", "3"};
  const auto inFormat = [&](const std::string& format) {
    Arguments arguments = request;
    arguments.insert(arguments.end(), {"--format", format});
    return printed(arguments);
  };
  const struct {
    Arguments options;
    std::string file;
    std::string format;
  } cases[] = {
      {{"--output", "r.csv"}, "r.csv", "csv"},
      {{"--output", "r.JSON"}, "r.JSON", "json"},
      {{"--output", "r.txt"}, "r.txt", "table"},
      {{"--output", "csv"}, "csv", "table"},
      {{"--output", "r.csv", "--format", "json"}, "r.csv", "json"},
      {{"--format", "table", "--output", "r.json"}, "r.json", "table"},
  };
  for (const auto& c : cases) {
    Arguments arguments = request;
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = runCompcalc(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(rc::testing::readFile(run.folder / c.file), inFormat(c.format)) << c.file;
    std::filesystem::remove_all(run.folder);
  }
}

TEST(Output, WithoutItsModulesBomAndServeAreInternalErrorsAndTheRestWorks) {
  // A copy of the program alone in a folder: no module beside it, none in ../lib/.
  std::string pattern = (std::filesystem::temp_directory_path() / "compcalc_alone.XXXXXX").string();
  const std::filesystem::path folder = mkdtemp(pattern.data());
  const std::filesystem::path alone = folder / "bin" / "compcalc";
  std::filesystem::create_directory(folder / "bin");
  std::filesystem::copy_file(rc::testing::programPath("compcalc"), alone);
  const std::filesystem::path boardFile = folder / "board.txt";
  std::ofstream(boardFile) << kBoard;

  struct Case {
    Arguments arguments;
    std::string what;
    std::string module;
  };
  std::vector<Case> cases{{{"bom", boardFile}, "the board solver", "compcalc-solver.so"}};
  // serve is built where cpp-httplib is, and its module with it.
  if (std::filesystem::exists(rc::testing::programPath("compcalc-serve.so")))
    cases.push_back({{"serve", "--port", "0"}, "the server", "compcalc-serve.so"});
  for (const Case& example : cases) {
    const Console run = runConsole(alone, example.arguments, std::nullopt);
    EXPECT_EQ(run.status, 5) << example.module;
    EXPECT_TRUE(run.text.starts_with("compcalc: internal error: " + example.what + " cannot be loaded: " +
                                     (folder / "bin" / example.module).string() + ": "))
        << run.text;
    EXPECT_NE(run.text.find(folder.string() + "/lib/"), std::string::npos) << run.text;
    EXPECT_EQ(run.text.find('\n'), run.text.size() - 1) << run.text;  // one line
  }

  const Console value = runConsole(alone, {"value", "4k7"}, std::nullopt);
  EXPECT_EQ(value.status, 0) << value.text;
  EXPECT_EQ(value.text, printed({"value", "4k7"}));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace compcalc
