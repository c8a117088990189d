// The store's reference counts across a story's saves.
#include "publishing/story_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "model/database.h"
#include "model/mmfiles.h"
#include "publishing/story_records.h"
#include "store/last_error.h"
#include "store/strlist.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace story {

namespace {

std::u16string slashes(std::u16string s) {
  std::replace(s.begin(), s.end(), u'\\', u'/');
  return s;
}

// Removes the first entry equal to text; whether there was one.
bool take(std::vector<std::u16string>& list, const std::u16string& text) {
  const auto it = std::find(list.begin(), list.end(), text);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool starts_file_scheme(std::u16string_view text) {
  static constexpr std::u16string_view kFile = u"file:";
  if (text.size() < kFile.size()) return false;
  for (size_t i = 0; i < kFile.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != kFile[i]) return false;
  }
  return true;
}

// Only a regular file is read into the store: a device or a pipe named by a
// pasted address would never end.
bool is_regular_file(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(strutil::wide_to_utf8(path)), ec);
}

// Puts the file at path into the store: its store name, or nullopt.
std::optional<std::u16string> import(family::Database& db, const std::u16string& path) {
  if (!is_regular_file(path)) {
    err::fail(err::open);
    return std::nullopt;
  }
  std::u16string out(mmfiles::kNameBuffer, u'\0');
  if (mmfiles::import_file(db, path.c_str(), out.data(), out.size())) return std::nullopt;
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return slashes(out);
}

}  // namespace

StorySync prepare_sync(family::Database& db, StoryElements& elements, const std::vector<std::u16string>& remembered) {
  StorySync sync;
  std::vector<std::u16string> left = remembered;
  const StoreAddresses addresses(db.mmfiles_dir);
  StoreRecords records(db);
  for (size_t i = 0; i < elements.size(); ++i) {
    StoryElement& e = elements[i];
    if (!counts_reference(e) || e.address.empty()) continue;
    const std::u16string text = text_form(e.address);
    if (take(left, text)) {
      sync.next_paths.push_back(text);
      continue;
    }
    // A new address of a stored file (a pasted copy of a link or picture):
    // one more reference. A new file address outside the store: a copy in
    // the store. Anything else (web, mail and relative addresses) stays.
    std::optional<std::u16string> name = addresses.store_name(text);
    std::u16string failed_path;
    if (name) {
      if (mmfiles::add_ref(db, name->c_str())) {
        failed_path = text;
        name.reset();
      }
    } else if (starts_file_scheme(text)) {
      const std::optional<std::u16string> path = local_path(text);
      failed_path = path ? *path : text;
      if (path) name = import(db, *path);
    } else {
      sync.next_paths.push_back(text);
      continue;
    }
    if (!name) {
      // Not remembered: the next save tries again.
      trace::error("story", "%s could not be put into the store", strutil::wide_to_utf8(failed_path).c_str());
      sync.failed.push_back(failed_path);
      continue;
    }
    sync.store_changed = true;
    sync.imported.push_back(*name);
    sync.before.emplace_back(i, e);
    const std::u16string absolute = addresses.absolute(*name);
    e.address = encoded(absolute);
    if (e.kind == StoryElement::Kind::Picture) {
      const std::optional<std::u16string> note = records.note(*name);
      if (note && !note->empty()) {
        e.alt = *note;
      } else if (note && !e.alt.empty() && records.set_note(*name, e.alt)) {
        trace::error("story", "the note of %s could not be set", strutil::wide_to_utf8(*name).c_str());
      }
    }
    sync.next_paths.push_back(absolute);
  }
  // What is left was removed from the document.
  for (const std::u16string& text : left) {
    if (const std::optional<std::u16string> name = addresses.store_name(text)) {
      sync.releases.push_back(*name);
      sync.store_changed = true;
    }
  }
  return sync;
}

void commit_sync(family::Database& db, const StorySync& sync, std::vector<std::u16string>& remembered) {
  for (const std::u16string& name : sync.releases) {
    KeepLastError keep;
    if (mmfiles::release(db, name.c_str()))
      trace::error("story", "%s could not be released", strutil::wide_to_utf8(name).c_str());
  }
  remembered = sync.next_paths;
}

void rollback_sync(family::Database& db, StorySync& sync, StoryElements& elements) {
  KeepLastError keep;
  for (const std::u16string& name : sync.imported) {
    if (mmfiles::release(db, name.c_str()))
      trace::error("story", "%s could not be released", strutil::wide_to_utf8(name).c_str());
  }
  for (auto it = sync.before.rbegin(); it != sync.before.rend(); ++it) {
    if (it->first < elements.size()) elements[it->first] = it->second;
  }
  sync.imported.clear();
  sync.before.clear();
  sync.releases.clear();
}

StorySaveResult save_story(family::Database& db, const std::u16string& rname, StoryElements& elements,
                           std::vector<std::u16string>& remembered,
                           const std::function<std::u16string(const StoryElements& saved)>& html_of) {
  StorySaveResult result;
  StorySync sync = prepare_sync(db, elements, remembered);
  result.failed = sync.failed;
  StoryElements saved = elements;
  map_to_saved(StoreAddresses(db.mmfiles_dir), saved);
  const std::u16string html = html_of(saved);
  // An editor that has no document gives no text: writing it would wipe the story.
  const int failed = html.empty() ? err::fail(err::no_data) : mmfiles::rewrite_story(db, rname.c_str(), html.c_str());
  if (failed) {
    const int error = g_last_error;
    rollback_sync(db, sync, elements);
    g_last_error = error;
    result.status = 1;
    return result;
  }
  commit_sync(db, sync, remembered);
  {
    KeepLastError keep;
    if (mmfiles::normalize_story(db, rname.c_str()))
      trace::error("story", "%s could not be tidied", strutil::wide_to_utf8(rname).c_str());
  }
  result.store_changed = sync.store_changed;
  return result;
}

int story_store_files(family::Database& db, const std::u16string& rname, std::vector<std::u16string>* out) {
  out->clear();
  StrList links(4096);
  if (mmfiles::collect_story_links(db, links, rname.c_str())) return 1;
  StoreRecords records(db);
  for (const char* link = links.first(); link; link = links.next()) {
    const std::u16string name = slashes(strutil::utf8_to_wide(link));
    if (is_safe_store_name(name) && records.exists(name)) out->push_back(name);
  }
  return 0;
}

}  // namespace story
