/*
 * Reads a picture file whole into memory and turns it into a chart picture that fits a person's
 * box. The first bytes choose the decoder: OpenJPEG for JPEG 2000, libtiff for TIFF, Qt's image
 * reader for the rest. The first two read through callbacks over a small struct that borrows the
 * bytes and keeps a read position. A failed decode travels up as a null QImage and becomes an
 * empty optional in load_box_photo, which also does the final shrinking.
 */
#include "charts/ui/chart_picture_loader.h"

#include <openjpeg.h>
#include <tiffio.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <cstring>

#include "charts/ui/chart_view.h"
#include "charts/ui/qt_chart_canvas.h"
#include "model/family.h"
#include "store/strutil.h"

namespace chartui {

namespace {

constexpr unsigned char kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr unsigned char kJ2kStart[] = {0xFF, 0x4F, 0xFF, 0x51};
// Larger files are no photos of a person's box.
constexpr qint64 kMaxPictureFile = 256 * 1024 * 1024;

struct MemoryStream {
  const QByteArray* bytes;
  OPJ_OFF_T at = 0;
};

OPJ_SIZE_T read_bytes(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  const OPJ_OFF_T left = s->bytes->size() - s->at;
  // OpenJPEG takes -1, not 0, as the end of the stream.
  if (left <= 0) return static_cast<OPJ_SIZE_T>(-1);
  const OPJ_SIZE_T take = std::min<OPJ_SIZE_T>(n, static_cast<OPJ_SIZE_T>(left));
  std::memcpy(buffer, s->bytes->constData() + s->at, take);
  s->at += static_cast<OPJ_OFF_T>(take);
  return take;
}
OPJ_OFF_T skip_bytes(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  // The move stops at either end of the data and the distance really moved is returned: at 90 of
  // 100 bytes, a skip of 20 gives 10.
  const OPJ_OFF_T to = std::clamp<OPJ_OFF_T>(s->at + n, 0, s->bytes->size());
  const OPJ_OFF_T moved = to - s->at;
  s->at = to;
  return moved;
}
OPJ_BOOL seek_bytes(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (n < 0 || n > s->bytes->size()) return OPJ_FALSE;
  s->at = n;
  return OPJ_TRUE;
}
void quiet(const char*, void*) {}

// A sample of a component scaled to 8 bits.
int sample8(const opj_image_comp_t& c, size_t i) {
  // Needs a precision of 1 to 31, which decode_jpeg2000 checks first. Signed samples are shifted
  // to start at zero, then scaled: a signed 12-bit -2048 becomes 0, and 2047 becomes 4095, then
  // 255 after the shift by 4.
  int v = c.data[i];
  if (c.sgnd) v += 1 << (c.prec - 1);
  if (c.prec > 8) v >>= c.prec - 8;
  else if (c.prec < 8 && c.prec > 0) v <<= 8 - c.prec;
  return std::clamp(v, 0, 255);
}

// TIFF from memory (Qt is often built without its TIFF reader).
struct TiffSource {
  const QByteArray* bytes;
  toff_t at = 0;
};
tmsize_t tiff_read(thandle_t h, void* buffer, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  const toff_t size = static_cast<toff_t>(s->bytes->size());
  // tiff_seek may leave the position past the end; this test keeps the unsigned size - at from
  // wrapping round.
  if (n <= 0 || s->at >= size) return 0;
  const tmsize_t take = static_cast<tmsize_t>(std::min<toff_t>(static_cast<toff_t>(n), size - s->at));
  std::memcpy(buffer, s->bytes->constData() + s->at, static_cast<size_t>(take));
  s->at += static_cast<toff_t>(take);
  return take;
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  const toff_t size = static_cast<toff_t>(s->bytes->size());
  toff_t to = offset;
  // toff_t is unsigned, so a step back arrives as a huge number and the sum wraps to the right
  // place: 100 plus an offset of -4 gives 96.
  if (whence == SEEK_CUR) to = s->at + offset;
  if (whence == SEEK_END) to = size + offset;
  s->at = to;
  return to;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<toff_t>(static_cast<TiffSource*>(h)->bytes->size()); }
// Returning 0 says that nothing is mapped, so libtiff reads through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}
void tiff_quiet(const char*, const char*, va_list) {}

bool is_tiff(const QByteArray& head) {
  // The length of 4 is given because the marks hold a zero byte; without it "MM\0*" would shrink
  // to "MM" and match far more files.
  return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4));
}

QImage decode_tiff(const QByteArray& bytes) {
  // libtiff's handlers are global to the process, so this silences other users of the library too.
  TIFFSetErrorHandler(tiff_quiet);
  TIFFSetWarningHandler(tiff_quiet);
  TiffSource source{&bytes};
  TIFF* tiff = TIFFClientOpen("picture", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                              tiff_map, tiff_unmap);
  if (!tiff) return {};
  uint32_t w = 0, h = 0;
  QImage out;
  // A missing tag leaves its size at 0, which the range check below turns into a null image.
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  // Pictures beyond 16k pixels a side are no box photos.
  if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
    // At the largest size allowed this is 2^28 pixels, a raster of 1 GiB.
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    if (TIFFReadRGBAImageOriented(tiff, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      out = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
      for (uint32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.scanLine(static_cast<int>(y)));
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t p = raster[static_cast<size_t>(y) * w + x];
          // libtiff keeps red in the lowest byte, Qt in the third, so the channels are repacked:
          // opaque red 0xFF0000FF becomes 0xFFFF0000. Alpha is dropped.
          row[x] = 0xFF000000u | TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p);
        }
      }
    }
  }
  TIFFClose(tiff);
  return out;
}

}  // namespace

bool is_jpeg2000(const QByteArray& head) {
  const auto starts = [&](const unsigned char* sig, size_t n) {
    return static_cast<size_t>(head.size()) >= n && std::memcmp(head.constData(), sig, n) == 0;
  };
  return starts(kJp2Signature, sizeof kJp2Signature) || starts(kJ2kStart, sizeof kJ2kStart);
}

QImage decode_jpeg2000(const QByteArray& bytes) {
  if (!is_jpeg2000(bytes)) return {};
  // The two accepted signatures differ in their first byte, so it is enough to tell a bare
  // codestream from a JP2 file.
  const bool codestream = static_cast<unsigned char>(bytes[0]) == 0xFF;
  opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  if (!codec) return {};
  opj_set_error_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_info_handler(codec, quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  MemoryStream source{&bytes};
  opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
  opj_image_t* image = nullptr;
  QImage out;
  if (stream) {
    // No free function is given, since source lives on this stack frame; it must outlast the
    // stream.
    opj_stream_set_user_data(stream, &source, nullptr);
    opj_stream_set_user_data_length(stream, static_cast<OPJ_UINT64>(bytes.size()));
    opj_stream_set_read_function(stream, read_bytes);
    opj_stream_set_skip_function(stream, skip_bytes);
    opj_stream_set_seek_function(stream, seek_bytes);
    // The order matters: the header call creates image, and the later steps and the numcomps test
    // rely on it.
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
        opj_decode(codec, stream, image) && opj_end_decompress(codec, stream) && image->numcomps > 0) {
      const opj_image_comp_t& c0 = image->comps[0];
      const int w = static_cast<int>(c0.w), h = static_cast<int>(c0.h);
      // Every component used must be whole and of the first one's size.
      bool whole = w > 0 && h > 0 && c0.data;
      // With one or two components only the first is used, as grey; beyond three, the extra ones
      // are ignored.
      const OPJ_UINT32 used = image->numcomps >= 3 ? 3 : 1;
      for (OPJ_UINT32 k = 0; k < used && whole; ++k) {
        const opj_image_comp_t& c = image->comps[k];
        // One index serves all the components in the loop below, so a picture with colour planes
        // stored at half size is refused.
        whole = c.data && c.w == c0.w && c.h == c0.h && c.prec > 0 && c.prec <= 31;
      }
      if (whole) {
        out = QImage(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
          for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            const int r = sample8(image->comps[0], i);
            const int g = used == 3 ? sample8(image->comps[1], i) : r;
            const int b = used == 3 ? sample8(image->comps[2], i) : r;
            row[x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
          }
        }
      }
    }
  }
  // Reached after failures too, as image may already exist when a later step fails.
  if (image) opj_image_destroy(image);
  if (stream) opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  return out;
}

// shown_within only lets Qt's reader decode less; the result can still be larger than it.
QImage load_picture_file(const QString& path, QSize shown_within) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureFile) return {};
  const QByteArray bytes = file.readAll();
  QImage image;
  if (is_jpeg2000(bytes)) {
    image = decode_jpeg2000(bytes);
  } else if (is_tiff(bytes)) {
    image = decode_tiff(bytes);
  } else {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (shown_within.isValid() && full.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
      // Four times the size it is shown at, so that making it small after
      // gives the same size as from the whole picture.
      const QSize decoded = full.scaled(shown_within, Qt::KeepAspectRatio) * 4;
      // Only ever decodes smaller: 4000x3000 shown within 100x100 is read at 400x300, while
      // 300x300 is read whole. A very thin picture such as 10000x10 scales to a height of 0 and is
      // read whole too.
      if (full.width() > decoded.width() && full.height() > decoded.height() && !decoded.isEmpty())
        reader.setScaledSize(decoded);
    }
    image = reader.read();
  }
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  return image;
}

std::optional<chart::ChartPicture> load_box_photo(const std::string& path, int max_width, int max_height) {
  QImage image = load_picture_file(QString::fromStdString(path), QSize(max_width, max_height));
  if (image.isNull()) return std::nullopt;
  // Smaller pictures keep their size; nothing is enlarged here.
  if (image.width() > max_width || image.height() > max_height)
    image = image.scaled(max_width, max_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  chart::ChartPicture picture = from_qimage(image);
  if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
  return picture;
}

chart::ChartPhotoCache::Loader box_photo_loader(const family::Database& db) {
  // The loader holds a reference, so db must outlive it. Whether it is open, and its folder, are
  // looked up at each call.
  return [&db](const std::string& stored_name) -> std::optional<chart::ChartPicture> {
    if (!db.is_open()) return std::nullopt;
    return load_box_photo(chart::photo_path(strutil::wide_to_utf8(db.mmfiles_dir), stored_name));
  };
}

int photo_cache_capacity() {
  const ScreenInfo s = screen_info();
  return chart::ChartPhotoCache::capacity_for(s.width, s.height);
}

}  // namespace chartui
