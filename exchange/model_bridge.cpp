// The import's calls into the family data model.
#include "exchange/model_bridge.h"

#include "model/database.h"
#include "model/date_value.h"
#include "model/lookup.h"
#include "model/mmfiles.h"
#include "model/place_value.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace gedcom::bridge {

std::string build_date(int qualifier, bool julian, int year, int month, int day, int year2, int month2, int day2) {
  char16_t out[date::kTempChars];
  date::build_from_numbers(out, date::kTempChars, qualifier, julian ? date::kJulian : date::kGregorian, year, month,
                           day, year2, month2, day2);
  return strutil::wide_to_utf8(out);
}

std::string format_date(std::string_view date_text, std::string_view note) {
  DateValue value;
  value.date = strutil::utf8_to_wide(date_text);
  value.note = strutil::utf8_to_wide(note);
  char16_t out[256];
  date::format_value(value, 0, out, 256);
  return strutil::wide_to_utf8(out);
}

std::string format_place(const std::string (&parts)[7], int context) {
  PlaceValue value;
  for (int i = 0; i < PlaceValue::kPartCount; ++i)
    if (!parts[i].empty()) value.set_part(i, strutil::utf8_to_wide(parts[i]).c_str());
  char16_t out[place::kTempChars];
  place::format_value(value, context, out, place::kTempChars);
  return strutil::wide_to_utf8(out);
}

int event_tag_text_id(std::string_view tag) { return lookup::event_tag_text_id(std::string(tag).c_str()); }

std::string_view event_tag_for_text_id(int text_id) {
  const char* tag = lookup::event_tag_for_text_id(text_id);
  return tag ? std::string_view(tag) : std::string_view();
}

std::string_view event_tag_from_label(std::string_view label) {
  const char* tag = lookup::event_tag_from_label(strutil::utf8_to_wide(label).c_str());
  return tag ? std::string_view(tag) : std::string_view();
}

bool is_gedcom_tag(std::string_view tag) { return lookup::is_gedcom_tag(std::string(tag).c_str()); }

bool is_importable_tag(std::string_view tag) { return lookup::is_importable_tag(std::string(tag).c_str()); }

std::u16string safe_file_name(std::string_view text, const char16_t* extension) {
  char16_t out[256];
  mmfiles::safe_file_name(out, 256, strutil::utf8_to_wide(text).c_str(), extension);
  return out;
}

int store_file(const std::u16string& source, family::Database& media, std::string* rname) {
  char16_t out[mmfiles::kNameBuffer];
  if (mmfiles::import_file(media, source.c_str(), out, mmfiles::kNameBuffer)) return 1;
  *rname = strutil::wide_to_utf8(out);
  return 0;
}

std::vector<StoredFile> stored_files(family::Database& db) {
  xml& media = db.doc;
  std::vector<StoredFile> files;
  ScopedCursor c(media);
  if (c.open(0, "Family/mmfiles")) return files;
  const auto text = [&](const char* path) {
    const char* t = nullptr;
    return media.get_text_ptr(c.handle(), path, &t) || !t ? std::string() : std::string(t);
  };
  if (media.select(c.handle(), "mmfiles/file")) return files;
  do {
    files.push_back({text("mmfiles/file/rname"), text("mmfiles/file/chksum"), text("mmfiles/file/datetime"),
                     text("mmfiles/file/size")});
  } while (media.next(c.handle(), "mmfiles/file") == 0);
  return files;
}

void drop_stored_file(family::Database& media, std::string_view rname) {
  const std::u16string name = strutil::utf8_to_wide(rname);
  // Every reference the reading counted goes; the last one takes the file.
  while (mmfiles::release(media, name.c_str()) == 0) {
  }
}

}  // namespace gedcom::bridge
