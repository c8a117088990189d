#include "publishing/publish_site.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "exchange/gedcom_writer.h"
#include "exchange/import_form.h"
#include "model/database.h"
#include "model/event_links.h"
#include "model/place_value.h"
#include "model/schema.h"
#include "publishing/person_html.h"
#include "publishing/publish_site_folders.h"
#include "publishing/record_reader.h"
#include "store/casefold.h"
#include "store/fileutil.h"
#include "store/forked_job.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace html {

const unsigned char kTransparentPixel[43] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                             0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                             0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                             0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxNamePart = 80;
constexpr size_t kMaxOccupation = 120;
constexpr size_t kMaxCities = 1023;
constexpr size_t kMaxDescription = 8192;
constexpr size_t kMaxContact = 128;

// The site's files below its files folder.
constexpr char16_t kHelpersName[] = u"_moo-release.js";
constexpr char16_t kDragName[] = u"_drag-image.js";
constexpr char16_t kPixelName[] = u"_transparent-pixel.gif";
constexpr char16_t kMaleWhite[] = u"_MaleW.bmp";
constexpr char16_t kMaleRecoloured[] = u"_Male.bmp";
constexpr char16_t kFemaleWhite[] = u"_FemaleW.bmp";
constexpr char16_t kFemaleRecoloured[] = u"_Female.bmp";

std::string native(const std::u16string& path) {
  std::string out;
  return fileutil::native::path(path.c_str(), out) ? out : std::string();
}

// Calls the callback only when the percentage grows.
class Progress {
 public:
  explicit Progress(const std::function<void(int)>& report) : report_(report) {}
  void set(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (!report_ || percent <= last_) return;
    last_ = percent;
    report_(percent);
  }
  // Step i of n of a stretch from..to.
  void step(int from, int to, size_t i, size_t n) {
    set(from + static_cast<int>(n ? (to - from) * static_cast<int64_t>(i) / static_cast<int64_t>(n) : 0));
  }

 private:
  const std::function<void(int)>& report_;
  int last_ = -1;
};

bool is_regular_file_no_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A store-relative name that stays inside the folder it is joined to: no
// root, no drive, no empty, "." or ".." part.
bool is_safe_relative(std::u16string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  bool first = true;
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = name.size();
    const std::u16string_view part = name.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    if (first && part.find(u':') != std::u16string_view::npos) return false;
    first = false;
    start = end + 1;
  }
  return true;
}

// The first name's parts and sg, the suffix and the title, of the person.
std::u16string person_display_name(const XmlNode* person) {
  const XmlNode* name = node_at(person, {"names", "name"});
  const std::u16string surname = wide_of(child_of(name, "surn"), kMaxNamePart);
  const std::u16string given = wide_of(child_of(name, "givn"), kMaxNamePart);
  std::u16string text;
  if (surname.empty() && given.empty()) text = wide_of(name, kMaxNameChars);
  return display_name(surname, given, text, flag_of(child_of(name, "sg")),
                      wide_of(child_of(name, "suff"), kMaxNameChars), wide_of(child_of(name, "titl"), kMaxNameChars));
}

// One row of the table of persons.
struct Row {
  int id = 0;
  std::u16string name;
  int sex = 0;  // 1 male, 2 female
  std::u16string dates;
  std::u16string occupations;
  std::u16string cities;
};

std::u16string life_dates(const XmlNode* person) {
  const XmlNode* accessories = child_of(person, "accessories");
  const XmlNode* born = child_of(accessories, "born");
  const XmlNode* dead = child_of(accessories, "dead");
  const std::u16string born_date = date_text_of(child_of(born, "date"));
  const std::u16string born_place = place_text_of(child_of(born, "place"), place::kBirthPlace);
  const std::u16string dead_date = date_text_of(child_of(dead, "date"));
  std::u16string out = born_date.empty() ? u"?" : born_date;
  if (!born_place.empty()) out += u"," + born_place;
  if (!dead_date.empty()) {
    out += u" - " + dead_date;
    const std::u16string dead_place = place_text_of(child_of(dead, "place"), place::kBirthPlace);
    if (!dead_place.empty()) out += u"," + dead_place;
  }
  return out;
}

// The row of a person; id 0 for a person without one.
Row read_row(const XmlNode* person) {
  Row row;
  row.id = id_of(child_of(person, "id"));
  if (row.id <= 0) return row;
  row.name = person_display_name(person);
  const std::string_view sex = text_of(child_of(person, "sex"));
  row.sex = sex == schema::kMale ? 1 : sex == schema::kFemale ? 2 : 0;
  row.dates = life_dates(person);
  const XmlNode* accessories = child_of(person, "accessories");
  row.occupations = wide_of(child_of(accessories, "occupations"), kMaxOccupation);
  row.cities = wide_of(child_of(accessories, "cities_names"), kMaxCities);
  return row;
}

// The persons of the copy with what the table shows, in the order of their
// names (case ignored; the document's order among equal names). The records
// are only read, a slice of them on each of a few threads, which also orders
// its own rows; the slices' orders are then merged, the earlier slice's row
// first among equal names.
std::vector<Row> read_rows(xml& doc, Progress& progress) {
  std::vector<const XmlNode*> persons;
  for_each_child(doc.find_node(0, "Family/persons"), "person", [&](const XmlNode* p) { persons.push_back(p); });
  struct Keyed {
    std::u16string folded;  // the name, every unit folded
    size_t at;              // the row's place in its slice, then among all
  };
  const auto before = [](const Keyed& a, const Keyed& b) { return a.folded < b.folded; };
  constexpr size_t kPersonsPerSlice = 4096;
  const size_t count = slices::count_for(persons.size(), kPersonsPerSlice, 8);
  std::vector<std::vector<Row>> sliced(count);
  std::vector<std::vector<Keyed>> keys(count);
  slices::run(persons.size(), count, [&](size_t slice, size_t begin, size_t end) {
    std::vector<Row>& out = sliced[slice];
    std::vector<Keyed>& order = keys[slice];
    out.reserve(end - begin);
    order.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
      Row row = read_row(persons[i]);
      if (row.id <= 0) continue;
      Keyed k{row.name, out.size()};
      for (char16_t& c : k.folded) c = strutil::fold_case_w(c);
      order.push_back(std::move(k));
      out.push_back(std::move(row));
    }
    std::stable_sort(order.begin(), order.end(), before);
  });
  progress.set(2);
  std::vector<Keyed> merged;
  size_t offset = 0;
  for (size_t slice = 0; slice < count; ++slice) {
    for (Keyed& k : keys[slice]) k.at += offset;
    offset += sliced[slice].size();
    std::vector<Keyed> next;
    next.reserve(merged.size() + keys[slice].size());
    std::merge(std::make_move_iterator(merged.begin()), std::make_move_iterator(merged.end()),
               std::make_move_iterator(keys[slice].begin()), std::make_move_iterator(keys[slice].end()),
               std::back_inserter(next), before);
    merged = std::move(next);
  }
  std::vector<Row> all;
  all.reserve(offset);
  for (std::vector<Row>& slice : sliced) std::move(slice.begin(), slice.end(), std::back_inserter(all));
  std::vector<Row> rows;
  rows.reserve(all.size());
  for (const Keyed& k : merged) rows.push_back(std::move(all[k.at]));
  progress.set(3);
  return rows;
}

// A new file with the bytes (missing folders made first).
bool write_new_file(const std::u16string& path, std::string_view bytes) {
  KeepLastError keep;
  fileutil::Handle h = fileutil::kInvalidHandle;
  bool written = fileutil::create_fresh(&h, path.c_str()) == 0;
  if (written) written = fileutil::write(h, bytes.data(), bytes.size()) == 0;
  if (h != fileutil::kInvalidHandle && fileutil::close(&h)) written = false;
  return written;
}

// The writer of the new files folder: remembers the first path that could
// not be written.
class SiteFiles {
 public:
  explicit SiteFiles(std::u16string folder) : folder_(std::move(folder)) {}
  const std::u16string& folder() const { return folder_; }
  const std::u16string& failed() const { return failed_; }
  bool ok() const { return failed_.empty(); }
  void fail(const std::u16string& path) {
    if (failed_.empty()) failed_ = path.empty() ? folder_ : path;
  }

  // The bytes as a new file (missing folders made first).
  bool write(const std::u16string& path, std::string_view bytes) {
    const bool written = write_new_file(path, bytes);
    if (!written) fail(path);
    return written;
  }
  bool write_resource(std::u16string_view name, std::string_view bytes) {
    return write(resource_path(folder_, name), bytes);
  }

 private:
  std::u16string folder_;
  std::u16string failed_;
};

// The index page, one piece after the other without line breaks.
class IndexPage {
 public:
  explicit IndexPage(std::u16string link_folder) : folder_(std::move(link_folder)) {}

  // The page as UTF-8 with another folder's name wherever it names the
  // files folder.
  std::string bytes_naming(std::u16string_view folder) const {
    HtmlOut escaped;
    escaped.append_escaped(folder);
    const std::u16string& text = out.text();
    std::u16string page;
    page.reserve(text.size() + named_.size() * folder.size());
    size_t copied = 0;
    for (const Named& n : named_) {
      page.append(text, copied, n.from - copied);
      page.append(n.escaped ? std::u16string_view(escaped.text()) : folder);
      copied = n.to;
    }
    page.append(text, copied, std::u16string::npos);
    return strutil::wide_to_utf8(page);
  }

  void write_head(const ChartTiles& chart) {
    const bool drawn = chart.drawn();
    out.append_ascii(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
        "<HTML xmlns=\"http://www.w3.org/1999/xhtml\"><HEAD>"
        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<STYLE type=\"text/css\"> BODY { padding: 0px 0px 0px 0px; margin: 10px 50px 20px 10px; font: 10pt Arial, "
        "\"Times New Roman\"; color: #000000; background-color: #e4dfc8 } </STYLE>"
        "<STYLE type=\"text/css\"> MENU { color: #000066; text-decoration: none } </STYLE>"
        "<STYLE type=\"text/css\"> MENU:hover { color: blue; text-decoration: underline } </STYLE>");
    if (drawn) {
      out.append_ascii("<STYLE type=\"text/css\"> .imageBox { z-index: 1; float: left; position: absolute } </STYLE>");
    }
    out.append_ascii("</HEAD>");
    if (drawn) {
      char vars[160];
      std::snprintf(vars, sizeof vars,
                    "var imgWidth=%d;var imgHeight=%d;var nRow=%d;var nCol=%d;var dirFiles=", chart.tile_width,
                    chart.tile_height, chart.rows, chart.columns);
      out.append_ascii("<SCRIPT type=\"text/javascript\">");
      out.append_ascii(vars);
      // The encoded name holds no quote, backslash, "<" or line break.
      out.append_raw(u'"');
      name_folder(false);
      out.append_ascii("\";</SCRIPT>");
      script(u"/_/_m/_mo/_moo-release.js");
      script(u"/_/_d/_dr/_drag-image.js");
      out.append_ascii("<BODY oncontextmenu=\"return false\">");
    } else {
      out.append_ascii("<BODY>");
    }
  }

  void write_heading(std::u16string_view database_name, std::u16string_view selection, bool selected,
                     std::u16string_view date) {
    out.append_ascii("<P><CENTER><FONT size=4><B>\"<I>");
    out.append_escaped(database_name);
    out.append_ascii("</I>\" ");
    out.append_escaped(uitext::get_plain_text(txt::kFamilyDatabase));
    out.append_ascii("<BR><BR></B></FONT>");
    if (selected) {
      out.append_ascii("<FONT size=3><B>");
      out.append_escaped(selection);
      out.append_ascii("</B></FONT><BR><BR>");
    }
    out.append_escaped(u"( " + std::u16string(date) + u" )");
    out.append_ascii("</CENTER></P><P></P>");
  }

  void write_chart_window() {
    out.append_ascii(
        "<DIV id=\"chart-window\" style=\"background-position: center 50%; overflow: hidden; width: 100%; "
        "background-repeat: no-repeat; position: relative; height: 520px; background-color: #000000; z-index: 0\">"
        "<DIV id=\"dragging-section\" style=\"border: 1px solid #aba796; z-index: 2; background-image: url('");
    link(u"/_/_t/_tr/_transparent-pixel.gif");
    out.append_ascii(
        "'); width: 100%; position: absolute; height: 520px; background-color: transparent\"></DIV></DIV><P></P>");
  }

  void write_table_start() {
    out.append_ascii(
        "<P><DIV style=\"width: 100%; height: 520px; overflow-y: auto; overflow-x: auto; border: 1px solid #aba796; "
        "background-color: #ffffff \"><TABLE align=\"left\" style=\"font: 9pt Arial;\">"
        "<TR bgcolor=\"#d3cfb3\" align=\"center\"><TH width=\"10\"></TH><TH width=\"200\">");
    out.append_escaped(uitext::get_text(txt::kColumnName));
    out.append_ascii("</TH><TH width=\"400\">");
    out.append_escaped(uitext::get_text(txt::kEventTypeBirth) + u" - " + uitext::get_text(txt::kEventTypeDeath));
    out.append_ascii("</TH><TH width=\"330\">");
    out.append_escaped(uitext::get_text(txt::kColumnOccupation));
    out.append_ascii("</TH><TH width=\"400\">");
    out.append_escaped(uitext::get_text(txt::kResidences));
    out.append_ascii("</TH></TR>");
  }

  void write_row(const Row& row) {
    out.append_ascii("<TR><TD>");
    if (row.sex) {
      out.append_ascii("<img src=\"");
      link(row.sex == 1 ? u"/_/_m/_ma/_MaleW.bmp" : u"/_/_f/_fe/_FemaleW.bmp");
      out.append_ascii("\" height=\"16\" style=\"margin-bottom: -3px;\" />");
    }
    out.append_ascii("</TD><TD><A href=\"");
    link(u"/I" + strutil::utf8_to_wide(std::to_string(row.id)) + u".html");
    out.append_ascii("\">");
    out.append_escaped(row.name);
    out.append_ascii("</A></TD><TD>");
    out.append_escaped(row.dates);
    out.append_ascii("</TD><TD>");
    out.append_escaped(row.occupations);
    out.append_ascii("</TD><TD>");
    out.append_escaped(row.cities);
    out.append_ascii("</TD></TR>");
  }

  void write_table_end() { out.append_ascii("</TABLE></DIV></P>"); }

  // The description and the authors, when there is either.
  void write_about(xml& doc) {
    const std::u16string description = wide_at(doc, 0, "Family/description", kMaxDescription);
    const bool authors = doc.exists(0, "Family/authors/author");
    if (description.empty() && !authors) return;
    out.append_ascii(
        "<P><DIV style=\"width: 100%; text-align: justify; \"><TABLE align=\"left\" width=\"100%\" "
        "style=\"font: 10pt Arial;\">");
    if (!description.empty()) {
      out.append_ascii("<TR><TD width=\"100%\">");
      append_multiline(out, description);
      out.append_ascii("</TD></TR><TR><TD>&nbsp;</TD></TR><TR><TD>&nbsp;</TD></TR>");
    }
    if (authors) {
      out.append_ascii("<TR><TD width=\"100%\">");
      out.append_escaped(uitext::get_text(txt::kEditedBy));
      out.append_ascii(":</TD></TR>");
      ScopedCursor list(doc);
      KeepLastError keep;
      if (list.open(0, "Family/authors") == 0) {
        for_each_at(doc, list.handle(), "authors/author", [&](XmlCursorHandle c) {
          const std::u16string name = wide_at(doc, c, "authors/author/name", kMaxNameChars);
          out.append_ascii("<TR><TD style=\"padding-left: 30px;\">");
          out.append_escaped(name.empty() ? u"?" : name);
          out.append_ascii("</TD></TR>");
          const std::pair<const char*, size_t> parts[] = {{"authors/author/address", kMaxPlaceChars},
                                                          {"authors/author/phone", kMaxContact},
                                                          {"authors/author/email", kMaxContact}};
          for (const auto& [path, limit] : parts) {
            const std::u16string text = wide_at(doc, c, path, limit);
            if (text.empty()) continue;
            out.append_ascii("<TR><TD style=\"padding-left: 50px;\">");
            out.append_escaped(text);
            out.append_ascii("</TD></TR>");
          }
        });
      }
    }
    out.append_ascii("</TABLE></DIV></P>");
  }

  void write_end() { out.append_ascii("</BODY></HTML>"); }

  HtmlOut out;

 private:
  // The files folder's name and the path below it, as an attribute value.
  void link(std::u16string_view below) {
    name_folder(true);
    out.append_escaped(below);
  }
  // The files folder's name, its place remembered.
  void name_folder(bool escaped) {
    const size_t from = out.size();
    if (escaped) {
      out.append_escaped(folder_);
    } else {
      out.append_raw(folder_);
    }
    named_.push_back({from, out.size(), escaped});
  }
  void script(std::u16string_view below) {
    out.append_ascii("<SCRIPT type=\"text/javascript\" src=\"");
    link(below);
    out.append_ascii("\"></SCRIPT>");
  }

  struct Named {
    size_t from;
    size_t to;
    bool escaped;
  };
  std::u16string folder_;
  std::vector<Named> named_;
};

// The database file's name without its folder and extension.
std::u16string database_title(const std::u16string& path) {
  std::u16string name = fileutil::name_part(path.c_str());
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name;
}

int finish(PublishResult* result, PublishResult::Status status, const std::u16string& path, int code) {
  if (result) {
    result->status = status;
    result->path = path;
  }
  return err::fail(code);
}

// Kept indexes and event links on a copy: every look-up of its pages
// without a walk. Without them the pages are the same, only slower.
void keep_record_indexes(xml& doc) {
  KeepLastError keep;
  if (doc.keep_indexes(0, {"Family/persons/person", "Family/couples/couple", "Family/events/event"}, "id") == 0)
    static_cast<void>(family::keep_event_links(doc));
}

// The pages still to write, in memory that the forked writers share with
// this process: each writer takes the next few rows whenever it is ready,
// so that no process idles while another still has a long share.
struct PageQueue {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
};
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the queue is shared between processes");

// One page queue in shared memory, unmapped at the end.
class SharedQueue {
 public:
  SharedQueue() {
    void* p = ::mmap(nullptr, sizeof(PageQueue), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) queue_ = new (p) PageQueue;
  }
  ~SharedQueue() {
    if (!queue_) return;
    queue_->~PageQueue();
    ::munmap(queue_, sizeof(PageQueue));
  }
  SharedQueue(const SharedQueue&) = delete;
  SharedQueue& operator=(const SharedQueue&) = delete;
  PageQueue* get() const { return queue_; }

 private:
  PageQueue* queue_ = nullptr;
};

// What each writer of person pages works with.
struct PageWriter {
  xml* doc = nullptr;
  const PersonHtmlInputs* in = nullptr;
  const std::vector<Row>* rows = nullptr;
  const std::u16string* folder = nullptr;
  PageQueue* queue = nullptr;
  Progress* progress = nullptr;  // this process only
  std::u16string failed;
};

// Writes the pages of the rows it takes from the queue until none is left
// or a writer failed: 0, or 1 with g_last_error at the first page that
// could not be written.
int write_queued_pages(PageWriter& w) {
  // Neighbouring rows stay together: a page reads about the same records as
  // the page before it.
  constexpr size_t kRowsPerTake = 16;
  const size_t n = w.rows->size();
  while (!w.queue->failed.load(std::memory_order_relaxed)) {
    const size_t begin = w.queue->next.fetch_add(kRowsPerTake);
    if (begin >= n) break;
    const size_t end = std::min(n, begin + kRowsPerTake);
    for (size_t i = begin; i < end; ++i) {
      const int id = (*w.rows)[i].id;
      const HtmlResult page = build_person_html(*w.doc, id, kPublishedPage, *w.in);
      if (!page.ok() || page.page.empty()) continue;
      const std::u16string path =
          fileutil::join_path(w.folder->c_str(), strutil::utf8_to_wide("I" + std::to_string(id) + ".html").c_str());
      if (!write_new_file(path, strutil::wide_to_utf8(page.page))) {
        w.queue->failed.store(true);
        w.failed = path;
        return err::fail(err::write);
      }
    }
    if (w.progress) w.progress->step(15, 55, end, n);
  }
  return 0;
}

int page_writer_job(void* user) { return write_queued_pages(*static_cast<PageWriter*>(user)); }

// The person pages of the copy into the site. A big database's pages are
// made by a few forked processes at once, each on its own image of the
// copies, this one among them once it has drawn the chart; the pages of a
// process that cannot be forked are taken by the others.
class PersonPages {
 public:
  PersonPages(family::Database& db, family::Database& copy, int flags, const std::vector<Row>& rows, SiteFiles& site)
      : site_(site) {
    keep_record_indexes(copy.doc);
    // The copies keep the database's ids: its index places the births.
    in_.graph = &db.graph;
    if (flags & dbexchange::kOnlySelected) {
      // The relatives outside the selection are named from a wider copy.
      dbexchange::FilterOptions wide;
      wide.flags = flags & ~dbexchange::kOnlySelected & 0xFF;
      KeepLastError keep;
      if (dbexchange::filter_document(db, full_, wide) == 0) {
        keep_record_indexes(full_.doc);
        in_.full_doc = &full_.doc;
      }
    }
    // Without shared memory the pages are all written here.
    PageQueue* queue = shared_.get() ? shared_.get() : &own_;
    writer_ = {&copy.doc, &in_, &rows, &site.folder(), queue, nullptr, {}};
  }
  PersonPages(const PersonPages&) = delete;
  PersonPages& operator=(const PersonPages&) = delete;
  // The helpers are never left running.
  ~PersonPages() { finish(nullptr); }

  // Forks the helpers, which start on the pages at once.
  void start() {
    constexpr size_t kPagesPerProcess = 1000;
    const size_t count = shared_.get() ? slices::count_for(writer_.rows->size(), kPagesPerProcess, 8) : 1;
    for (size_t t = 1; t < count; ++t) {
      KeepLastError keep;
      forked_job::Child child;
      if (forked_job::start(page_writer_job, &writer_, &child) == 0) children_.push_back(child);
    }
  }

  // Writes the pages still waiting here, unless the site failed already,
  // then collects the helpers.
  void finish(Progress* progress) {
    if (!site_.ok()) writer_.queue->failed.store(true);
    writer_.progress = progress;
    if (!writer_.queue->failed.load() && write_queued_pages(writer_)) site_.fail(writer_.failed);
    for (forked_job::Child& child : children_) {
      KeepLastError keep;
      if (forked_job::finish(&child)) site_.fail(site_.folder());
    }
    children_.clear();
  }

 private:
  SiteFiles& site_;
  family::Database full_;
  PersonHtmlInputs in_;
  SharedQueue shared_;
  PageQueue own_;
  PageWriter writer_;
  std::vector<forked_job::Child> children_;
};

// The person pages in the folder.
int count_pages(const std::u16string& folder) {
  int pages = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(native(folder), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 6 && name[0] == 'I' && name.compare(name.size() - 5, 5, ".html") == 0) ++pages;
  }
  return pages;
}

// Copies of the store files the copy still refers to.
void copy_store_files(family::Database& db, xml& doc, SiteFiles& site, Progress& progress, PublishResult* result) {
  struct File {
    std::u16string rname;
  };
  std::vector<File> files;
  {
    ScopedCursor list(doc);
    KeepLastError keep;
    if (list.open(0, "Family/mmfiles") == 0) {
      for_each_at(doc, list.handle(), "mmfiles/file", [&](XmlCursorHandle c) {
        const std::u16string rname = wide_at(doc, c, "mmfiles/file/rname", fileutil::kMaxPath);
        if (rname.empty() || flag_at(doc, c, "mmfiles/file/rname/virtual") || is_web_address(rname)) return;
        files.push_back({rname});
      });
    }
  }
  for (size_t i = 0; i < files.size() && site.ok(); ++i) {
    progress.step(55, 100, i + 1, files.size());
    const std::u16string& rname = files[i].rname;
    const std::u16string source = fileutil::join_path(db.mmfiles_dir.c_str(), rname.c_str());
    const std::u16string target = fileutil::join_path(site.folder().c_str(), rname.c_str());
    // Only regular files of the store, never a name that leads out of it.
    if (!is_safe_relative(rname) || source.empty() || target.empty() || !is_regular_file_no_link(native(source))) {
      if (result) ++result->skipped;
      continue;
    }
    KeepLastError keep;
    if (fileutil::copy(source.c_str(), target.c_str())) {
      site.fail(target);
      return;
    }
    if (result) ++result->files;
  }
}

}  // namespace

std::u16string files_folder_of(std::u16string_view index_path) {
  const size_t slash = index_path.find_last_of(u"/\\");
  const size_t name = slash == std::u16string_view::npos ? 0 : slash + 1;
  const size_t dot = index_path.rfind(u'.');
  std::u16string folder(index_path);
  if (dot != std::u16string_view::npos && dot >= name) folder.erase(dot);
  return folder + u"_files";
}

std::u16string display_name(std::u16string_view surname, std::u16string_view given, std::u16string_view text,
                            bool surname_first, std::u16string_view suffix, std::u16string_view title) {
  std::u16string s = cut(surname, kMaxNamePart);
  std::u16string g = cut(given, kMaxNamePart);
  if (s.empty() && g.empty()) s = std::u16string(text);
  std::u16string out = s;
  if (!s.empty() && !g.empty()) out += surname_first ? u" " : u", ";
  out += g;
  if (!suffix.empty()) out += u" " + std::u16string(suffix);
  if (!title.empty()) out += u" " + std::u16string(title);
  return cut(out, kMaxNameChars);
}

std::u16string resource_path(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  std::u16string prefix;
  for (size_t i = 0; i < 3 && i < name.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    prefix.push_back(c);
    path += u'/';
    path += prefix;
  }
  path += u'/';
  path += name;
  return path;
}

std::u16string encode_segment(std::u16string_view segment) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(segment.size());
  const auto put = [&](unsigned byte) {
    out.push_back(u'%');
    out.push_back(kHex[(byte >> 4) & 15]);
    out.push_back(kHex[byte & 15]);
  };
  for (char16_t c : segment) {
    if (c < 0x20 || c == 0x7F || c == u' ' || c == u'"' || c == u'#' || c == u'%' || c == u'?' || c == u'\'' ||
        c == u'(' || c == u')' || c == u'<' || c == u'>' || c == u'\\' || c == u'`' || c == u'/') {
      put(c);
    } else if (c == 0x2028 || c == 0x2029) {
      // Line ends to a script: their UTF-8 bytes.
      put(0xE2);
      put(0x80);
      put(c == 0x2028 ? 0xA8 : 0xA9);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string bmp_file(const SitePicture& picture, bool recolour) {
  const int w = picture.width;
  const int h = picture.height;
  if (w <= 0 || h <= 0 || picture.pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return {};
  const size_t row_bytes = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  const size_t data = row_bytes * static_cast<size_t>(h);
  std::string out(54 + data, '\0');
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  out[26] = 1;   // planes
  out[28] = 24;  // bits per pixel
  put32(34, static_cast<uint32_t>(data));
  put32(38, 2835);  // 72 dots per inch
  put32(42, 2835);
  for (int y = 0; y < h; ++y) {
    // Bottom-up rows of blue, green, red.
    size_t at = 54 + row_bytes * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint32_t p = picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFFu;
      if (recolour && p == 0xFFFFFFu) p = (228u << 16) | (223u << 8) | 200u;
      out[at++] = static_cast<char>(p & 0xFF);
      out[at++] = static_cast<char>((p >> 8) & 0xFF);
      out[at++] = static_cast<char>((p >> 16) & 0xFF);
    }
  }
  return out;
}

namespace {

int write_site(family::Database& db, const PublishOptions& options, PublishResult* result) {
  if (result) *result = {};
  Progress progress(options.progress);
  const int flags = options.flags;
  const bool chart_only = (flags & kChartOnly) != 0;
  const std::u16string& index = options.index_path;
  const std::u16string files_folder = files_folder_of(index);
  const std::string files_native = native(files_folder);
  if (index.empty() || files_native.empty() || !fileutil::is_valid_path(files_folder.c_str()))
    return finish(result, PublishResult::kCannotWrite, index, err::bad_parameter);
  const std::u16string link_folder = encode_segment(fileutil::name_part(files_folder.c_str()));

  if (!db.path.empty() && gedcom::same_file(index, db.path))
    return finish(result, PublishResult::kIsDatabase, index, err::already_exist);
  // An existing files folder is replaced only when a publication made it.
  if (sitefolders::examine(files_folder, db) == sitefolders::Existing::foreign)
    return finish(result, PublishResult::kFolderNotOurs, files_folder, err::already_exist);

  // What earlier publications left and no index page names.
  sitefolders::clear_leftovers(files_folder, index, {}, false, db);
  // The index file first: a folder that takes no file takes no site.
  fileutil::AtomicFile index_file;
  if (index_file.open(index.c_str())) return finish(result, PublishResult::kCannotWrite, index, err::create);

  const std::u16string staging = sitefolders::make_staging(files_folder);
  if (staging.empty()) return finish(result, PublishResult::kCannotWrite, files_folder, err::create);
  SiteFiles site(staging);
  // Whatever happens below, the new folder goes unless it was moved into place.
  struct Cleanup {
    std::u16string path;
    ~Cleanup() {
      if (path.empty()) return;
      KeepLastError keep;
      if (sitefolders::remove_site_folder(path)) {
        // What could not be removed stays beside the site under its own name.
      }
    }
  } cleanup{staging};
  site.write(fileutil::join_path(staging.c_str(), kSiteMarker), "");

  // The chart's tiles take nothing from the copy: they are drawn, on threads
  // of their own, while this thread makes the copy, reads the table's rows,
  // starts the helpers on the person pages and writes the table (in both
  // namings of the files folder the index page takes).
  const bool draw = options.chart && site.ok();
  ChartTiles chart;
  bool tiles_written = true;
  const auto draw_chart = [&] {
    if (!draw) return;
    tiles_written = options.chart->save_tiles(staging, &chart);
    if (!chart.drawn()) chart = {};
  };
  family::Database copy;
  int filter_failed = 0;
  std::vector<Row> rows;
  std::optional<PersonPages> pages;
  const std::u16string complete_link = encode_segment(fileutil::name_part(sitefolders::complete_name(staging).c_str()));
  IndexPage table(link_folder);
  std::string table_bytes;
  std::string table_bytes_complete;
  const auto pages_and_table = [&] {
    dbexchange::FilterOptions filter;
    filter.flags = flags & 0xFF;
    if (dbexchange::filter_document(db, copy, filter)) {
      filter_failed = g_last_error ? g_last_error : err::operation_failed;
      return;
    }
    progress.set(1);
    if (chart_only) return;
    rows = read_rows(copy.doc, progress);
    if (site.ok()) {
      pages.emplace(db, copy, flags, rows, site);
      pages->start();
    }
    for (const Row& row : rows) table.write_row(row);
    table_bytes = table.bytes_naming(link_folder);
    table_bytes_complete = table.bytes_naming(complete_link);
    static_cast<void>(table.out.take());
  };
  slices::side_by_side(draw_chart, pages_and_table, draw && forked_job::kForksBesideThreads);
  if (filter_failed) return finish(result, PublishResult::kFilterFailed, index, filter_failed);
  if (!tiles_written) site.fail(fileutil::join_path(staging.c_str(), u"_/_i/_im"));
  if (pages) progress.set(10);

  // The index page: what comes before the table and what follows it.
  IndexPage head(link_folder);
  head.write_head(chart);
  const FileTime today = options.today ? options.today : datetime::today();
  head.write_heading(database_title(db.path), options.selection_title, (flags & dbexchange::kOnlySelected) != 0,
                     strutil::utf8_to_wide(datetime::format(today, "date")));
  if (chart.drawn()) head.write_chart_window();
  IndexPage tail(link_folder);
  if (!chart_only) {
    head.write_table_start();
    tail.write_table_end();
    tail.write_about(copy.doc);
  }
  tail.write_end();
  // The page in three pieces, never joined: the table is long.
  const std::string head_bytes = head.bytes_naming(link_folder);
  const std::string tail_bytes = tail.bytes_naming(link_folder);
  const std::string_view index_bytes[] = {head_bytes, table_bytes, tail_bytes};

  if (chart.drawn()) {
    site.write_resource(kHelpersName, kSiteHelpersScript);
    site.write_resource(kDragName, kDragImageScript);
    site.write_resource(kPixelName,
                        std::string_view(reinterpret_cast<const char*>(kTransparentPixel), sizeof kTransparentPixel));
  }
  PublishResult counts;
  if (!chart_only && site.ok()) {
    const std::pair<const SitePicture*, std::pair<const char16_t*, const char16_t*>> icons[] = {
        {&options.male_icon, {kMaleWhite, kMaleRecoloured}}, {&options.female_icon, {kFemaleWhite, kFemaleRecoloured}}};
    for (const auto& [picture, names] : icons) {
      if (picture->width <= 0) continue;
      site.write_resource(names.first, bmp_file(*picture, false));
      site.write_resource(names.second, bmp_file(*picture, true));
    }
  }
  if (pages) {
    pages->finish(&progress);
    pages.reset();
  }
  const int persons = static_cast<int>(rows.size());
  // The rows are read no more: a hundred thousand of them are freed beside
  // the count and the index page's writes (here, if no thread can be had).
  std::jthread rows_freed;
  try {
    rows_freed = std::jthread([gone = std::move(rows)]() mutable { std::vector<Row>().swap(gone); });
  } catch (const std::system_error&) {
  }
  if (!chart_only && site.ok()) {
    copy_store_files(db, copy.doc, site, progress, &counts);
    counts.pages = count_pages(staging);
  }
  if (!site.ok()) {
    // Named where the user will look for it: in the files folder.
    std::u16string failed = site.failed();
    if (failed.compare(0, staging.size(), staging) == 0) failed = files_folder + failed.substr(staging.size());
    return finish(result, PublishResult::kCannotWrite, failed, err::write);
  }

  // Everything is there. The index page names the new folder by its own
  // name: putting the page in place publishes the whole new site at once.
  const std::u16string complete = sitefolders::complete(staging);
  if (complete.empty()) return finish(result, PublishResult::kCannotWrite, files_folder, err::rename);
  cleanup.path = complete;
  // complete() gives the folder the name the table was written with.
  const std::string head_here = head.bytes_naming(complete_link);
  const std::string tail_here = tail.bytes_naming(complete_link);
  const std::string_view named_here[] = {head_here, table_bytes_complete, tail_here};
  if (sitefolders::write_pieces(index_file.handle(), named_here) || (index_file.commit() && !index_file.replaced()))
    return finish(result, PublishResult::kCannotWrite, index, err::write);
  // Published; what follows only gives the new folder the files folder's
  // name and clears what is no longer named.
  cleanup.path.clear();
  sitefolders::settle(files_folder, complete, index, index_bytes);
  sitefolders::clear_leftovers(files_folder, index, complete, true, db);
  progress.set(100);
  if (result) {
    result->persons = persons;
    result->pages = counts.pages;
    result->files = counts.files;
    result->skipped = counts.skipped;
  }
  return 0;
}

// The message of a failed publication, naming the file or folder.
std::u16string failure_text(const PublishResult& result, const std::u16string& index) {
  switch (result.status) {
    case PublishResult::kFolderNotOurs:
      return importform::message_text(txt::kSiteFolderNotOurs, result.path);
    case PublishResult::kIsDatabase:
      return importform::message_text(importform::kIsOpenDatabase, result.path);
    case PublishResult::kOk:
    case PublishResult::kCannotWrite:
    case PublishResult::kFilterFailed:
      break;
  }
  return importform::message_text(importform::kCannotCreateFile, result.path.empty() ? index : result.path);
}

}  // namespace

err::Result publish_site(family::Database& db, const PublishOptions& options, PublishResult* result) {
  PublishResult local;
  PublishResult& r = result ? *result : local;
  if (write_site(db, options, &r) == 0) return {};
  return err::Result::last(failure_text(r, options.index_path));
}

}  // namespace html
