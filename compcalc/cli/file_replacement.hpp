// --output FILE: a report replaces the file whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace compcalc {

// replaceFile - writes `text` to a temporary file beside `path`, flushes it to the disk and renames
// it over `path`, so that a reader sees the old file or the whole new one. On a failure, and on
// SIGHUP, SIGINT, SIGQUIT or SIGTERM while it writes, the temporary file is removed and `path`
// is left as it was; a signal then ends the process as it would have. The new file gets the old
// one's permissions, or those a plain create gives (0666 less the umask). A `path` that names
// something other than a regular file (/dev/null, a FIFO) is written in place. Throws
// OutputError `--output: "PATH": REASON`.
void replaceFile(const std::string& path, std::string_view text);

}  // namespace compcalc
