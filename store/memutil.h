// Short-lived memory and heap helpers.
#pragma once

#include <cstddef>
#include <memory>

namespace memutil {

// A piece of the temporary ring (512 KiB). Valid until later requests wrap
// round the ring and reach it again: use it at once or copy it. Requests are
// rounded up to 8 bytes; above 393,215 bytes std::bad_alloc is thrown.
// Each thread has its own ring.
void* temp_alloc(size_t n);

// Copies n bytes; the ranges may overlap.
void copy(void* target, const void* source, size_t n);

// Heap copies of a terminated string; null gives a copy of "".
// Throws std::bad_alloc when the heap refuses.
std::unique_ptr<char[]> dup(const char* s);
std::unique_ptr<char16_t[]> dup_w(const char16_t* s);

}  // namespace memutil
