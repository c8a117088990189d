// Addresses inside a story: the saved and absolute forms, and the store name
// an address gives.
#include "publishing/story_addresses.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "model/database.h"
#include "model/mmfiles.h"
#include "publishing/story_records.h"
#include "store/strutil.h"

namespace story {

namespace {

constexpr size_t kMaxNoteChars = 8192;

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Whether text begins with the pattern (given in lower case), in any case.
bool starts_nocase(std::u16string_view text, std::u16string_view pattern) {
  if (text.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (lower(text[i]) != pattern[i]) return false;
  }
  return true;
}

std::u16string slashes(std::u16string_view s) {
  std::u16string out(s);
  std::replace(out.begin(), out.end(), u'\\', u'/');
  return out;
}

std::u16string_view without_about(std::u16string_view text) {
  // The browser puts "about:" before relative addresses of a document
  // loaded from a stream.
  return starts_nocase(text, u"about:") ? text.substr(6) : text;
}

}  // namespace

std::u16string text_form(std::u16string_view address) {
  std::u16string text(address);
  // Decoding never lengthens the text.
  mmfiles::url_decode(text.data());
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  std::replace(text.begin(), text.end(), u'\\', u'/');
  return text;
}

std::u16string encoded(std::u16string_view text) {
  // At most three units per UTF-8 byte, at most three bytes per unit.
  std::u16string out(text);
  out.resize(text.size() * 9 + 1);
  if (mmfiles::url_encode(out.data(), out.size())) return std::u16string(text);  // cannot happen at this size
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

bool is_safe_store_name(std::u16string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t end = std::min(name.find(u'/', start), name.size());
    const std::u16string_view step = name.substr(start, end - start);
    if (step.empty() || step == u"." || step == u"..") return false;
    for (char16_t c : step) {
      if (c < 0x20 || c == 0x7f || c == u'\\') return false;
    }
    if (end == name.size()) return true;
    start = end + 1;
  }
}

std::optional<std::u16string> local_path(std::u16string_view text) {
  if (!starts_nocase(text, u"file:")) return std::nullopt;
  std::u16string_view rest = text.substr(5);
  std::optional<std::u16string> path;
  if (rest.substr(0, 2) == u"//") {
    const std::u16string_view after = rest.substr(2);
    if (after.substr(0, 2) == u"//") {
      path = std::u16string(after);  // file:////server/share: a network path
    } else if (!after.empty() && after[0] == u'/') {
      path = std::u16string(after);
    } else {
      const size_t slash = after.find(u'/');
      const std::u16string_view host = after.substr(0, slash);
      if (host.empty() || slash == std::u16string_view::npos) return std::nullopt;
      if (host.size() == 9 && starts_nocase(host, u"localhost")) {
        path = std::u16string(after.substr(slash));
      } else {
        path = u"//" + std::u16string(after);
      }
    }
  } else if (!rest.empty() && rest[0] == u'/') {
    path = std::u16string(rest);
  }
  if (path && path->find(u'\0') != std::u16string::npos) return std::nullopt;
  return path;
}

StoreAddresses::StoreAddresses(std::u16string_view store_folder) : folder_(slashes(store_folder)) {
  while (folder_.size() > 1 && folder_.back() == u'/') folder_.pop_back();
}

std::optional<std::u16string> StoreAddresses::name_in_store(std::u16string_view path) const {
  if (folder_.empty() || path.size() <= folder_.size() + 1) return std::nullopt;
  // POSIX names are case-sensitive: another case is another folder.
  if (path.substr(0, folder_.size()) != folder_ || path[folder_.size()] != u'/') return std::nullopt;
  const std::u16string_view rest = path.substr(folder_.size() + 1);
  if (!is_safe_store_name(rest)) return std::nullopt;
  return std::u16string(rest);
}

std::optional<std::u16string> StoreAddresses::store_name(std::u16string_view text) const {
  text = without_about(text);
  // The legacy form: "*" followed by "/" stands for the store folder.
  std::u16string_view legacy;
  if (starts_nocase(text, u"file:///*/")) {
    legacy = text.substr(10);
  } else if (starts_nocase(text, u"file://*/")) {
    legacy = text.substr(9);
  } else if (text.substr(0, 2) == u"*/") {
    legacy = text.substr(2);
  }
  if (!legacy.empty()) {
    if (!is_safe_store_name(legacy)) return std::nullopt;
    return std::u16string(legacy);
  }
  if (const std::optional<std::u16string> path = local_path(text)) return name_in_store(*path);
  if (text.substr(0, 9) == u"../../../") {
    const std::u16string_view rest = text.substr(9);
    if (rest.empty() || rest[0] == u'.' || !is_safe_store_name(rest)) return std::nullopt;
    return std::u16string(rest);
  }
  if (!text.empty() && text[0] == u'/') return name_in_store(text);
  return std::nullopt;
}

std::u16string StoreAddresses::absolute(std::u16string_view store_name) const {
  std::u16string out;
  if (folder_.substr(0, 2) == u"//") {
    out = u"file:";
  } else if (!folder_.empty() && folder_[0] == u'/') {
    out = u"file://";
  } else {
    out = u"file:///";
  }
  out += folder_;
  out += u'/';
  out += store_name;
  return out;
}

std::u16string StoreAddresses::saved(std::u16string_view text) const {
  if (const std::optional<std::u16string> name = store_name(text)) return u"../../../" + *name;
  return std::u16string(text);
}

void map_to_absolute(family::Database& db, StoryElements& elements) {
  const StoreAddresses addresses(db.mmfiles_dir);
  StoreRecords records(db);
  // A big story links the same few files thousands of times: each address
  // is mapped, and each file's note looked up, once.
  struct Mapped {
    std::optional<std::u16string> name;
    std::u16string absolute;
  };
  std::unordered_map<std::u16string, Mapped> mapped;
  std::unordered_map<std::u16string, std::optional<std::u16string>> notes;
  for (StoryElement& e : elements) {
    if (e.address.empty()) continue;
    auto at = mapped.find(e.address);
    if (at == mapped.end()) {
      Mapped m{addresses.store_name(text_form(e.address)), {}};
      if (m.name) m.absolute = encoded(addresses.absolute(*m.name));
      at = mapped.emplace(e.address, std::move(m)).first;
    }
    const Mapped& m = at->second;
    if (!m.name) continue;
    e.address = m.absolute;
    if (e.kind != StoryElement::Kind::Picture) continue;
    // A file without a note leaves the picture its own text: nothing the
    // user wrote is lost on the next save.
    auto note = notes.find(*m.name);
    if (note == notes.end()) note = notes.emplace(*m.name, records.note(*m.name)).first;
    if (note->second && !note->second->empty()) e.alt = note->second->substr(0, kMaxNoteChars);
  }
}

void map_to_saved(const StoreAddresses& addresses, StoryElements& elements) {
  for (StoryElement& e : elements) {
    if (e.address.empty()) continue;
    const std::optional<std::u16string> name = addresses.store_name(text_form(e.address));
    if (name) e.address = encoded(u"../../../" + *name);
  }
}

std::vector<std::u16string> loaded_paths(const StoryElements& elements) {
  std::vector<std::u16string> paths;
  for (const StoryElement& e : elements) {
    if (counts_reference(e) && !e.address.empty()) paths.push_back(text_form(e.address));
  }
  return paths;
}

}  // namespace story
