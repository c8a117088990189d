// One side of a container operation (the compress and the crypt container):
// a file read or written through one buffer of at most 1 MiB.
//
// Both containers start with a compact XML header holding "<checksum/>" and
// 28 characters: the Base64 SHA-1 digest of the whole file as stored, taken
// with those 28 characters set to "0". A writer hashes every buffer it
// flushes and puts the digest into the header at close; a reader verifies it
// before anything of the body is used. Objects live for one operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "store/bytestream.h"
#include "store/datetime.h"
#include "store/fileutil.h"
#include "store/sha1.h"

class xml;

class CompressedFile {
 public:
  static constexpr size_t kBlockSize = size_t{1} << 20;
  // The checksum characters a header is written with, and hashed with.
  static constexpr char kChecksumZeros[] = "0000000000000000000000000000";
  static_assert(sizeof kChecksumZeros - 1 == sha1::checksum_length);

  CompressedFile();
  // An output that was not closed is dropped: its target stays as it was.
  ~CompressedFile();
  CompressedFile(const CompressedFile&) = delete;
  CompressedFile& operator=(const CompressedFile&) = delete;

  // --- reading ---
  // Opens a file and reads its first chunk: 10102 for a bad path, 10304 when
  // it cannot be opened or sized, 10201, 10308.
  [[nodiscard]] int open_read(const char16_t* path);
  // Parses the header (root `root`) from the first `limit` bytes at most and
  // verifies the checksum over the whole file. 10104 when the header does not
  // parse or its checksum is missing or not 20 Base64-coded bytes; 10107 when
  // the digest differs. Reading then goes on at the first byte of the body.
  [[nodiscard]] int read_header(xml& header, const char* root, size_t limit);
  // The next buffered bytes, read from the file when the buffer is used up;
  // false at the end of the file or after a read error (which is kept).
  bool read_block(const uint8_t** data, size_t* n);
  // The same bytes one at a time, for the decoders.
  bytestream::ByteSource& source() { return source_; }
  // Reading starts again at the first byte of the file.
  [[nodiscard]] int rewind();
  // The same for a container held in memory: parses the header, verifies
  // the checksum over all `size` bytes and gives the offset of the body.
  [[nodiscard]] static int check_memory(const uint8_t* data, size_t size, xml& header, const char* root, size_t limit,
                          size_t* body_at);
  // A size field of a parsed header: decimal digits only, fitting 64 bits;
  // 10104 otherwise or when it is missing.
  [[nodiscard]] static int header_size(xml& header, const char* path, uint64_t* out);
  // The bytes after the header (after read_header).
  uint64_t body_size() const { return size_ - header_end_; }
  // The input file's last-write time.
  FileTime last_write() const;

  // --- writing ---
  // Starts the replacement of a file (fileutil::AtomicFile): 10102, 10305, 10201.
  [[nodiscard]] int open_write(const char16_t* path);
  // Only on an empty output: the header text, which must hold "<checksum/>"
  // and 28 "0" (else 10104). Hashing starts with it.
  [[nodiscard]] int write_header(const std::string& header);
  void write(const void* data, size_t n) { sink_.write(data, n); }
  bytestream::ByteSink& sink() { return sink_; }
  // Drops the output: the target stays as it was.
  void discard();

  // The file's length when reading; the bytes written so far when writing.
  uint64_t total_size() const;
  // A read or write failed.
  bool failed() const { return error_ != 0; }
  // Writing: flushes, puts the checksum into the header and replaces the
  // target. Reading: closes the file. 1 with the first failure's code when
  // anything failed during the object's life (the output is then dropped).
  [[nodiscard]] int close();

 private:
  class Source final : public bytestream::ByteSource {
   public:
    explicit Source(CompressedFile& file) : file_(file) {}
    void reset() { next_ = end_ = nullptr; }

   protected:
    bool refill() override;

   private:
    CompressedFile& file_;
  };

  class Sink final : public bytestream::ByteSink {
   public:
    explicit Sink(CompressedFile& file) : file_(file) {}
    void reset(uint8_t* begin, size_t capacity);
    void write(const void* data, size_t n);
    size_t used() const { return static_cast<size_t>(next_ - begin_); }
    void flush();

   protected:
    void make_room() override { flush(); }

   private:
    CompressedFile& file_;
    uint8_t* begin_ = nullptr;
    uint8_t spill_ = 0;
  };

  enum class Mode { closed, reading, writing };

  void set_error(int code);
  bool allocate(size_t capacity);
  bool load_chunk();
  void flush_bytes(const uint8_t* data, size_t n);

  Mode mode_ = Mode::closed;
  int error_ = 0;
  std::unique_ptr<uint8_t[]> buf_;
  size_t capacity_ = 0;
  Source source_;
  Sink sink_;
  // reading
  fileutil::Handle in_ = fileutil::kInvalidHandle;
  uint64_t size_ = 0;      // the file's length
  uint64_t consumed_ = 0;  // file bytes before the buffer's first byte
  size_t filled_ = 0;      // bytes in the buffer
  size_t pos_ = 0;         // next byte in the buffer
  size_t header_end_ = 0;
  // writing
  fileutil::AtomicFile out_;
  uint64_t flushed_ = 0;
  bool hashing_ = false;
  Sha1Context sha_{};
  uint64_t checksum_at_ = 0;  // offset of the 28 checksum characters
};
