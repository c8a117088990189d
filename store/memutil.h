// Short-lived memory and heap helpers.
#pragma once

#include <cstddef>

namespace memutil {

// A piece of the temporary ring (512 KiB). Valid until later requests wrap
// round the ring and reach it again: use it at once or copy it. Requests are
// rounded up to 8 bytes; above 393,215 bytes std::bad_alloc is thrown.
// Each thread has its own ring.
void* temp_alloc(size_t n);

}  // namespace memutil
