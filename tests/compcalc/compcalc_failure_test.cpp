// The real compcalc where things go wrong around it: standard output full or closed, memory and
// file size limits, a stop signal while --output is written, inputs it cannot read or compute.
// Every way out is a message and a documented status, never an abort, and an --output file is
// replaced whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace compcalc {
namespace {

using rc::testing::endedBy;
using rc::testing::ProgramRun;
using rc::testing::readFile;
using rc::testing::runCompcalc;
using rc::testing::RunOptions;
using Arguments = std::vector<std::string>;

// Requests without --output send their report to standard output, so one constant serves both the
// standard output cases and, with more arguments added, the --output ones.
const Arguments kDivider = {"divider", "--vin", "12", "--vout", "3.3"};
// E3 has only 10, 22 and 47 in a decade, so single parts come nowhere near: the closest pair, 22
// over 10, gives 12 × 10 / 32 = 3.75 V, about 14 % above 3.3 V against the 0.5 % allowed.
const Arguments kNothingPasses = {"divider", "--vin",   "12", "--vout",     "3.3", "--series",
                                  "E3",      "--parts", "1",  "--accuracy", "0.5%"};

// Directory iteration has no set order, so the names are sorted before they are compared with an
// exact list. Names that start with a dot are listed too, which is how a leftover temporary file
// shows up.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The first list is taken by value, so the shared constants stay as they are for the next test.
Arguments withArguments(Arguments arguments, const Arguments& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// A scratch folder holding `name` with `content`.
std::filesystem::path folderWith(const std::string& name, const std::string& content) {
  const std::filesystem::path folder = rc::testing::scratchFolder();
  // The stream is a temporary that closes at the end of this statement, so the content is in the
  // file before a program is started on the folder.
  std::ofstream(folder / name, std::ios::binary) << content;
  return folder;
}

TEST(Failures, StandardOutputThatCannotBeWrittenIsStatusFourAndSaysWhy) {
  // /dev/full opens without complaint and refuses each write with ENOSPC, so the failure shows
  // only once the text is really written out.
  const auto full = [] {
    RunOptions options;
    options.standardOutput = "/dev/full";
    return options;
  }();
  const auto closed = [] {
    RunOptions options;
    options.closeStandardOutput = true;
    return options;
  }();
  // Going over a file size limit raises SIGXFSZ, which by default kills the process; an exit
  // status with a message therefore also shows that the program outlives the signal. The expected
  // message, 42 bytes, is itself below the 100.
  const auto sizeLimited = [] {
    RunOptions options;
    options.fileSizeLimitBytes = 100;
    return options;
  }();
  const struct {
    const char* what;
    Arguments arguments;
    RunOptions options;
    const char* message;
  } cases[] = {
      {"full", kDivider, full, "compcalc: standard output: No space left on device\n"},
      {"closed", kDivider, closed, "compcalc: standard output: Bad file descriptor\n"},
      {"full when nothing passes", kNothingPasses, full,
       "compcalc: standard output: No space left on device\n"},
      {"help", {"--help"}, full, "compcalc: standard output: No space left on device\n"},
      {"subcommand help", {"timing", "--help"}, closed, "compcalc: standard output: Bad file descriptor\n"},
      {"file size limit", kDivider, sizeLimited, "compcalc: standard output: File too large\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments, "", c.options);
    // The same status is wanted where no pair passes and for help texts: a failed write outranks
    // whatever the request itself would have returned.
    EXPECT_EQ(run.exitStatus, 4) << c.what;
    EXPECT_EQ(run.errors, c.message) << c.what;
  }
}

TEST(Failures, OutOfMemoryIsStatusThreeAndSaysSo) {
  if (rc::testing::kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs far more address space than the limit";
  // Accepted requests, within the searches' byte budget, that need more than 64 MiB of address
  // space; a small request runs under the same limit.
  RunOptions limited;
  // 64 × 2^20 = 67108864 bytes.
  limited.addressSpaceLimitBytes = 64l << 20;
  // The number of three-part networks grows with about the cube of the number of values; one
  // decade of E48 alone has 48^3 = 110592 ordered triples.
  const Arguments requests[] = {
      {"timing", "--frequency", "1k", "--duty", "50%", "--series", "E48", "--parts", "3"},
      {"divider", "--vin", "12", "--vout", "3.3", "--series", "E48", "--parts", "3"},
  };
  for (const Arguments& request : requests) {
    const ProgramRun run = runCompcalc(request, "", limited);
    EXPECT_EQ(run.exitStatus, 3) << request[0];
    EXPECT_EQ(run.errors, "compcalc: out of memory\n") << request[0];
    EXPECT_EQ(run.console, "") << request[0];
  }
  // Shows that the limit leaves room to start and finish, so the failures above come from the size
  // of the requests.
  const ProgramRun small = runCompcalc({"value", "1k"}, "", limited);
  EXPECT_EQ(small.exitStatus, 0) << small.errors;
}

// An --output that fails leaves the old file as it was and no temporary file beside it.
TEST(Failures, OutputFileIsReplacedWholeOrNotAtAll) {
  const std::string old = "the old report\n";
  const struct {
    const char* what;
    Arguments more;
    // -1 stands in the two cases whose failure comes from the path and not from a size.
    long fileSizeLimitBytes;
    const char* message;
  } cases[] = {
      {"file size limit",
       {"--output", "report.txt"},
       1024,
       "compcalc: --output: \"report.txt\": File too large\n"},
      {"full device",
       {"--output", "/dev/full"},
       -1,
       "compcalc: --output: \"/dev/full\": No space left on device\n"},
      {"no such folder",
       {"--output", "no/such/folder/report.txt"},
       -1,
       "compcalc: --output: \"no/such/folder/report.txt\": No such file or directory\n"},
  };
  // Each case gets a new folder with the old report.txt, even where --output points elsewhere, so
  // a stray file or a changed report is seen in all of them. In the first case the report outgrows
  // 1024 bytes partway; writing straight into report.txt would already have lost the old text by
  // then.
  for (const auto& c : cases) {
    RunOptions options;
    options.folder = folderWith("report.txt", old);
    options.fileSizeLimitBytes = c.fileSizeLimitBytes;
    const ProgramRun run = runCompcalc(withArguments(kDivider, c.more), "", options);
    EXPECT_EQ(run.exitStatus, 4) << c.what;
    EXPECT_EQ(run.errors, c.message) << c.what;
    EXPECT_EQ(run.console, "") << c.what;
    EXPECT_EQ(readFile(run.folder / "report.txt"), old) << c.what;
    EXPECT_EQ(folderEntries(run.folder), std::vector<std::string>{"report.txt"}) << c.what;
  }
}

TEST(Failures, StopSignalWhileTheOutputIsWrittenKeepsTheOldFile) {
  // The run is held at its first write into the temporary file beside report.csv, the signal sent
  // and the run let go: the signal comes while the report is being written, whatever the load.
  const Arguments request = withArguments(kDivider, {"--format", "csv", "--output", "report.csv"});
  const std::string old = "the old report\n";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    rc::testing::StartOptions start;
    start.arguments = request;
    start.folder = folderWith("report.csv", old);
    start.captureErrors = true;
    start.traced = true;
    rc::testing::StartedProgram program("compcalc", start);
    // The first argument of write is the descriptor, looked up in the running program to get the
    // file's name. Writes to other files do not match, and the random or numbered end of the
    // temporary name does not matter, as only its start is compared.
    const auto writesTheTemporary = [&](const rc::testing::SystemCall& call) {
      return call.number == SYS_write && program.openFile(static_cast<int>(call.arguments[0]))
                                             .filename()
                                             .string()
                                             .starts_with(".report.csv.");
    };
    // Without this stop the signal could arrive before the temporary file exists or after the
    // report is finished, and the checks below would prove nothing.
    ASSERT_TRUE(program.runUntilSystemCall(writesTheTemporary)) << "signal " << signal;
    // The signal goes out while the program is still held; released first, it could finish the
    // report before the signal came.
    program.signal(signal);
    program.release();
    ASSERT_TRUE(program.endsWithin());
    EXPECT_EQ(program.ending(), endedBy(signal));
    EXPECT_EQ(readFile(program.folder() / "report.csv"), old) << "signal " << signal;
    // The temporary file did exist, since a write into it was caught, so finding report.csv alone
    // means it was removed on the way out.
    EXPECT_EQ(folderEntries(program.folder()), std::vector<std::string>{"report.csv"}) << "signal " << signal;
  }
}

TEST(Failures, OutputFileKeepsItsModeOrTakesTheUmasks) {
  const Arguments request = withArguments(kDivider, {"--output", "report.txt"});
  // The umask belongs to the whole process and is inherited by the program started here, so it is
  // put back right after the run, before any check. A new file gets 0666 & ~027 = 0640.
  const mode_t previous = umask(027);
  const ProgramRun created = runCompcalc(request);
  umask(previous);
  EXPECT_EQ(created.exitStatus, 0) << created.errors;
  EXPECT_EQ(std::filesystem::status(created.folder / "report.txt").permissions(),
            std::filesystem::perms(0640));

  RunOptions options;
  options.folder = folderWith("report.txt", "old");
  // 0604 is unlike what the usual umasks give a new file (022 gives 0644), so finding it again
  // means the mode was carried over from the old file.
  std::filesystem::permissions(options.folder / "report.txt", std::filesystem::perms(0604));
  const ProgramRun replaced = runCompcalc(request, "", options);
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.errors;
  EXPECT_EQ(std::filesystem::status(replaced.folder / "report.txt").permissions(),
            std::filesystem::perms(0604));
  // A run that left the old file alone would keep the mode too; the changed content rules that
  // out.
  EXPECT_NE(readFile(replaced.folder / "report.txt"), "old");
  EXPECT_EQ(folderEntries(replaced.folder), std::vector<std::string>{"report.txt"});
}

TEST(Failures, InputsThatCannotBeReadAreUsageErrors) {
  // A folder and /proc/self/mem can be opened, and only reading them fails: the latter because
  // nothing is mapped at address 0. /dev/zero never ends, so only the bound of 1048576 bytes (1
  // MiB) brings that read to a stop.
  const struct {
    Arguments arguments;
    const char* message;
  } cases[] = {
      {{"bom", "."}, "compcalc: .: cannot be read: Is a directory\n"},
      {{"bom", "/proc/self/mem"}, "compcalc: /proc/self/mem: cannot be read: Input/output error\n"},
      {{"value", "1k", "--values", "@."}, "compcalc: --values: \".\" cannot be read: Is a directory\n"},
      {{"value", "1k", "--prefer", "@."}, "compcalc: --prefer: \".\" cannot be read: Is a directory\n"},
      {{"value", "1k", "--values", "@missing.txt"},
       "compcalc: --values: \"missing.txt\" cannot be read: No such file or directory\n"},
      {{"value", "1k", "--values", "@/dev/zero"},
       "compcalc: --values: \"/dev/zero\" cannot be read: it holds more than 1048576 bytes\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCompcalc(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_EQ(run.errors, c.message);
    EXPECT_EQ(run.console, "") << c.message;
  }
}

TEST(Failures, TextsThatAreNotUtf8AreRefusedWithoutCopyingTheirBytes) {
  // The bytes are wrong in different ways: FF and F5 never occur in UTF-8, C0 80 is an overlong
  // zero and ED A0 80 a surrogate. Literals are split after \xff because a hex escape swallows
  // every hex digit that follows, such as the a or the 1. Messages show the bytes as visible \xFF
  // escapes, and arguments count from 1, so the one after "value" is argument 2.
  const struct {
    Arguments arguments;
    std::string input;
    const char* message;
  } cases[] = {
      {{"bom", "-", "--format", "json"},
       "\xff"
       "a: divider --ratio 0.5 --accuracy 3%\n",
       "compcalc: (standard input):1: not UTF-8 text\n"},
      {{"bom", "-"},
       "a: divider --ratio 0.5 --accuracy 3%\nb: divider --ratio 0.3 --accuracy 3% --values 1k,\xc0\x80\n",
       "compcalc: (standard input):2: not UTF-8 text\n"},
      {{"value",
        "\xff"
        "1k"},
       "",
       "compcalc: argument 2: \"\\xFF1k\" is not UTF-8 text\n"},
      {{"divider", "--vin", "1\xed\xa0\x80", "--vout", "3"},
       "",
       "compcalc: --vin: \"1\\xED\\xA0\\x80\" is not UTF-8 text\n"},
      {{"value", "1k", "--values=1k,\xf5"}, "", "compcalc: --values: \"1k,\\xF5\" is not UTF-8 text\n"},
      {{"value", "1k", "--values", "@stock.txt"},
       "",
       "compcalc: --values: \"stock.txt\" is not UTF-8 text at line 2\n"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    // The first line is good and the bad byte ends the second, which is the line the message must
    // name. Only the last case reads this file.
    options.folder = folderWith("stock.txt", "1k\n4k7\xff\n");
    const ProgramRun run = runCompcalc(c.arguments, c.input, options);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_EQ(run.errors, c.message);
    EXPECT_EQ(run.console, "") << c.message;
  }
}

}  // namespace
}  // namespace compcalc
