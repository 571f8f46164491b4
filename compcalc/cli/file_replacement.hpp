// --output FILE: a report replaces the file whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace compcalc {

// replaceFile - writes `text` to a temporary file beside `path`, flushes it to the disk and renames
// it over `path`, so that a reader sees the old file or the whole new one. On a failure, and on
// SIGHUP, SIGINT, SIGQUIT or SIGTERM while it writes, the temporary file is removed and `path`
// is left as it was; a signal then ends the process as it would have. A symbolic link stays one:
// the file at the end of its links (at most 40) is replaced, beside it, and a dangling link's
// target is created as a plain create would. The new file gets the old one's permissions less the
// set-user-ID and set-group-ID bits, or those a plain create gives (0666 less the umask). A `path`
// that names something other than a regular file (/dev/null, a FIFO) is written in place. Throws
// OutputError `--output: "PATH": REASON`, or `--output: "PATH" -> "TARGET": REASON` for a link.
void replaceFile(const std::string& path, std::string_view text);

// requireReplaceable - throws the OutputError replaceFile would give when `path` cannot be
// written at all: its folder missing, not a folder or not writable (a temporary file is created
// there and removed), or `path` a folder. Lets a run fail before its search instead of after it.
void requireReplaceable(const std::string& path);

}  // namespace compcalc
