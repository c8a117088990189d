// xml documents in the compress and crypt containers.
#include <cstring>
#include <string>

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

int xml::load_from_encrypted_file(XmlCursorHandle* cursor_out, const char16_t* path, const char* root_name) {
  if (!path) return err::fail(err::bad_parameter);
  if (load(cursor_out, path)) return 1;
  char root[32];
  get_root_name(0, root, sizeof root);
  const std::string file = strutil::wide_to_utf8(path);
  const char* expected = root_name ? root_name : "";

  TempFile deciphered;
  if (std::strcmp(root, "crypt") == 0) {
    clear();
    if (deciphered.make() || crypto::decrypt_file(path, deciphered.path())) {
      trace::error(kLoadTag, "Decrypt error (file=%s,type=%s)", file.c_str(), expected);
      return 1;
    }
    if (load(cursor_out, deciphered.path())) return 1;
    get_root_name(0, root, sizeof root);
  }
  if (std::strcmp(root, "compress") == 0) {
    clear();
    TempFile unpacked;
    const char16_t* current = deciphered.path()[0] ? deciphered.path() : path;
    if (unpacked.make() || pack::decompress_file(current, unpacked.path())) {
      trace::error(kLoadTag, "Decompress error (file=%s,type=%s)", file.c_str(), expected);
      return 1;
    }
    deciphered.drop();
    if (load(cursor_out, unpacked.path())) return 1;
    get_root_name(0, root, sizeof root);
  }
  if (!root_name || std::strcmp(root, root_name) == 0) return 0;
  clear();
  err::fail(err::bad_data);
  trace::error(kLoadTag, "xml root error (expected=%s,actual=%s)", root_name, root);
  return 1;
}
