/*
 * Edits one settlement in two private documents, working_ and unchanged_, and writes it back only
 * if they differ. load fills both from the database, the store_ methods write the window's fields
 * into working_ and set change markers against unchanged_, and commit acts on those markers alone.
 * The fields therefore have to be stored before changed or commit is asked. refind ties both
 * copies to the stored settlement again after the list was rebuilt, and persons reads its rows
 * from the refs they carry. The free functions at the end clean typed coordinates and build the
 * map address.
 */
#include "editing/settlement_session.h"

#include <algorithm>

#include "editing/form_text.h"
#include "editing/person_search.h"
#include "model/city.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/node_read.h"
#include "model/options.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml_node.h"

namespace settlement {

namespace {

int start(xml& doc) {
  doc.clear();
  return doc.create(nullptr, "city");
}

std::string stored_path(int id) { return xml::format_path("Family/cities/city[id=%d]", id); }

std::string name_path(int i) { return xml::format_path("city/names/name[%d]", i); }

// A failed count reads as 0, so callers treat a missing list as an empty one.
int count_of(xml& doc, const char* path) {
  KeepLastError keep;
  int n = 0;
  return doc.count(0, path, &n) ? 0 : n;
}

std::u16string text_w(xml& doc, const char* path) {
  KeepLastError keep;
  const char* t = model::text_at(doc, 0, path);
  return t ? strutil::utf8_to_wide(t) : std::u16string();
}

// Returns an empty key when the path has no name, which refind takes as nothing to search by.
std::string main_name_key(xml& doc, XmlCursorHandle c, const char* path) {
  KeepLastError keep;
  if (!doc.exists(c, path)) return {};
  PlaceValue v;
  place::read_value(doc, c, path, &v);
  return city::settlement_key(v);
}

void query_encode(std::string& out, std::u16string_view text) {
  static const char* hex = "0123456789ABCDEF";
  const std::string utf8 = strutil::wide_to_utf8(std::u16string(text).c_str());
  // The bytes must be unsigned: from 0x80 up a signed char would be negative and ch >> 4 would
  // index before the digits. "ø" is C3 B8 in UTF-8 and comes out as "%C3%B8".
  for (unsigned char ch : utf8) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' ||
        ch == '_' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
}

}  // namespace

Session::Session(family::Database& db, int city_id) : db_(db), id_(city_id) {}

int Session::load() {
  if (start(working_) || start(unchanged_)) return 1;
  const std::string path = stored_path(id_);
  {
    KeepLastError keep;
    // A missing settlement is no failure: both copies stay as a bare "city" root.
    if (id_ <= 0 || !db_.doc.exists(0, path.c_str())) return 0;
  }
  for (xml* doc : {&unchanged_, &working_}) {
    if (doc->copy(0, "city", db_.doc, 0, path.c_str())) return 1;
    const int n = count_of(*doc, "city/names/name");
    // Three names get 0, 1 and 2 in both copies. store_names later finds a row's old name by this
    // number, wherever the row has moved.
    for (int i = 0; i < n; ++i)
      if (doc->set_attr_int(0, (name_path(i) + "/sort").c_str(), i)) return 1;
  }
  return 0;
}

bool Session::found() const {
  KeepLastError keep;
  return id_ > 0 && db_.doc.exists(0, stored_path(id_).c_str());
}

std::u16string Session::caption() {
  KeepLastError keep;
  // The first name by its index: cursor 0 may stand on another one.
  if (!working_.exists(0, "city/names/name[0]")) return {};
  PlaceValue v;
  place::read_value(working_, 0, "city/names/name[0]", &v);
  return v.part_or_empty(PlaceValue::kCity);
}

std::vector<NameRow> Session::names() {
  std::vector<NameRow> rows;
  KeepLastError keep;
  const int n = count_of(working_, "city/names/name");
  for (int i = 0; i < n; ++i) {
    NameRow row;
    place::read_value(working_, 0, name_path(i).c_str(), &row.value);
    // A name without the attribute gets -1 and is handled as a new one when stored.
    if (working_.get_attr_int(0, (name_path(i) + "/sort").c_str(), &row.sort)) row.sort = -1;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::u16string Session::latitude() { return text_w(working_, "city/latitude"); }

std::u16string Session::longitude() { return text_w(working_, "city/longitude"); }

int Session::store_names(const std::vector<NameRow>& rows) {
  {
    KeepLastError keep;
    if (working_.exists(0, "city/names") && working_.remove(0, "city/names")) {
      // The failure is to be reported, so its error must outlive keep.
      keep.dismiss();
      return 1;
    }
  }
  const int before = count_of(unchanged_, "city/names/name");
  int last_sort = -1;
  bool reordered = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const NameRow& row = rows[i];
    const std::string path = name_path(static_cast<int>(i));
    if (working_.append(0, "city/names/name") || working_.set_attr_int(0, (path + "/sort").c_str(), row.sort)) return 1;
    // Looked up by @sort and not by position, so a moved row is compared with its own old name.
    const std::string old_path = xml::format_path("city/names/name[sort=%d]", row.sort);
    bool had = false;
    {
      KeepLastError keep;
      had = row.sort >= 0 && unchanged_.exists(0, old_path.c_str());
    }
    if (had) {
      ScopedCursor wc(working_), uc(unchanged_);
      if (wc.open(0, path) || uc.open(0, old_path) ||
          place::write_value_mark_diff(working_, wc.handle(), unchanged_, uc.handle(), "name", row.value))
        return 1;
      // A new main name chosen by moving rows is a change too.
      if (row.sort < last_sort) reordered = true;
      last_sort = row.sort;
    } else if (place::write_value(working_, 0, path.c_str(), row.value) || working_.mark_different(0, path.c_str())) {
      return 1;
    }
  }
  // A removal shows in the count. One name removed and one added leaves the count equal, but the
  // added name was already marked different above, so the change is not lost.
  if (static_cast<int>(rows.size()) != before || reordered) {
    // With no rows the loop appended nothing, so the element is created here to carry the mark.
    if (!working_.exists(0, "city/names") && working_.append(0, "city/names")) return 1;
    if (working_.mark_different(0, "city/names")) return 1;
  }
  return 0;
}

int Session::store_coordinates(std::u16string_view latitude, std::u16string_view longitude) {
  const std::u16string lat(editing::first_units(latitude, 8192)), lon(editing::first_units(longitude, 8192));
  return working_.set_text_w_mark_diff(0, "city/latitude", unchanged_, 0, lat.c_str()) ||
         working_.set_text_w_mark_diff(0, "city/longitude", unchanged_, 0, lon.c_str());
}

bool Session::changed() {
  KeepLastError keep;
  return working_.has_diff_marks(0, "city");
}

// *written stays false both when nothing changed and when the commit failed; the return value
// tells the two apart.
int Session::commit(bool* written) {
  if (written) *written = false;
  if (!changed()) return 0;
  if (city::commit(db_, working_, unchanged_)) return 1;
  if (written) *written = true;
  return 0;
}

Session::Refind Session::refind() {
  KeepLastError keep;
  int id = found() ? id_ : 0;
  if (id == 0) {
    // The unchanged name: one renamed in this window is still found.
    const std::string key = main_name_key(unchanged_, 0, "city/names/name[0]");
    // Without this check an empty key would match the first stored settlement that has no name.
    if (key.empty()) return Refind::kVanished;
    ScopedCursor c(db_.doc);
    if (c.open(0, "Family/cities") || db_.doc.select(c.handle(), "cities/city")) return Refind::kVanished;
    do {
      // The first match in document order is taken. If its id cannot be read, id stays 0 and the
      // settlement counts as vanished.
      if (main_name_key(db_.doc, c.handle(), "cities/city/names/name[0]") == key) {
        (void)db_.doc.get_attr_int(c.handle(), "cities/city/id", &id);
        break;
      }
    } while (db_.doc.next(c.handle(), "cities/city") == 0);
    if (id <= 0) return Refind::kVanished;
  }
  // found and load build their path from id_, so it has to follow the id just found.
  id_ = id;
  const std::string path = stored_path(id);
  for (xml* doc : {&working_, &unchanged_}) {
    if (doc->set_attr_int(0, "city/id", id)) return Refind::kVanished;
    // The old refs go first so that none the database has dropped remain. Both copies receive the
    // same refs, which keeps them from differing there.
    if (doc->exists(0, "city/refs") && doc->remove(0, "city/refs")) return Refind::kVanished;
    if (db_.doc.exists(0, (path + "/refs").c_str()) &&
        (doc->append(0, "city/refs") || doc->copy(0, "city/refs", db_.doc, 0, (path + "/refs").c_str())))
      return Refind::kVanished;
  }
  return Refind::kFound;
}

std::vector<PersonRow> Session::persons() {
  std::vector<PersonRow> rows;
  KeepLastError keep;
  const int n = count_of(working_, "city/refs/ref");
  const uint32_t options = g_chart_options.value();
  for (int i = 0; i < n; ++i) {
    PersonRow row;
    row.person = model::read_id(model::text_at(working_, 0, xml::format_path("city/refs/ref[%d]", i).c_str()));
    // A ref whose person is not found still gets a row, with an empty name that sorts to the top.
    const XmlNode* p = row.person > 0
                           ? db_.doc.find_node(0, xml::format_path("Family/persons/person[id=%d]", row.person).c_str())
                           : nullptr;
    if (p) {
      row.name = strutil::utf8_to_wide(std::string(noderead::view(noderead::at(p, {"names", "name"}))).c_str());
      const std::string father(noderead::view(noderead::at(p, {"accessories", "father_name"})));
      const std::string mother(noderead::view(noderead::at(p, {"accessories", "mother_name"})));
      std::string parents = father;
      // The comma appears only between two names; a single known parent stands alone.
      if (!father.empty() && !mother.empty()) parents += ", ";
      parents += mother;
      row.parents = strutil::utf8_to_wide(parents.c_str());
    }
    const int node = row.person > 0 ? db_.graph.id_map.find(row.person) : -1;
    // Sex and life span come from the person index, not the document. A person without a node
    // there keeps kNone and an empty life span.
    if (node >= 0 && node < db_.graph.node_count()) {
      const ChartNode& cn = db_.graph.nodes[node];
      row.sex = (cn.flags & ChartNode::kMale)     ? PersonRow::Sex::kMale
                : (cn.flags & ChartNode::kFemale) ? PersonRow::Sex::kFemale
                                                  : PersonRow::Sex::kNone;
      row.lived = search::lived_text(cn, options);
    }
    rows.push_back(std::move(row));
  }
  // Compares code units, so "Z" comes before "a"; equal names keep the order of the refs.
  std::stable_sort(rows.begin(), rows.end(), [](const PersonRow& a, const PersonRow& b) { return a.name < b.name; });
  return rows;
}

std::u16string filter_coordinate(std::u16string_view typed, bool* dropped) {
  std::u16string out;
  bool dot = false;
  for (size_t i = 0; i < typed.size(); ++i) {
    const char16_t c = typed[i];
    // The "-" is judged by its place in the typed text, so "a-5" gives "5", not "-5". "-12.3.4"
    // gives "-12.34", and "59,9" gives "599" because a comma is dropped, not turned into a dot.
    if ((c >= u'0' && c <= u'9') || (c == u'-' && i == 0) || (c == u'.' && !dot)) {
      if (c == u'.') dot = true;
      out += c;
    }
  }
  if (dropped) *dropped = out.size() != typed.size();
  return out;
}

std::string map_address(std::u16string_view latitude, std::u16string_view longitude, std::u16string_view first_name) {
  const std::u16string_view lat = editing::first_units(latitude, kCoordinateChars),
                            lon = editing::first_units(longitude, kCoordinateChars);
  std::string out = kMapBase;
  // One coordinate alone is not enough and falls through to the name.
  if (!lat.empty() && !lon.empty()) {
    out += "maps?ie=UTF8&om=1&z=12&ll=";
    query_encode(out, lat);
    // This comma separates the two values and stays plain, as in "ll=59.91,10.75"; one inside a
    // coordinate would be encoded as "%2C".
    out += ',';
    query_encode(out, lon);
    out += "&t=h";
    return out;
  }
  const std::u16string_view name = editing::first_units(first_name, kMapNameChars);
  if (!name.empty()) {
    out += "maps?ie=UTF8&t=m&q=";
    query_encode(out, name);
  }
  return out;
}

}  // namespace settlement
