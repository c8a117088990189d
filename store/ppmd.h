// PPMd variant I (revision 1): context modelling with a carry-less range
// coder. When the model memory runs out the model starts afresh. No end
// symbol is coded: the decoder is told how many bytes to produce.
#pragma once

#include <cstdint>
#include <memory>

#include "store/bytestream.h"

namespace ppmd {

constexpr int kMinOrder = 2;
constexpr int kMaxOrder = 16;
constexpr unsigned kMinMemoryMib = 1;
constexpr unsigned kMaxMemoryMib = 256;
// What the system writes.
constexpr int kWriteOrder = 16;
constexpr unsigned kWriteMemoryMib = 20;

class Engine;

// The model memory with the model that lives in it. The block is kept between
// runs while the size asked for stays the same.
class Model {
 public:
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Holds a block of mib MiB: the block already held when it has that size,
  // else a new one. 1 with err::bad_data outside kMinMemoryMib ..
  // kMaxMemoryMib, 1 with err::memory when it cannot be had.
  [[nodiscard]] int reserve(unsigned mib);
  // The size held in MiB (0 when none).
  unsigned memory_mib() const;

 private:
  friend int encode(Model&, int, bytestream::ByteSource&, bytestream::ByteSink&);
  friend int decode(Model&, int, bytestream::ByteSource&, bytestream::ByteSink&, uint64_t);
  std::unique_ptr<Engine> engine_;
};

// Compresses all of the input with the given model order, in the memory the
// model holds. 1 with err::bad_parameter when the order is outside
// kMinOrder .. kMaxOrder or no memory is held.
[[nodiscard]] int encode(Model& model, int order, bytestream::ByteSource& in, bytestream::ByteSink& out);

// Produces exactly length bytes. 1 with err::bad_data when the order is
// outside kMinOrder .. kMaxOrder, the input ends early or the stream is
// inconsistent; 1 with err::bad_parameter when no memory is held.
[[nodiscard]] int decode(Model& model, int order, bytestream::ByteSource& in, bytestream::ByteSink& out,
           uint64_t length);

}  // namespace ppmd
