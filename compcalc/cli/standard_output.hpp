// Everything compcalc prints on standard output goes through here, so that a write that fails
// (a full disk, a closed handle) is an OutputError instead of a silent loss.
#pragma once

#include <iosfwd>
#include <string_view>

namespace compcalc {

// writeStandardOutput - writes and flushes `text`; throws OutputError "standard output: REASON"
// when the stream fails.
void writeStandardOutput(std::ostream& out, std::string_view text);

}  // namespace compcalc
