#include "compcalc/model/network_buffer.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace compcalc {

namespace {

// The size of a transparent huge page on x86-64 and most arm64 kernels. A buffer of at least one
// is aligned to it and advised, so the kernel can back it with huge pages from the first touch: on
// the 19 MB of E24 three-part keys that cut the page faults from about 4,700 to about 10.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

KeyBuffer::KeyBuffer(std::size_t size) {
  const std::size_t bytes = size * sizeof(std::uint64_t);
  void* keys = nullptr;
  if (bytes >= kHugePage) {
    keys = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
#ifdef MADV_HUGEPAGE
    // Only advice: without transparent huge pages the buffer is ordinary pages.
    if (keys) madvise(keys, bytes, MADV_HUGEPAGE);
#endif
  } else {
    keys = std::malloc(bytes > 0 ? bytes : 1);
  }
  if (!keys) throw std::bad_alloc();
  keys_.reset(static_cast<std::uint64_t*>(keys), [](std::uint64_t* unused) { std::free(unused); });
}

}  // namespace compcalc
