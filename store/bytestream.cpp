/*
 * Sets up the memory blocks behind the inline get and put, and replaces a sink's block when it is
 * full.
 */
#include "store/bytestream.h"

namespace bytestream {

MemorySource::MemorySource(const void* data, size_t size)
    : begin_(static_cast<const uint8_t*>(data)) {
  next_ = begin_;
  end_ = begin_ + (begin_ ? size : 0);
}

VectorSink::VectorSink() : buf_(4096) {
  next_ = buf_.data();
  end_ = next_ + buf_.size();
}

// The buffer is full here, so its old size is the number of bytes put. Resizing may move it, so
// both pointers are set anew.
void VectorSink::make_room() {
  const size_t used = buf_.size();
  buf_.resize(used * 2);
  next_ = buf_.data() + used;
  end_ = buf_.data() + buf_.size();
}

std::vector<uint8_t> VectorSink::take() {
  buf_.resize(static_cast<size_t>(next_ - buf_.data()));
  std::vector<uint8_t> out;
  out.swap(buf_);
  buf_.resize(4096);
  next_ = buf_.data();
  end_ = next_ + buf_.size();
  return out;
}

MemorySink::MemorySink(void* out, size_t size) : begin_(static_cast<uint8_t*>(out)) {
  next_ = begin_;
  limit_ = end_ = begin_ + (begin_ ? size : 0);
}

void MemorySink::make_room() {
  // Past the caller's buffer every byte lands in one spare cell.
  overflow_ = true;
  next_ = &spill_;
  end_ = &spill_ + 1;
}

// After an overflow next_ points into the spare cell, so the count comes from the buffer's own
// limits.
size_t MemorySink::written() const {
  return overflow_ ? static_cast<size_t>(limit_ - begin_) : static_cast<size_t>(next_ - begin_);
}

}  // namespace bytestream
