// The database, or the people of a chart, as a static web site: an index
// page with a draggable picture of the chart and a table of the published
// persons, one page per person, the pictures and documents those pages link
// to, and the chart's scripts. Or only the index page with the chart.
//
// The site is written into a new folder beside the index file and swapped
// in only when every file of it was written: a failure leaves the previous
// site as it was and nothing of the new one. Only a files folder that an
// earlier publication made is ever replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/export_filter.h"
#include "publishing/html_writer.h"
#include "store/datetime.h"
#include "store/result.h"

namespace family {
class Database;
}

namespace html {

// PublishFlags: the export flags (bit 0 only the selected people, bits 1 to
// 7 the kinds of data kept), and the chart alone.
constexpr int kChartOnly = 0x100;

// The tile grid of a chart as its window saved it.
struct ChartTiles {
  int tile_width = 0;
  int tile_height = 0;
  int rows = 0;
  int columns = 0;
  // A chart counts as drawn only when all four are at least 1.
  bool drawn() const { return tile_width >= 1 && tile_height >= 1 && rows >= 1 && columns >= 1; }
};

// What draws the chart's picture tiles: the chart window of the caller.
class TileProvider {
 public:
  virtual ~TileProvider() = default;
  // Writes the tiles as "<folder>/_/_i/_im/_img-<row>-<column>.jpg" and gives
  // their grid (all 0 for an empty chart, which writes nothing). False when a
  // folder or a tile could not be written.
  virtual bool save_tiles(const std::u16string& folder, ChartTiles* grid) = 0;
};

// A small picture as 0xAARRGGBB pixels, row by row from the top.
struct SitePicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

struct PublishOptions {
  // The index page; its files folder is named like it, with the extension
  // of its file name replaced by "_files".
  std::u16string index_path;
  int flags = dbexchange::kKeepAll & ~dbexchange::kKeepSettlements;
  TileProvider* chart = nullptr;  // none: no chart
  // The sex icons of the person table and pages, on white.
  SitePicture male_icon;
  SitePicture female_icon;
  // Bit 0: the caption of the window the selection was made in.
  std::u16string selection_title;
  // The day named under the heading; 0: today (UTC).
  FileTime today = 0;
  // Percent done, 0 to 100; called from the publishing thread.
  std::function<void(int percent)> progress;
};

struct PublishResult {
  enum Status {
    kOk,
    kCannotWrite,    // a file or folder could not be written: text 10507 with path
    kFolderNotOurs,  // the files folder exists but no publication made it: path
    kFilterFailed,   // the filtered copy could not be made: text 10507 with the index path
    kIsDatabase,     // the index path names the database file itself
  };
  Status status = kOk;
  std::u16string path;  // the file or folder the message names
  int persons = 0;      // persons in the table of the index page
  int pages = 0;        // person pages written
  int files = 0;        // store files copied
  int skipped = 0;      // store files left out (missing, or a name reaching outside the store)
};

// Publishes the database by the options; a failure has its code and the
// message naming the file or folder, and the result's status and path. The
// database is only read.
err::Result publish_site(family::Database& db, const PublishOptions& options, PublishResult* result = nullptr);

// --- The pieces, for the dialog and the tests ---

// The files folder of an index path: the file name's extension (from its
// last ".") replaced by "_files", appended when it has none.
std::u16string files_folder_of(std::u16string_view index_path);

// The listed name of a person: the surname, a comma (none when sg) and a
// blank, the given names, then the suffix and the title each after a blank;
// at most 240 characters. Surname and given names at most 80 each; when
// both are empty the name's whole text stands for them.
std::u16string display_name(std::u16string_view surname, std::u16string_view given, std::u16string_view text,
                            bool surname_first, std::u16string_view suffix, std::u16string_view title);

// Where a resource file of the site goes: the folder, then the sub-folders
// c1, c1c2 and c1c2c3 of the first three characters of its name (A to Z
// lower-cased), then the name itself.
std::u16string resource_path(std::u16string_view folder, std::u16string_view name);

// One path segment as it stands in a link: '%', '#', '?', quotes, brackets,
// backslashes, blanks and control characters percent-encoded.
std::u16string encode_segment(std::u16string_view segment);

// The picture as a 24-bit BMP file; with recolour, every pure white pixel
// turned into the page background RGB(228, 223, 200).
std::string bmp_file(const SitePicture& picture, bool recolour);

// The site's own scripts and the transparent dragging layer's picture.
extern const char kSiteHelpersScript[];
extern const char kDragImageScript[];
extern const unsigned char kTransparentPixel[43];

}  // namespace html
