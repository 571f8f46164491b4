// Where compcalc's report goes and how it fits there, run end to end: the table's width on a page
// and on a real terminal, the format an --output file's name picks, an --output file that cannot
// be written found before the search, one reached through symbolic links, the mode of a replaced
// file, and a program that finds no board solver beside it or where it is installed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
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

namespace fs = std::filesystem;

// Every entry under `folder`, as paths relative to it; links are listed, not followed.
std::set<std::string> entriesUnder(const fs::path& folder, const fs::path& prefix = {}) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const fs::path name = prefix / entry.path().filename();
    names.insert(name.string());
    if (fs::is_directory(entry.symlink_status())) names.merge(entriesUnder(entry.path(), name));
  }
  return names;
}

const std::string kMissingFolder = "no/such/folder/report.txt";

// Runs `arguments` with `--output OUTPUT` in `options.folder` under 64 MiB of address space, which
// the searches below need more than: were the file checked after the search, they would end "out
// of memory" (status 3) instead. (AddressSanitizer's shadow memory alone takes more than that: its
// builds run without the limit.)
ProgramRun runWithOutput(Arguments arguments, const std::string& output, rc::testing::RunOptions options = {},
                         const std::string& input = "") {
  arguments.insert(arguments.end(), {"--output", output});
  if (!rc::testing::kAddressSanitizer) options.addressSpaceLimitBytes = 64l << 20;
  return runCompcalc(arguments, input, options);
}

TEST(Output, EverySubcommandChecksItsOutputFileBeforeItSearches) {
  const std::string board = "a: divider --vin 12 --vout 3.3 --accuracy 2% --series E48 --parts 3\n";
  const Arguments requests[] = {
      {"divider", "--vin", "12", "--vout", "3.3", "--series", "E48", "--parts", "3"},
      {"regulator", "--vref", "1.25", "--vout", "5", "--series", "E48", "--parts", "3"},
      {"timing", "--frequency", "1k", "--duty", "50%", "--series", "E48", "--parts", "3"},
      {"value", "4k7", "--series", "E48", "--parts", "3"},
      {"solve", "G = 1 + R2/R1", "--target", "G=11", "--series", "E48", "--parts", "3"},
      {"bom", "-"},
      // No search, but the same check.
      {"check", "divider", "--vin", "12", "--upper", "4k7", "--lower", "10k"},
  };
  for (const Arguments& request : requests) {
    const ProgramRun run = runWithOutput(request, kMissingFolder, {}, board);
    EXPECT_EQ(run.exitStatus, 4) << request[0];
    EXPECT_EQ(run.errors, "compcalc: --output: \"" + kMissingFolder + "\": No such file or directory\n")
        << request[0];
    EXPECT_EQ(run.console, "") << request[0];
    EXPECT_TRUE(entriesUnder(run.folder).empty()) << request[0];
  }
}

TEST(Output, AnOutputFileThatCannotBeWrittenIsRefusedBeforeTheSearchAndSaysWhy) {
  const Arguments request = {"divider", "--vin", "12", "--vout", "3.3", "--series", "E48", "--parts", "3"};
  const struct {
    const char* what;
    std::string output;
    std::string message;  // after "compcalc: --output: "
  } cases[] = {
      {"no such folder", kMissingFolder, "\"" + kMissingFolder + "\": No such file or directory"},
      {"a file for a folder", "plain/report.txt", "\"plain/report.txt\": Not a directory"},
      {"a folder", "folder", "\"folder\": Is a directory"},
      {"a link into no folder", "dangling",
       "\"dangling\" -> \"no/such/folder/report.txt\": No such file or directory"},
      {"a loop of links", "loop", "\"loop\": Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    rc::testing::RunOptions options;
    options.folder = rc::testing::scratchFolder();
    std::ofstream(options.folder / "plain") << "a file\n";
    fs::create_directory(options.folder / "folder");
    fs::create_symlink(kMissingFolder, options.folder / "dangling");
    fs::create_symlink("loop2", options.folder / "loop");
    fs::create_symlink("loop", options.folder / "loop2");
    const std::set<std::string> before = entriesUnder(options.folder);
    const ProgramRun run = runWithOutput(request, c.output, options);
    EXPECT_EQ(run.exitStatus, 4) << c.what;
    EXPECT_EQ(run.errors, "compcalc: --output: " + c.message + "\n") << c.what;
    EXPECT_EQ(entriesUnder(run.folder), before) << c.what;
    EXPECT_EQ(rc::testing::readFile(run.folder / "plain"), "a file\n") << c.what;
  }
}

TEST(Output, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
  const Arguments request = {"value", "2k", "--series", "E6", "--top", "3"};
  const std::string report = printed(request);
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // (link, what it holds), made in order
    std::string output;
    std::string target;  // the file that gets the report
  } cases[] = {
      {"a chain of links", {{"first", "second"}, {"second", "data/old.txt"}}, "first", "data/old.txt"},
      {"a relative link in another folder",
       {{"data/sub/link", "../old.txt"}},
       "data/sub/link",
       "data/old.txt"},
      {"an absolute link", {{"link", "ABSOLUTE/data/old.txt"}}, "link", "data/old.txt"},
      // What cp does: the target is created where its folder exists.
      {"a dangling link", {{"link", "data/new.txt"}}, "link", "data/new.txt"},
  };
  for (const auto& c : cases) {
    rc::testing::RunOptions options;
    options.folder = rc::testing::scratchFolder();
    fs::create_directories(options.folder / "data" / "sub");
    std::ofstream(options.folder / "data" / "old.txt") << "the old report\n";
    fs::permissions(options.folder / "data" / "old.txt", fs::perms(0604));
    for (auto [link, content] : c.links) {
      if (content.starts_with("ABSOLUTE")) content.replace(0, 8, options.folder.string());
      fs::create_symlink(content, options.folder / link);
    }
    std::set<std::string> expected = entriesUnder(options.folder);
    expected.insert(c.target);
    Arguments arguments = request;
    arguments.insert(arguments.end(), {"--output", c.output});
    const ProgramRun run = runCompcalc(arguments, "", options);
    EXPECT_EQ(run.exitStatus, 0) << c.what << ": " << run.errors;
    EXPECT_EQ(rc::testing::readFile(run.folder / c.target), report) << c.what;
    for (auto [link, content] : c.links) {
      if (content.starts_with("ABSOLUTE")) content.replace(0, 8, options.folder.string());
      EXPECT_TRUE(fs::is_symlink(run.folder / link)) << c.what << ": " << link;
      EXPECT_EQ(fs::read_symlink(run.folder / link), content) << c.what << ": " << link;
    }
    if (c.target == "data/old.txt") {
      EXPECT_EQ(fs::status(run.folder / c.target).permissions(), fs::perms(0604)) << c.what;
    }
    EXPECT_EQ(entriesUnder(run.folder), expected) << c.what;  // no temporary file left anywhere
  }
}

// /dev/stdout on a pipe leads through /proc to a pipe that no path names: it is written in place.
TEST(Output, ThroughDevStdoutIntoAPipeTheReportGoesDownThePipe) {
  const Arguments request = {"value", "2k", "--series", "E6", "--top", "3"};
  rc::testing::RunOptions options;
  options.pipeReadLimit = 1 << 20;
  Arguments arguments = request;
  arguments.insert(arguments.end(), {"--output", "/dev/stdout"});
  const ProgramRun run = runCompcalc(arguments, "", options);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.console, printed(request));
}

TEST(Output, AReplacedFileLosesItsSetIdBitsAndKeepsTheRest) {
  rc::testing::RunOptions options;
  options.folder = rc::testing::scratchFolder();
  const fs::path file = options.folder / "report.txt";
  std::ofstream(file) << "the old report\n";
  // Another owner's file, as when root replaces a user's: the new one is root's.
  const passwd* nobody = getpwnam("nobody");
  const group* nogroup = getgrnam("nogroup");
  if (geteuid() != 0 || !nobody || !nogroup) {
    std::cout << "not root, or no nobody:nogroup: the file stays the test's own\n";
  } else {
    ASSERT_EQ(chown(file.c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
  }
  ASSERT_EQ(chmod(file.c_str(), 06754), 0);
  const ProgramRun run = runCompcalc({"value", "4k7", "--output", "report.txt"}, "", options);
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  struct stat replaced {};
  ASSERT_EQ(stat(file.c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 0754u);
  EXPECT_EQ(replaced.st_uid, geteuid());
  EXPECT_NE(rc::testing::readFile(file), "the old report\n");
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
  // serve is built where libmicrohttpd is, and its module with it.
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
