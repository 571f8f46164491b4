#include "compcalc/cli/file_replacement.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "compcalc/cli/output_error.hpp"

namespace compcalc {

namespace {

// A stop signal while the report is written removes the temporary file, then ends the process
// with the signal's own default action. Blocking the signals over the whole write instead would
// also keep the old file whole, but a stop asked for during a long write (hundreds of megabytes, a
// slow disk, fsync) would wait for its end. The handler calls only unlink and raise, both
// async-signal-safe, and reads a path that is set and cleared with the signals blocked.
constexpr std::array<int, 4> kStopSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The temporary file a stop signal removes; empty when there is none.
char gTemporary[PATH_MAX];

extern "C" void removeTemporaryAndStop(int signal) {
  if (gTemporary[0] != '\0') ::unlink(gTemporary);
  // SA_RESETHAND gave the signal its default action back, and it is blocked while this runs:
  // raised now, it ends the process as the handler returns.
  ::raise(signal);
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

// The stop signals blocked for the lifetime of the object.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~StopSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// The temporary file of one replacement, removed by a stop signal or by the destructor unless it
// was renamed; the handlers are installed for its lifetime (not over a signal someone ignores,
// such as SIGINT in a background job).
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndStop;
    action.sa_mask = stopSignals();
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
      sigaction(kStopSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
    }
    const StopSignalsBlocked blocked;
    fd_ = ::mkstemp(path_.data());
    if (fd_ >= 0) std::memcpy(gTemporary, path_.c_str(), path_.size() + 1);
  }
  ~TemporaryFile() {
    {
      const StopSignalsBlocked blocked;
      if (gTemporary[0] != '\0') ::unlink(gTemporary);
      gTemporary[0] = '\0';
    }
    if (fd_ >= 0) ::close(fd_);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }

  // close - closes the file; false with errno set when the close reports a failed write.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

  // renameTo - puts the file in place of `path`; from then on it is no longer temporary.
  bool renameTo(const std::string& path) {
    const StopSignalsBlocked blocked;
    if (::rename(path_.c_str(), path.c_str()) != 0) return false;
    gTemporary[0] = '\0';
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::array<struct sigaction, kStopSignals.size()> previous_{};
};

// The kernel's own bound on the links one path may go through.
constexpr int kMaxLinks = 40;

// Where a report goes: the path given and, when it is a symbolic link, the file its chain of links
// ends at (which need not exist), so that the link stays a link.
struct Destination {
  std::string given;
  std::string target;
};

[[noreturn]] void fail(const Destination& destination, int error) {
  const std::string link =
      destination.target == destination.given ? "" : fmt::format(" -> \"{}\"", destination.target);
  throw OutputError(fmt::format("--output: \"{}\"{}: {}", destination.given, link, std::strerror(error)));
}

// destinationOf - `path` and what its links lead to. A relative link is read from the folder of
// the link; a path whose folder cannot be read is taken as it is, and creating the temporary file
// then says why.
Destination destinationOf(const std::string& path) {
  Destination destination{path, path};
  if (path.empty()) fail(destination, ENOENT);
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(destination.target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return destination;
    if (links == kMaxLinks) fail({path, path}, ELOOP);
    std::error_code error;
    const std::filesystem::path link(destination.target);
    const std::filesystem::path next = std::filesystem::read_symlink(link, error);
    if (error) fail(destination, error.value());
    destination.target = (next.is_absolute() ? next : link.parent_path() / next).string();
  }
}

// The temporary file beside the destination's target, created; fails when it cannot be.
std::unique_ptr<TemporaryFile> temporaryBeside(const Destination& destination) {
  const std::filesystem::path target(destination.target);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string pattern = (folder / fmt::format(".{}.XXXXXX", target.filename().string())).string();
  if (pattern.size() >= sizeof gTemporary) fail(destination, ENAMETOOLONG);
  auto temporary = std::make_unique<TemporaryFile>(std::move(pattern));
  if (temporary->fd() < 0) fail(destination, errno);
  return temporary;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The mode a plain create would give: 0666 less the umask, which can only be read by setting it.
mode_t createMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The mode of the new file in place of one of `old`: its permissions without the set-user-ID and
// set-group-ID bits, since the new file belongs to whoever writes it.
mode_t replacementMode(mode_t old) {
  return old & 07777 & ~mode_t{S_ISUID | S_ISGID};
}

// writtenInPlace - whether `path` is a device, a FIFO, a socket or a pipe, which cannot be renamed
// over and must not be replaced by a file (or a folder, which then fails as one), `status` set:
// it is written through the path as given, whose links the kernel follows (/dev/stdout's to a
// pipe too, which no path names).
bool writtenInPlace(const std::string& path, struct stat& status) {
  return !path.empty() && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

void requireReplaceable(const std::string& path) {
  struct stat old {};
  if (writtenInPlace(path, old)) {
    // Opening it now could block (a FIFO) or act (a tape).
    if (S_ISDIR(old.st_mode)) fail(destinationOf(path), EISDIR);
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) fail(destinationOf(path), errno);
    return;
  }
  temporaryBeside(destinationOf(path));
}

void replaceFile(const std::string& path, std::string_view text) {
  struct stat old {};
  if (writtenInPlace(path, old)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail(destinationOf(path), errno);
    const bool written = writeAll(fd, text);
    const int error = errno;
    if (::close(fd) != 0 && written) fail(destinationOf(path), errno);
    if (!written) fail(destinationOf(path), error);
    return;
  }
  const Destination destination = destinationOf(path);
  const bool exists = ::stat(destination.target.c_str(), &old) == 0;
  const std::unique_ptr<TemporaryFile> temporary = temporaryBeside(destination);
  if (::fchmod(temporary->fd(), exists ? replacementMode(old.st_mode) : createMode()) != 0)
    fail(destination, errno);
  if (!writeAll(temporary->fd(), text) || ::fsync(temporary->fd()) != 0 || !temporary->close())
    fail(destination, errno);
  if (!temporary->renameTo(destination.target)) fail(destination, errno);
}

}  // namespace compcalc
