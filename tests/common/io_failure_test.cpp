/*
 * Checks the mapping from errno values to failure numbers, with exact pairs first and then range
 * limits for errors 1 to 199.
 */
#include "io_failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace rc {
namespace {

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
    // A result of 0, 100, 102 to 149 or above 255 fails, whether or not the error has a row above.
    EXPECT_TRUE(failure > 0 && failure < 256 && (failure < 100 || failure == 101 || failure >= 150))
        << errorNumber;
  }
}

}  // namespace
}  // namespace rc
