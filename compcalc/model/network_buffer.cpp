#include "compcalc/model/network_buffer.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace compcalc {

namespace {

// The size of a transparent huge page on x86-64 and most arm64 kernels. A buffer of at least one
// is aligned to it and advised, so the kernel can back it with huge pages from the first touch: on
// the 19 MB of E24 three-part keys that cut the page faults from about 4,700 to about 10.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::atomic<std::uint64_t> sharedKeyBudget = 0;
std::atomic<std::uint64_t> sharedKeyBytes = 0;  // of the buffers alive that counted against it

// reserveShared - the bytes `bytes` takes of the shared budget, 0 without one; throws std::bad_alloc
// when they are not left.
std::uint64_t reserveShared(std::uint64_t bytes) {
  const std::uint64_t budget = sharedKeyBudget.load();
  if (budget == 0) return 0;
  if (sharedKeyBytes.fetch_add(bytes) + bytes > budget) {
    sharedKeyBytes.fetch_sub(bytes);
    throw std::bad_alloc();
  }
  return bytes;
}

}  // namespace

void setSharedKeyBudget(std::uint64_t bytes) {
  sharedKeyBudget.store(bytes);
}

KeyBuffer::KeyBuffer(std::size_t size) {
  const std::size_t bytes = size * sizeof(std::uint64_t);
  const std::uint64_t reserved = reserveShared(bytes);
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
  if (!keys) {
    sharedKeyBytes.fetch_sub(reserved);
    throw std::bad_alloc();
  }
  keys_.reset(static_cast<std::uint64_t*>(keys), [reserved](std::uint64_t* unused) {
    std::free(unused);
    sharedKeyBytes.fetch_sub(reserved);
  });
}

}  // namespace compcalc
