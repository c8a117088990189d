// Byte sources and sinks the codecs read and write through. The compressed
// file behind a container supplies and takes whole buffers; the codecs only
// see single bytes, with the common case inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bytestream {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The next byte, or -1 when the input is used up.
  int get() {
    if (next_ == end_ && !refill()) return -1;
    return *next_++;
  }

 protected:
  // Points next_ and end_ at the next block of input; false at its end.
  virtual bool refill() = 0;

  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  void put(uint8_t b) {
    if (next_ == end_) make_room();
    *next_++ = b;
  }

 protected:
  // Called with next_ == end_: takes the bytes put so far and leaves
  // next_ .. end_ with room for at least one more byte.
  virtual void make_room() = 0;

  uint8_t* next_ = nullptr;
  uint8_t* end_ = nullptr;
};

// Reads a block of memory.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size);
  // Bytes taken so far.
  size_t consumed() const { return static_cast<size_t>(next_ - begin_); }

 protected:
  bool refill() override { return false; }

 private:
  const uint8_t* begin_;
};

// Collects everything put into a growing vector.
class VectorSink : public ByteSink {
 public:
  VectorSink();
  // Hands over the bytes put so far and starts empty again.
  std::vector<uint8_t> take();

 protected:
  void make_room() override;

 private:
  std::vector<uint8_t> buf_;
};

// Writes into a caller's buffer of fixed size; bytes beyond it are dropped
// and counted as overflow.
class MemorySink : public ByteSink {
 public:
  MemorySink(void* out, size_t size);
  size_t written() const;
  bool overflowed() const { return overflow_; }

 protected:
  void make_room() override;

 private:
  uint8_t* begin_;
  uint8_t* limit_;
  uint8_t spill_ = 0;
  bool overflow_ = false;
};

}  // namespace bytestream
