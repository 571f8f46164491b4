// An uninitialised array of 8-byte network keys; a large one sits on huge pages where the system
// offers them. Copies share the keys: a list is written once, while it is built, and then only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace compcalc {

class KeyBuffer {
 public:
  KeyBuffer() = default;

  // KeyBuffer - room for `size` keys, left unwritten: every key is placed before it is read, so
  // zero-filling would only cost a pass over the pages. Throws std::bad_alloc, also when the keys
  // would pass the shared budget.
  explicit KeyBuffer(std::size_t size);

  std::uint64_t* data() { return keys_.get(); }
  const std::uint64_t* data() const { return keys_.get(); }
  std::uint64_t& operator[](std::size_t i) { return keys_[i]; }
  std::uint64_t operator[](std::size_t i) const { return keys_[i]; }

 private:
  std::shared_ptr<std::uint64_t[]> keys_;
};

// setSharedKeyBudget - from now on the keys of every list alive in the process together take at
// most `bytes` (0, as at the start: no bound but the system's), so that the searches running at
// once share one budget; a buffer that would pass it throws std::bad_alloc.
void setSharedKeyBudget(std::uint64_t bytes);

}  // namespace compcalc
