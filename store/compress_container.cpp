#include "store/compress_container.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "store/compressed_file.h"
#include "store/datetime.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/lzari.h"
#include "store/lzss.h"
#include "store/ppmd.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace pack {
namespace {

constexpr char kWriteMethod[] = "d o16 m20";
constexpr char kStoredMethod[] = "n";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

// The digits at the start of text; anything too large to be in range reads as
// a value that is not.
unsigned leading_number(std::string_view text) {
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = std::min(v * 10 + static_cast<unsigned>(c - '0'), 100000u);
  }
  return v;
}

// The model memory is kept between runs of one thread while its size stays
// the same; the background save runs on a thread of its own.
ppmd::Model& thread_model() {
  thread_local ppmd::Model model;
  return model;
}

// Cuts a UTF-8 text by at least `n` bytes, never inside a character.
void cut_utf8(std::string& s, size_t n) {
  s.resize(s.size() - std::min(n, s.size()));
  size_t start = s.size();
  while (start > 0 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) {
    s.clear();
    return;
  }
  const unsigned char lead = static_cast<unsigned char>(s[start - 1]);
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (start - 1 + need > s.size()) s.resize(start - 1);
}

// The header's compact text. The stored name only informs: it is cut until
// the header fits its 1024 bytes, since a reader takes no more.
int build_header(std::string name, const char* method, uint64_t size, FileTime time, std::string& out) {
  const std::string size_text = std::to_string(size);
  const std::string time_text = datetime::format(time);
  for (;;) {
    xml doc(0);
    if (doc.create(nullptr, "compress") || doc.set_text(0, "compress/method", method) ||
        doc.set_text(0, "compress/name", name.c_str()) || doc.set_text(0, "compress/size", size_text.c_str()) ||
        doc.set_text(0, "compress/datetime", time_text.c_str()) ||
        doc.set_text(0, "compress/checksum", CompressedFile::kChecksumZeros) ||
        doc.save_to_string(0, nullptr, &out, xml::kWriteCompact))
      return err::fail(err::bad_data);
    if (out.size() <= kMaxCompressHeader) return 0;
    if (name.empty()) return err::fail(err::buffer_length);
    cut_utf8(name, out.size() - kMaxCompressHeader);
  }
}

enum class Written { done, failed, larger };

// One attempt at the container with the given method; `larger` when PPMd does
// not pay, and the container is then not written.
Written write_container(CompressedFile& in, const std::string& name, bool ppmd, const char16_t* container) {
  std::string header;
  if (build_header(name, ppmd ? kWriteMethod : kStoredMethod, in.total_size(), in.last_write(), header))
    return Written::failed;
  CompressedFile out;
  if (out.open_write(container) || out.write_header(header)) return Written::failed;
  if (ppmd) {
    ppmd::Model& model = thread_model();
    if (model.reserve(ppmd::kWriteMemoryMib) || ppmd::encode(model, ppmd::kWriteOrder, in.source(), out.sink()))
      return Written::failed;
  } else {
    const uint8_t* data;
    size_t n;
    while (in.read_block(&data, &n)) out.write(data, n);
  }
  if (in.failed()) {
    err::fail(err::read);
    return Written::failed;
  }
  if (ppmd && out.total_size() > in.total_size()) return Written::larger;
  return out.close() ? Written::failed : Written::done;
}

int copy_stored(CompressedFile& in, CompressedFile& out, uint64_t size) {
  uint64_t left = size;
  const uint8_t* data;
  size_t n;
  while (left > 0 && in.read_block(&data, &n)) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, left));
    out.write(data, k);
    left -= k;
  }
  return left == 0 ? 0 : err::fail(err::bad_data);
}

// What a parsed header says about the stored file.
struct Stored {
  Method method;
  uint64_t size = 0;
  FileTime time = 0;
};

int read_fields(xml& header, Stored& out) {
  const char* method_text = nullptr;
  const char* time_text = nullptr;
  if (header.get_text_ptr(0, "compress/method", &method_text) || !method_text) return err::fail(err::bad_data);
  if (CompressedFile::header_size(header, "compress/size", &out.size)) return 1;
  if (read_method(method_text, out.method)) return 1;
  if (header.get_text_ptr(0, "compress/datetime", &time_text) == 0 && time_text && *time_text)
    out.time = datetime::parse(time_text);
  return 0;
}

// Decodes a body coded by one of the codecs (not a stored one).
int decode(const Method& method, bytestream::ByteSource& in, bytestream::ByteSink& out, uint64_t size) {
  switch (method.kind) {
    case Method::stored:
      break;
    case Method::lzss:
      return lzss::decode(in, out, size);
    case Method::lzari:
      return lzari::decode(in, out, size);
    case Method::ppmd:
      return ppmd::decode(thread_model(), method.order, in, out, size);
  }
  return err::fail(err::bad_parameter);
}

// The model memory a method needs, taken before anything is written.
int reserve_model(const Method& method) {
  if (method.kind == Method::ppmd && thread_model().reserve(method.memory_mib)) return err::fail(err::memory);
  return 0;
}

}  // namespace

int read_method(std::string_view text, Method& out) {
  out = Method{};
  if (text.size() == 1 && lower(text[0]) == 'n') {
    out.kind = Method::stored;
    return 0;
  }
  if (starts_with_nocase(text, "lt ")) {
    out.kind = Method::lzss;
    return 0;
  }
  if (starts_with_nocase(text, "lz ")) {
    out.kind = Method::lzari;
    return 0;
  }
  if (!starts_with_nocase(text, "d ")) return err::fail(err::bad_data);
  out.kind = Method::ppmd;
  std::string_view rest = text.substr(2);
  rest = rest.substr(0, rest.find('/'));
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    const std::string_view token = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (token.empty()) continue;
    if (lower(token[0]) == 'o') out.order = static_cast<int>(leading_number(token.substr(1)));
    if (lower(token[0]) == 'm') out.memory_mib = leading_number(token.substr(1));
  }
  // The file names the model it needs: never beyond what the model supports.
  if (out.order < ppmd::kMinOrder || out.order > ppmd::kMaxOrder || out.memory_mib < ppmd::kMinMemoryMib ||
      out.memory_mib > ppmd::kMaxMemoryMib)
    return err::fail(err::bad_data);
  return 0;
}

int compress_file(const char16_t* source, const char16_t* container) {
  if (!fileutil::is_valid_path(source) || !fileutil::is_valid_path(container))
    return err::fail(err::bad_parameter);
  const std::string name = strutil::wide_to_utf8(fileutil::name_part(source));
  CompressedFile in;
  if (in.open_read(source)) return 1;
  const Written first = write_container(in, name, true, container);
  if (first == Written::done) return 0;
  if (first == Written::failed) return 1;
  if (in.rewind()) return 1;
  return write_container(in, name, false, container) == Written::done ? 0 : 1;
}

int decompress_file(const char16_t* container, const char16_t* target) {
  if (!fileutil::is_valid_path(container) || !fileutil::is_valid_path(target))
    return err::fail(err::bad_parameter);
  CompressedFile in;
  if (in.open_read(container)) return 1;
  xml header(0);
  if (in.read_header(header, "compress", kMaxCompressHeader)) return 1;
  Stored stored;
  if (read_fields(header, stored) || reserve_model(stored.method)) return 1;
  CompressedFile out;
  if (out.open_write(target)) return 1;
  int rc = stored.method.kind == Method::stored ? copy_stored(in, out, stored.size)
                                                : decode(stored.method, in.source(), out.sink(), stored.size);
  if (in.failed()) rc = err::fail(err::read);
  if (rc) return 1;  // the output is dropped with `out`
  if (out.close()) return 1;
  static_cast<void>(in.close());  // every read failure was looked at above
  // The file is whole; its time only informs.
  static_cast<void>(fileutil::set_time(target, stored.time));
  return 0;
}

int decompress_bytes(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  if (!data) return err::fail(err::bad_parameter);
  xml header(0);
  size_t body_at = 0;
  Stored stored;
  if (CompressedFile::check_memory(data, n, header, "compress", kMaxCompressHeader, &body_at) ||
      read_fields(header, stored) || reserve_model(stored.method))
    return 1;
  const uint8_t* body = data + body_at;
  const size_t body_size = n - body_at;
  try {
    if (stored.method.kind == Method::stored) {
      if (stored.size > body_size) return err::fail(err::bad_data);
      out.assign(body, body + stored.size);
      return 0;
    }
    bytestream::MemorySource in(body, body_size);
    bytestream::VectorSink sink;
    if (decode(stored.method, in, sink, stored.size)) return 1;
    out = sink.take();
  } catch (const std::bad_alloc&) {
    out.clear();
    return err::fail(err::memory);
  }
  return 0;
}

}  // namespace pack
