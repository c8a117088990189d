// File work of the multimedia store: checksums and folder copies.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "model/mmfiles.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/sha1.h"

namespace mmfiles {

namespace {

// Finishing a context that was given no data yields the SHA-1 of zero bytes. The 20 digest bytes
// become 28 Base64 characters, which with the terminator fill the 29 bytes of kChecksumBuffer.
void empty_checksum(char* out) {
  Sha1Context ctx;
  sha1::init(ctx);
  std::uint8_t digest[sha1::digest_size];
  sha1::final(ctx, digest);
  // kChecksumBuffer always holds a checksum; the text stays empty otherwise.
  if (sha1::checksum(digest, out, kChecksumBuffer)) out[0] = 0;
}

}  // namespace

int file_checksum(const char16_t* path, char* out) {
  if (!out) return err::fail(err::bad_parameter);
  // Filled in before the path is checked or opened, so that the early returns below leave a
  // defined text in out.
  empty_checksum(out);
  if (!path) return err::fail(err::bad_parameter);
  fileutil::Handle h = fileutil::kInvalidHandle;
  if (fileutil::open_read(&h, path, fileutil::kOpenReadOnly)) return 1;
  // Closes the handle on every return from here on. KeepLastError is there so that closing does
  // not replace the error of a failed read.
  struct Closer {
    fileutil::Handle& h;
    ~Closer() {
      if (h == fileutil::kInvalidHandle) return;
      KeepLastError keep;
      (void)fileutil::close(&h);  // only read from: a failed close loses nothing
    }
  } closer{h};
  // The size is taken once, and the loop reads that many bytes: data appended meanwhile is not
  // part of the checksum.
  uint64_t size = 0;
  if (fileutil::handle_size(h, &size)) return 1;
  // Read in pieces: a store may hold recordings of hundreds of megabytes.
  Sha1Context ctx;
  sha1::init(ctx);
  std::vector<char> buffer(1 << 16);
  uint64_t left = size;
  while (left > 0) {
    // A file of 150000 bytes is read as 65536, 65536 and 18928. The comparison is made in 64 bits
    // before the cast, so large sizes are not cut.
    const size_t n = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
    if (fileutil::read(h, buffer.data(), n)) {
      empty_checksum(out);
      return 1;
    }
    sha1::update(ctx, buffer.data(), n);
    left -= n;
  }
  std::uint8_t digest[sha1::digest_size];
  sha1::final(ctx, digest);
  return sha1::checksum(digest, out, kChecksumBuffer);
}

namespace {

// Calls itself for subfolders. The target folder is made before the listing, so empty folders are
// copied too, and an existing one is filled further. A failure leaves what was already copied.
int copy_tree(const std::string& source, const std::string& target) {
  std::u16string wide_target;
  if (!fileutil::native::to_wide(target, wide_target)) return err::fail(err::bad_parameter);
  if (!fileutil::is_directory(wide_target.c_str()) && fileutil::create_directories(wide_target.c_str())) return 1;
  std::error_code ec;
  std::filesystem::directory_iterator it(source, ec);
  if (ec) return err::fail(err::open);
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return err::fail(err::read);
    const std::filesystem::path& from = it->path();
    const std::string to = target + "/" + from.filename().string();
    // symlink_status describes the entry itself, not what a link points to; with status the link
    // test below could not work.
    const std::filesystem::file_status st = it->symlink_status(ec);
    if (ec) return err::fail(err::read);
    if (std::filesystem::is_symlink(st)) continue;  // never followed out of the tree
    if (std::filesystem::is_directory(st)) {
      if (copy_tree(from.string(), to)) return 1;
    } else if (std::filesystem::is_regular_file(st)) {
      std::u16string a, b;
      if (!fileutil::native::to_wide(from.string(), a) || !fileutil::native::to_wide(to, b))
        return err::fail(err::bad_parameter);
      if (fileutil::copy(a.c_str(), b.c_str())) return 1;
    }
  }
  return 0;
}

}  // namespace

int copy_folder(const char16_t* source, const char16_t* target) {
  std::string from, to;
  if (!fileutil::native::path(source, from) || !fileutil::native::path(target, to))
    return err::fail(err::bad_parameter);
  // Checked first because copy_tree would create the target folder before noticing that the source
  // is missing.
  if (!fileutil::is_directory(source)) return err::fail(err::not_exist);
  return copy_tree(from, to);
}

}  // namespace mmfiles
