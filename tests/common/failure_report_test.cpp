/*
 * Checks the text of a failure report and the mapping from errno values to failure numbers, by
 * fixed examples and then by a sweep over the error numbers.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "io_failure.hpp"
#include "run_stop.hpp"

namespace rc {
namespace {

std::string report(int failureNumber, std::uint32_t position) {
  char text[kFailureReportBytes];
  // The length comes from the returned count, so no terminating zero is needed.
  return std::string(text, static_cast<std::size_t>(formatFailureReport(failureNumber, position, text)));
}

// 0x0001FFFF splits into its upper and lower 16 bits, 0001 and FFFF; the failure number is padded
// with zeros, 5 to 005.
TEST(FailureReport, HasThreeDigitsAndTwoHexGroups) {
  EXPECT_EQ(report(5, 0x12AB), "Runtime error 005 at 0000:12AB.\r\n");
  EXPECT_EQ(report(200, 0x0001FFFF), "Runtime error 200 at 0001:FFFF.\r\n");
  EXPECT_EQ(report(32, 0xDEADBEEF), "Runtime error 032 at DEAD:BEEF.\r\n");
}

TEST(FailureNumbers, MapTheSystemErrors) {
  const struct {
    int errorNumber;
    int failureNumber;
  } cases[] = {{EPIPE, 32},        {EBADF, 9},      {EFBIG, 27},    {EIO, 5},
               {ENOSPC, 101},      {EDQUOT, 101},   {EROFS, 150},   {ENOMEDIUM, 152},
               {EMEDIUMTYPE, 152}, {ECONNRESET, 5}, {ETIMEDOUT, 5}, {EISDIR, 21}};
  for (const auto& c : cases)
    EXPECT_EQ(failureNumberForErrno(c.errorNumber), c.failureNumber) << c.errorNumber;
  for (int errorNumber = 1; errorNumber < 200; ++errorNumber) {
    const int failure = failureNumberForErrno(errorNumber);
    // Error numbers without a row in the table must also land in 1 to 99, on 101, or in 150 to
    // 255.
    EXPECT_TRUE(failure > 0 && failure < 256 && (failure < 100 || failure == 101 || failure >= 150))
        << errorNumber;
  }
}

}  // namespace
}  // namespace rc
