/*
 * Shows the default picture, the person's own files and his events' documents as one list, and
 * carries changes back to where each came from. A refill copies them into the temporary element
 * person/allfiles and remembers the source nodes. Adding, removing and sorting then work on that
 * element, while titles are edited in the rows. Storing writes titles, removals and new files to
 * the sources and deletes the temporary element, so the page is empty until the next refill. Files
 * put into the store are reported to the ledger, which follows them until a commit. The note page
 * at the end is a plain text field.
 */
#include "editing/files_page_model.h"

#include <algorithm>

#include "editing/event_window_model.h"
#include "editing/file_ledger.h"
#include "editing/person_pages.h"
#include "model/database.h"
#include "editing/page_text.h"
#include "model/doc_read.h"
#include "model/mmfiles.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace editing {

namespace {

using model::read;
using namespace page;

constexpr const char* kAll = "person/allfiles/file";
constexpr const char* kEvents = "person/events/event";
constexpr size_t kTitleChars = 80;

// Both kinds of separator are made one before the name is taken from the path.
std::u16string name_part(const std::u16string& rname) {
  std::u16string slashed = rname;
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  return fileutil::name_part(slashed.c_str());
}

}  // namespace

// A path into the database, not the working person: the ledger counts holders there.
std::string FilesPageModel::files_list() {
  return xml::format_path("Family/persons/person[id=%d]/files/file", s_.person_id());
}

// Rows name their entry by node, because sorting changes positions. The pointer is only compared,
// and -1 means that the entry is gone.
int FilesPageModel::position_of(const XmlNode* entry) {
  xml& w = s_.working();
  if (!entry) return -1;
  for (int k = 0, n = entry_count(w, kAll); k < n; ++k) {
    if (w.find_node(0, entry_path(kAll, k).c_str()) == entry) return k;
  }
  return -1;
}

int FilesPageModel::list_entry(const std::string& list, const XmlNode* node) {
  xml& w = s_.working();
  if (!node) return -1;
  for (int k = 0, n = entry_count(w, list); k < n; ++k) {
    if (w.find_node(0, entry_path(list, k).c_str()) == node) return k;
  }
  return -1;
}

FileRow FilesPageModel::row_of(int k) {
  xml& w = s_.working();
  const std::string e = entry_path(kAll, k);
  FileRow row;
  row.entry = w.find_node(0, e.c_str());
  row.typ = read_int(w, e + "/typ");
  row.title = cut(wide(read(w, 0, e + "/title")), kTitleChars);
  row.rname = wide(read(w, 0, e + "/rname"));
  row.is_virtual = read(w, 0, e + "/rname/virtual") == "yes";
  // A virtual name is shown whole; other names are shown without their folder.
  row.file = row.is_virtual ? row.rname : name_part(row.rname);
  row.story = mmfiles::is_story_file(row.rname.c_str());
  return row;
}

void FilesPageModel::refill_page() {
  static_cast<void>(ledger_.settle());
  xml& w = s_.working();
  // Files added since the last store stay listed.
  std::vector<std::pair<std::u16string, std::u16string>> added;
  for (int k = 0, n = entry_count(w, kAll); k < n; ++k) {
    const std::string e = entry_path(kAll, k);
    // An own file without did has no source element, so it was added on this page and exists
    // nowhere else in the person. It must be saved before the list is thrown away.
    if (read_int(w, e + "/typ") != kOwnFile || w.exists(0, (e + "/did").c_str())) continue;
    const std::u16string rname = wide(read(w, 0, e + "/rname"));
    if (sort_of(w, e) >= 0) {
      added.emplace_back(rname, wide(read(w, 0, e + "/title")));
    } else if (!rname.empty()) {
      // An added file that was removed again will not be carried over, so its reference is given
      // up here.
      static_cast<void>(ledger_.dropped(rname, files_list()));
    }
  }
  rows.clear();
  ids_.clear();
  added_row_ = -1;
  remove_quietly(w, "person/allfiles");
  if (append_list_entry(w, "person/allfiles")) return;
  // Appends a copy of the source element and records where it came from. did and eid are numbers
  // into ids_ counted from 1, which leaves 0 for no source. If an own file comes first it gets did
  // 1, and an event document after it gets did 2 and eid 3.
  const auto copy_in = [&](const std::string& source, int typ, int event_position) -> bool {
    const std::string e = entry_path(kAll, entry_count(w, kAll));
    if (append_list_entry(w, kAll) || w.copy(0, e.c_str(), w, 0, source.c_str())) return false;
    ids_.push_back(w.find_node(0, source.c_str()));
    if (w.set_attr_int(0, (e + "/did").c_str(), static_cast<int>(ids_.size())) ||
        w.set_attr_int(0, (e + "/typ").c_str(), typ)) {
      return false;
    }
    if (event_position >= 0) {
      ids_.push_back(w.find_node(0, entry_path(kEvents, event_position).c_str()));
      if (w.set_attr_int(0, (e + "/eid").c_str(), static_cast<int>(ids_.size()))) return false;
    }
    return true;
  };
  if (!read(w, 0, "person/defpic/rname").empty() && !copy_in("person/defpic", kDefaultPicture, -1)) return;
  for (int k = 0, n = entry_count(w, "person/files/file"); k < n; ++k) {
    if (!copy_in(entry_path("person/files/file", k), kOwnFile, -1)) return;
  }
  for (int ev = 0, events = entry_count(w, kEvents); ev < events; ++ev) {
    const std::string docs = entry_path(kEvents, ev) + "/docs/doc";
    for (int k = 0, n = entry_count(w, docs); k < n; ++k) {
      // A document without a file name has nothing to show and is left out.
      if (read(w, 0, entry_path(docs, k) + "/rname").empty()) continue;
      if (!copy_in(entry_path(docs, k), kEventDocument, ev)) return;
    }
  }
  for (const auto& [rname, title] : added) {
    if (!append_entry(rname, title)) return;
  }
  for (int k = 0, n = entry_count(w, kAll); k < n; ++k) {
    // The copy brings along the sort of its source, so elements already struck out get an entry
    // but no row.
    if (sort_of(w, entry_path(kAll, k)) >= 0) rows.push_back(row_of(k));
  }
  sort_rows();
}

// Sorts the entries in the document by rname and then puts the rows in the same order. If the sort
// fails the rows keep their old order.
void FilesPageModel::sort_rows() {
  xml& w = s_.working();
  const int n = entry_count(w, kAll);
  if (n < 2) return;
  {
    ScopedCursor c(w);
    if (c.open(0, "person/allfiles") || w.sort(c.handle(), "allfiles/file", "rname", 0)) return;
  }
  // The sort moves the entries, not the nodes the rows name.
  std::vector<const XmlNode*> order;
  order.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) order.push_back(w.find_node(0, entry_path(kAll, k).c_str()));
  const auto place = [&order](const FileRow& r) {
    // A row whose entry is not found gets the end position and so goes last.
    return std::find(order.begin(), order.end(), r.entry) - order.begin();
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const FileRow& a, const FileRow& b) { return place(a) < place(b); });
}

// Must directly follow append_entry, while the new entry is still the last one. The sort then
// moves it, so its row is found again by node.
void FilesPageModel::add_row_of_last_entry() {
  const FileRow row = row_of(entry_count(s_.working(), kAll) - 1);
  rows.push_back(row);
  sort_rows();
  added_row_ = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].entry == row.entry) added_row_ = static_cast<int>(i);
  }
}

bool FilesPageModel::append_entry(const std::u16string& rname, const std::u16string& title) {
  xml& w = s_.working();
  // store_page deletes the temporary element, so it may have to be made again.
  if (!w.exists(0, "person/allfiles") && append_list_entry(w, "person/allfiles")) return false;
  const std::string e = entry_path(kAll, entry_count(w, kAll));
  // No did is set, and that is what marks the entry as added on this page.
  return !append_list_entry(w, kAll) && !w.set_text_w(0, (e + "/rname").c_str(), rname.c_str()) &&
         (title.empty() || !w.set_text_w(0, (e + "/title").c_str(), title.c_str())) &&
         !w.set_attr_int(0, (e + "/typ").c_str(), kOwnFile);
}

bool FilesPageModel::add_file(const std::u16string& path) {
  char16_t out[mmfiles::kNameBuffer] = {};
  if (mmfiles::import_file(s_.db(), path.c_str(), out, mmfiles::kNameBuffer) || !out[0]) {
    tell_store_failed(path);
    return false;
  }
  const std::u16string rname = out;
  if (!append_entry(rname, u"")) {
    // The import has already counted a reference that no entry holds now, so it is given back
    // directly. The ledger hears of the file only once its entry stands.
    static_cast<void>(mmfiles::release(s_.db(), rname.c_str()));
    return false;
  }
  ledger_.imported(rname, files_list());
  add_row_of_last_entry();
  return true;
}

int FilesPageModel::drop_files(const std::vector<std::u16string>& paths) {
  int added = 0;
  for (const std::u16string& path : dropped_files(paths)) added += add_file(path) ? 1 : 0;
  return added;
}

bool FilesPageModel::new_story(const std::u16string& title) {
  xml& w = s_.working();
  const std::u16string name = cut(wide(read(w, 0, "person/names/name[0]")), 240);
  const std::u16string born = wide(read(w, 0, "person/accessories/born/date"));
  // The same shortened title goes into the file title and the entry, so both agree and store_page
  // sees no change in it.
  const std::u16string shown = cut(title, kTitleChars);
  const std::u16string file_title = story_file_title(name, born, shown);
  const std::u16string rname = create_story(s_.db(), file_title);
  if (rname.empty()) {
    tell_store_failed(file_title);
    return false;
  }
  if (!append_entry(rname, shown)) {
    static_cast<void>(mmfiles::release(s_.db(), rname.c_str()));
    return false;
  }
  ledger_.imported(rname, files_list());
  add_row_of_last_entry();
  return true;
}

bool FilesPageModel::is_removable(int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return false;
  const int k = position_of(rows[row].entry);
  // Only the person's own files pass. remove_file does not repeat this test and also handles the
  // default picture and event documents.
  return k >= 0 && read_int(s_.working(), entry_path(kAll, k) + "/typ") == kOwnFile;
}

std::u16string FilesPageModel::file_to_open(int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return {};
  const int k = position_of(rows[row].entry);
  if (k < 0) return {};
  return wide(read(s_.working(), 0, entry_path(kAll, k) + "/rname"));
}

bool FilesPageModel::remove_file(int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return false;
  xml& w = s_.working();
  const int k = position_of(rows[row].entry);
  if (k < 0) return false;
  const std::string e = entry_path(kAll, k);
  const int typ = read_int(w, e + "/typ");
  // The entry is only struck out, because store_page still needs it to carry the removal to its
  // source.
  if (w.set_attr_int(0, (e + "/sort").c_str(), -1)) return false;
  rows.erase(rows.begin() + row);
  added_row_ = -1;
  // These two have their source outside the person's own file list and are applied at once; an own
  // file waits for the next store.
  if (typ == kDefaultPicture || typ == kEventDocument) s_.request_apply();
  return true;
}

int FilesPageModel::store_page() {
  xml& w = s_.working();
  // Without the temporary element the page is already stored, so a second call does nothing.
  if (!w.exists(0, "person/allfiles")) return 0;
  for (const FileRow& row : rows) {
    const int k = position_of(row.entry);
    if (k < 0) continue;
    const std::string title = entry_path(kAll, k) + "/title";
    const std::u16string shown = cut(row.title, kTitleChars);
    // Titles are compared as shown. A stored title of 100 characters appears cut to 80, and if it
    // was not edited the two cuts match and the full title stays.
    if (cut(wide(read(w, 0, title)), kTitleChars) == shown) continue;
    // An emptied title removes the element, and the comma expression then yields 0 so that the
    // mark is still set.
    if ((shown.empty() ? (remove_quietly(w, title), 0) : w.set_text_w(0, title.c_str(), shown.c_str())) ||
        w.mark_different(0, title.c_str())) {
      return 1;
    }
  }
  const std::string person = xml::format_path("Family/persons/person[id=%d]", s_.person_id());
  const auto node_of = [&](int id) -> const XmlNode* {
    return id >= 1 && id <= static_cast<int>(ids_.size()) ? ids_[id - 1] : nullptr;
  };
  for (int k = 0, n = entry_count(w, kAll); k < n; ++k) {
    const std::string e = entry_path(kAll, k);
    const int did = read_int(w, e + "/did"), eid = read_int(w, e + "/eid"), typ = read_int(w, e + "/typ");
    const int sort = sort_of(w, e);
    // These attributes serve the temporary list only. They are read first and then removed, so
    // that an added file copied below does not take them into the person's files.
    for (const char* a : {"/did", "/eid", "/typ", "/sort"}) remove_quietly(w, e + a);
    const std::u16string rname = wide(read(w, 0, e + "/rname"));
    const bool is_virtual = read(w, 0, e + "/rname/virtual") == "yes";
    const bool title_marked = w.is_marked_different(0, (e + "/title").c_str());
    // The element the entry copies, where it is now.
    std::string target;
    std::string stored_list;
    if (typ == kDefaultPicture) {
      target = "person/defpic";
      stored_list = person + "/defpic";
    } else if (typ == kOwnFile && did) {
      // Sources are found by node, as their positions may have changed since the refill.
      const int f = list_entry("person/files/file", node_of(did));
      if (f >= 0) target = entry_path("person/files/file", f);
      stored_list = person + "/files/file";
    } else if (typ == kEventDocument) {
      const int ev = list_entry(kEvents, node_of(eid));
      if (ev >= 0) {
        const std::string docs = entry_path(kEvents, ev) + "/docs/doc";
        const int d = list_entry(docs, node_of(did));
        if (d >= 0) target = entry_path(docs, d);
        // The event is named by its id in the database path, because its position in the working
        // person means nothing there.
        stored_list = xml::format_path("Family/events/event[id=%d]/docs/doc", read_int(w, entry_path(kEvents, ev) + "/id"));
      }
    }
    if (sort < 0) {
      // The file never reached the person's list, so there is no element to strike out and only
      // its reference is given up.
      if (typ == kOwnFile && !did) {
        if (!rname.empty()) static_cast<void>(ledger_.dropped(rname, files_list()));
      } else if (!target.empty()) {
        // The default picture is a single element, not a list entry. It gets no sort; losing its
        // rname and being marked is its removal.
        if (typ != kDefaultPicture && w.set_attr_int(0, (target + "/sort").c_str(), -1)) return 1;
        // An event's document keeps its name: the commit that drops it
        // releases the file. The person's own lists are released here,
        // once the commit has taken them away.
        if (!is_virtual && !rname.empty() && typ != kEventDocument) {
          static_cast<void>(ledger_.dropped(rname, stored_list));
          remove_quietly(w, target + "/rname");
        }
        if (w.mark_different(0, target.c_str())) return 1;
      }
      continue;
    }
    if (typ == kOwnFile && !did) {
      const std::string f = entry_path("person/files/file", entry_count(w, "person/files/file"));
      // An added file becomes a real entry of the person's list.
      if (append_list_entry(w, "person/files/file") || w.copy(0, f.c_str(), w, 0, e.c_str())) return 1;
      KeepLastError keep;
      // The title may carry a mark from the first pass. It is taken off because the whole new
      // entry is marked next, and a failure here does not matter.
      static_cast<void>(w.remove_own_diff_marks(0, (f + "/title").c_str()));
      if (w.mark_different(0, f.c_str())) return 1;
      continue;
    }
    // An entry that was kept and whose title was not edited leaves its source untouched.
    if (target.empty() || !title_marked) continue;
    const std::u16string title = wide(read(w, 0, e + "/title"));
    if (title.empty()) {
      remove_quietly(w, target + "/title");
    } else if (w.set_text_w(0, (target + "/title").c_str(), title.c_str())) {
      return 1;
    }
    if (w.mark_different(0, target.c_str())) return 1;
  }
  remove_quietly(w, "person/allfiles");
  // The rows and ids_ point to nodes of the list just stored, so they are dropped together with
  // it.
  rows.clear();
  ids_.clear();
  added_row_ = -1;
  return 0;
}

void NotePageModel::refill_page() {
  note = cut(wide(read(s_.working(), 0, "person/note")), kNoteChars);
}

int NotePageModel::store_page() {
  xml& w = s_.working();
  const std::u16string text = cut(note, kNoteChars);
  // With no text and no note on either side nothing is written, which avoids creating an empty
  // element. If either copy has a note, an emptied text is still written so that the deletion
  // takes effect.
  if (text.empty() && !w.exists(0, "person/note") && !s_.unchanged().exists(0, "person/note")) return 0;
  return w.set_text_w_mark_diff(0, "person/note", s_.unchanged(), 0, text.c_str());
}

}  // namespace editing
