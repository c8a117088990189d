#include "store/compressed_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "store/base64.h"
#include "store/last_error.h"
#include "store/xml.h"

namespace {

constexpr std::string_view kChecksumTag = "<checksum/>";

// What the header at the start of a container says about its checksum.
struct HeaderCheck {
  size_t end = 0;          // the first byte after the header
  size_t checksum_at = 0;  // the offset of the 28 checksum characters
  uint8_t expected[sha1::digest_size + 3] = {};
};

// Parses the header (root `root`) from the first `bound` bytes and finds the
// checksum it carries: 10104 when the header does not parse, or its checksum
// is missing, not 20 Base64-coded bytes, or not right after its tag.
int parse_header(const char* text, size_t bound, xml& header, const char* root, HeaderCheck& out) {
  // The body behind the header is binary and carries no terminator: the
  // parse stays within the bound.
  const char* end = nullptr;
  XmlCursorHandle c = 0;
  if (bound == 0 || header.parse(&c, text, bound, &end) != 0 || !end) return err::fail(err::bad_data);
  out.end = static_cast<size_t>(end - text);

  const std::string path = std::string(root) + "/checksum";
  const char* stored = nullptr;
  if (header.get_text_ptr(0, path.c_str(), &stored) != 0 || !stored ||
      std::strlen(stored) != sha1::checksum_length)
    return err::fail(err::bad_data);
  size_t decoded = 0;
  if (base64::decode(stored, sha1::checksum_length, out.expected, sizeof out.expected, &decoded) != 0 ||
      decoded != sha1::digest_size)
    return err::fail(err::bad_data);
  // The characters the digest was taken without: those right after the tag,
  // inside the header, and the very text the header holds.
  const std::string_view head(text, out.end);
  const size_t tag = head.find(kChecksumTag);
  if (tag == std::string_view::npos) return err::fail(err::bad_data);
  out.checksum_at = tag + kChecksumTag.size();
  if (out.checksum_at + sha1::checksum_length > out.end ||
      head.compare(out.checksum_at, sha1::checksum_length, stored) != 0)
    return err::fail(err::bad_data);
  return 0;
}

int compare_digest(Sha1Context& sha, const HeaderCheck& check) {
  uint8_t digest[sha1::digest_size];
  sha1::final(sha, digest);
  return std::memcmp(digest, check.expected, sizeof digest) == 0 ? 0 : err::fail(err::checksum);
}

}  // namespace

CompressedFile::CompressedFile() : source_(*this), sink_(*this) {}

CompressedFile::~CompressedFile() {
  if (mode_ == Mode::reading) fileutil::close_read(&in_);
  out_.discard();
}

void CompressedFile::set_error(int code) {
  if (error_ == 0) error_ = code;
}

uint64_t CompressedFile::total_size() const { return mode_ == Mode::writing ? flushed_ + sink_.used() : size_; }

// Left uninitialised: only the bytes used are ever touched.
bool CompressedFile::allocate(size_t capacity) {
  buf_.reset(new (std::nothrow) uint8_t[capacity]);
  capacity_ = buf_ ? capacity : 0;
  return buf_ != nullptr;
}

// --- reading -------------------------------------------------------------------

int CompressedFile::open_read(const char16_t* path) {
  if (mode_ != Mode::closed) return err::fail(err::bad_parameter);
  if (!fileutil::is_valid_path(path)) return err::fail(err::bad_parameter);
  if (fileutil::open_read(&in_, path, fileutil::kOpenReadOnly) != 0) return 1;
  if (fileutil::handle_size(in_, &size_) != 0) {
    fileutil::close_read(&in_);
    return err::fail(err::open);
  }
  if (!allocate(static_cast<size_t>(std::min<uint64_t>(size_, kBlockSize)))) {
    fileutil::close_read(&in_);
    return err::fail(err::memory);
  }
  mode_ = Mode::reading;
  error_ = 0;
  consumed_ = filled_ = pos_ = header_end_ = 0;
  source_.reset();
  if (size_ > 0 && !load_chunk()) {
    static_cast<void>(close());  // the read failure is what counts
    return err::fail(err::read);
  }
  return 0;
}

// Reads the chunk after the buffer's bytes into the buffer.
bool CompressedFile::load_chunk() {
  consumed_ += filled_;
  filled_ = pos_ = 0;
  if (error_ != 0 || consumed_ >= size_) return false;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size_ - consumed_, capacity_));
  if (fileutil::read(in_, buf_.get(), n) != 0) {
    // The file shrank or cannot be read: what is left counts as missing.
    set_error(err::read);
    return false;
  }
  filled_ = n;
  return true;
}

bool CompressedFile::read_block(const uint8_t** data, size_t* n) {
  if (mode_ != Mode::reading) return false;
  if (pos_ == filled_ && !load_chunk()) return false;
  *data = buf_.get() + pos_;
  *n = filled_ - pos_;
  pos_ = filled_;
  return true;
}

bool CompressedFile::Source::refill() {
  size_t n = 0;
  if (!file_.read_block(&next_, &n)) return false;
  end_ = next_ + n;
  return true;
}

int CompressedFile::rewind() {
  if (mode_ != Mode::reading) return err::fail(err::bad_parameter);
  source_.reset();
  consumed_ = filled_ = pos_ = 0;
  if (fileutil::seek(in_, 0, fileutil::kSeekSet) != 0) {
    set_error(err::seek);
    return 1;
  }
  if (size_ > 0 && !load_chunk()) return err::fail(err::read);
  return 0;
}

FileTime CompressedFile::last_write() const {
  FileTime t = 0;
  // The zero time when it cannot be read: the time only informs.
  if (mode_ == Mode::reading) static_cast<void>(fileutil::handle_time(in_, &t));
  return t;
}

int CompressedFile::read_header(xml& header, const char* root, size_t limit) {
  if (mode_ != Mode::reading || consumed_ != 0 || !root) return err::fail(err::bad_parameter);
  // The header lies in the first chunk.
  HeaderCheck check;
  if (parse_header(reinterpret_cast<const char*>(buf_.get()), std::min(filled_, limit), header, root, check))
    return 1;
  header_end_ = check.end;
  const size_t at = check.checksum_at;

  char saved[sha1::checksum_length];
  std::memcpy(saved, buf_.get() + at, sizeof saved);
  std::memcpy(buf_.get() + at, kChecksumZeros, sizeof saved);
  Sha1Context sha;
  sha1::init(sha);
  sha1::update(sha, buf_.get(), filled_);
  const bool whole = filled_ == size_;
  while (load_chunk()) sha1::update(sha, buf_.get(), filled_);
  if (error_ != 0) return err::fail(error_);
  if (compare_digest(sha, check)) return 1;

  if (whole) {
    consumed_ = 0;
    filled_ = static_cast<size_t>(size_);
    std::memcpy(buf_.get() + at, saved, sizeof saved);
  } else if (rewind() != 0) {
    return 1;
  }
  pos_ = header_end_;
  source_.reset();
  return 0;
}

int CompressedFile::check_memory(const uint8_t* data, size_t size, xml& header, const char* root, size_t limit,
                                 size_t* body_at) {
  if (!data || !root || !body_at) return err::fail(err::bad_parameter);
  HeaderCheck check;
  if (parse_header(reinterpret_cast<const char*>(data), std::min(size, limit), header, root, check)) return 1;
  const size_t after = check.checksum_at + sha1::checksum_length;
  Sha1Context sha;
  sha1::init(sha);
  sha1::update(sha, data, check.checksum_at);
  sha1::update(sha, kChecksumZeros, sha1::checksum_length);
  sha1::update(sha, data + after, size - after);
  if (compare_digest(sha, check)) return 1;
  *body_at = check.end;
  return 0;
}

int CompressedFile::header_size(xml& header, const char* path, uint64_t* out) {
  const char* text = nullptr;
  if (header.get_text_ptr(0, path, &text) || !text || !*text) return err::fail(err::bad_data);
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return err::fail(err::bad_data);
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - digit) / 10) return err::fail(err::bad_data);
    v = v * 10 + digit;
  }
  *out = v;
  return 0;
}

// --- writing -------------------------------------------------------------------

int CompressedFile::open_write(const char16_t* path) {
  if (mode_ != Mode::closed) return err::fail(err::bad_parameter);
  if (!fileutil::is_valid_path(path)) return err::fail(err::bad_parameter);
  if (!allocate(kBlockSize)) return err::fail(err::memory);
  if (out_.open(path) != 0) return 1;
  mode_ = Mode::writing;
  error_ = 0;
  flushed_ = 0;
  hashing_ = false;
  sink_.reset(buf_.get(), capacity_);
  return 0;
}

int CompressedFile::write_header(const std::string& header) {
  if (mode_ != Mode::writing || total_size() != 0) return err::fail(err::bad_parameter);
  const size_t tag = header.find(kChecksumTag);
  if (tag == std::string::npos ||
      header.compare(tag + kChecksumTag.size(), sha1::checksum_length, kChecksumZeros) != 0) {
    set_error(err::bad_data);
    return err::fail(err::bad_data);
  }
  checksum_at_ = tag + kChecksumTag.size();
  sha1::init(sha_);
  hashing_ = true;
  write(header.data(), header.size());
  return 0;
}

void CompressedFile::Sink::reset(uint8_t* begin, size_t capacity) {
  begin_ = next_ = begin;
  end_ = begin + capacity;
}

void CompressedFile::Sink::write(const void* data, size_t n) {
  if (!begin_) return;  // never opened for writing
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    if (next_ == end_) flush();
    const size_t k = std::min(n, static_cast<size_t>(end_ - next_));
    std::memcpy(next_, p, k);
    next_ += k;
    p += k;
    n -= k;
  }
}

void CompressedFile::Sink::flush() {
  if (!begin_) {
    // Bytes put into a file never opened for writing go nowhere.
    next_ = &spill_;
    end_ = &spill_ + 1;
    return;
  }
  file_.flush_bytes(begin_, used());
  next_ = begin_;
}

void CompressedFile::flush_bytes(const uint8_t* data, size_t n) {
  if (n == 0 || mode_ != Mode::writing) return;
  if (hashing_) sha1::update(sha_, data, n);
  if (error_ == 0 && fileutil::write(out_.handle(), data, n) != 0) set_error(err::write);
  flushed_ += n;
}

void CompressedFile::discard() {
  if (mode_ != Mode::writing) return;
  // The buffer stays until the object goes: the sink may still point at it.
  out_.discard();
  mode_ = Mode::closed;
}

int CompressedFile::close() {
  if (mode_ == Mode::reading) {
    fileutil::close_read(&in_);
    buf_.reset();
    capacity_ = 0;
    source_.reset();
  } else if (mode_ == Mode::writing) {
    sink_.flush();
    if (error_ == 0 && hashing_) {
      uint8_t digest[sha1::digest_size];
      sha1::final(sha_, digest);
      char text[sha1::checksum_length + 1];
      if (sha1::checksum(digest, text, sizeof text) != 0 ||
          fileutil::seek(out_.handle(), static_cast<int64_t>(checksum_at_), fileutil::kSeekSet) != 0 ||
          fileutil::write(out_.handle(), text, sha1::checksum_length) != 0)
        set_error(err::write);
    }
    hashing_ = false;
    if (error_ != 0)
      out_.discard();
    else if (out_.commit() != 0)
      set_error(g_last_error);
  }
  mode_ = Mode::closed;
  if (error_ != 0) return err::fail(error_);
  return 0;
}
