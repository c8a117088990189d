// xml documents in the compress and crypt containers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/compress_container.h"
#include "store/crypt_container.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml.h"

namespace {

constexpr char kLoadTag[] = "xml::load_from_encrypted_file";

// A name in the temporary folder whose file is removed when it goes, so a
// packed save or load leaves the folder as it found it.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { drop(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int make() {
    drop();
    if (fileutil::make_temp_name(path_, fileutil::kPathBuffer)) return 1;
    made_ = true;
    return 0;
  }
  // Keeps the last error: the failure being reported is the caller's.
  void drop() {
    KeepLastError keep;
    if (made_) static_cast<void>(fileutil::remove(path_));  // a left-over name is harmless
    made_ = false;
  }
  const char16_t* path() const { return path_; }

 private:
  char16_t path_[fileutil::kPathBuffer] = {};
  bool made_ = false;
};

}  // namespace

int xml::save_packed(XmlCursorHandle cursor, const char16_t* path, int mode) {
  if (!path) return err::fail(err::bad_parameter);
  if (mode == kPackPlain) return save(cursor, path, kWriteCompact);
  if (mode != kPackCompress && mode != kPackCrypt && mode != kPackCompressCrypt)
    return err::fail(err::bad_parameter);
  TempFile text;
  if (text.make() || save(cursor, text.path(), kWriteCompact)) return 1;
  if (mode == kPackCompress) return pack::compress_file(text.path(), path);
  if (mode == kPackCrypt) return crypto::encrypt_file(text.path(), path);
  TempFile packed;
  if (packed.make() || pack::compress_file(text.path(), packed.path())) return 1;
  text.drop();
  return crypto::encrypt_file(packed.path(), path);
}

// The containers are unwrapped in memory, so the plain text of a packed file
// never lands on disk. A container's root element is only its small header:
// the document itself is parsed once, from the innermost bytes.
int xml::load_from_encrypted_file(XmlCursorHandle* cursor_out, const char16_t* path, const char* root_name) {
  if (!path) return err::fail(err::bad_parameter);
  std::unique_ptr<char[]> file_data;
  uint64_t file_size = 0;
  if (fileutil::read_all(path, file_data, &file_size)) return 1;
  // The bytes at hand: the file's, then each unwrapped layer's.
  std::vector<uint8_t> layer;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(file_data.get());
  size_t size = static_cast<size_t>(file_size);
  if (parse_loaded(cursor_out, reinterpret_cast<const char*>(data), size)) return 1;
  char root[32];
  if (get_root_name(0, root, sizeof root)) return 1;
  const std::string file = strutil::wide_to_utf8(path);
  const char* expected = root_name ? root_name : "";

  // Replaces the bytes at hand by the unwrapped ones and parses them.
  auto unwrap = [&](const char* wrapper, auto unwrapper, const char* failure) {
    if (std::strcmp(root, wrapper) != 0) return 0;
    clear();
    std::vector<uint8_t> inner;
    if (unwrapper(data, size, inner)) {
      trace::error(kLoadTag, "%s error (file=%s,type=%s)", failure, file.c_str(), expected);
      return 1;
    }
    layer.swap(inner);
    file_data.reset();
    data = layer.data();
    size = layer.size();
    if (parse_loaded(cursor_out, reinterpret_cast<const char*>(data), size)) return 1;
    return get_root_name(0, root, sizeof root);
  };
  if (unwrap("crypt", crypto::decrypt_bytes, "Decrypt") || unwrap("compress", pack::decompress_bytes, "Decompress"))
    return 1;
  if (!root_name || std::strcmp(root, root_name) == 0) return 0;
  clear();
  err::fail(err::bad_data);
  trace::error(kLoadTag, "xml root error (expected=%s,actual=%s)", root_name, root);
  return 1;
}
