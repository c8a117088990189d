/*
 * Keeps settings in memory as a map from on-disk path to keys, and rewrites a file's whole
 * document when one of its values changes. A key path is first split into a file and a key inside
 * it; the file is then loaded once and remembered, even when nothing was on disk. Reads look only
 * in that memory, while a change edits it, saves it and undoes the edit when the save fails.
 * Loading is strict: a file that does not parse is renamed aside or, failing that, blocked against
 * changes.
 */
#include "platform/registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "store/base64.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml.h"

namespace {

// The element of each value type inside a key element, in Type order.
constexpr const char* kValuePaths[] = {"registry/key/string", "registry/key/dword", "registry/key/binary"};

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// $XDG_CONFIG_HOME when absolute, else ~/.config; "" when there is no home.
std::string config_home() {
  // A relative value is ignored; HOME and then the password database are tried instead.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return home;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // Trailing slashes are gone by now, so "/home/u//" gives "/home/u/.config".
  return home + "/.config";
}

// A name as stored: UTF-8 without zero characters, which the file cannot hold.
bool stored_name(std::u16string_view name, std::string* out) {
  if (name.find(u'\0') != std::u16string_view::npos) return false;
  *out = strutil::wide_to_utf8(name);
  return true;
}

// At most ten digits keep strtoull far from overflow, so the range check is exact: "4294967295"
// passes, "4294967296" does not. Signs and leading spaces, which strtoull would accept, fail the
// digit test.
bool is_dword_text(const char* text) {
  const size_t n = std::strlen(text);
  if (n == 0 || n > 10 || std::strspn(text, "0123456789") != n) return false;
  return std::strtoull(text, nullptr, 10) <= UINT32_MAX;
}

bool decode_binary(const char* text, std::string* out) {
  const size_t n = std::strlen(text);
  out->clear();
  // An empty value is stored as empty text and does not go through the decoder.
  if (n == 0) return true;
  // Four characters carry three bytes, and one byte is spare: 8 characters get room for 7 bytes
  // though they hold at most 6.
  out->resize(n / 4 * 3 + 1);
  size_t used = 0;
  if (base64::decode(text, n, out->data(), out->size(), &used)) return false;
  out->resize(used);
  return true;
}

std::string encode_binary(const std::string& bytes) {
  std::string text(base64::encoded_length(bytes.size()) + 1, '\0');
  size_t used = 0;
  // The buffer is sized for the whole text: encoding cannot fail.
  if (base64::encode(bytes.data(), bytes.size(), text.data(), text.size(), &used)) used = 0;
  // Drops the spare byte and leaves only the characters written.
  text.resize(used);
  return text;
}

// The text of the node at the path; "" for an empty one, null when missing.
const char* text_at(xml& doc, const char* path) {
  KeepLastError keep;
  const char* text = nullptr;
  if (doc.get_text_ptr(0, path, &text)) {
    // No text can mean an empty node or a missing one. parse accepts the first and takes the
    // second as damage, so the two must stay distinct.
    return doc.exists(0, path) ? "" : nullptr;
  }
  return text ? text : "";
}

}  // namespace

Registry& Registry::current_user() {
  static Registry instance;
  return instance;
}

// Turns "Software\A\B\C/D" into the file A/B/registry.xml below the configuration folder and the
// key "C\D". A leading, doubled or trailing separator makes an empty part and fails the path.
// "Software" is matched in exactly this case.
int Registry::locate(std::u16string_view key, Location* out) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < key.size() && !is_separator(key[end])) ++end;
    std::string part;
    if (end == start || !stored_name(key.substr(start, end - start), &part)) return err::fail(err::registry);
    parts.push_back(std::move(part));
    if (end == key.size()) break;
    start = end + 1;
  }
  if (parts.size() < 3 || parts[0] != "Software") return err::fail(err::registry);
  // Company and product name folders.
  for (size_t i = 1; i < 3; ++i)
    if (parts[i] == "." || parts[i] == "..") return err::fail(err::registry);
  const std::string base = config_home();
  if (base.empty()) return err::fail(err::registry);
  out->file = base + "/" + parts[1] + "/" + parts[2] + "/" + kFileName;
  out->key.clear();
  // Joined with a backslash whichever separator the caller used, so both spellings reach the same
  // key.
  for (size_t i = 3; i < parts.size(); ++i) {
    if (i > 3) out->key += '\\';
    out->key += parts[i];
  }
  return 0;
}

void Registry::load(const std::string& path, File& file) {
  struct stat st {};
  // lstat does not follow links, so a link to a missing target counts as present: reading it fails
  // and the link itself is set aside.
  if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;  // nothing stored yet
  KeepLastError keep;  // a damaged file is set aside, never a failure
  std::unique_ptr<char[]> data;
  uint64_t size = 0;
  if (fileutil::read_all(strutil::utf8_to_wide(path).c_str(), data, &size) != 0) {
    set_aside(path, file, "cannot be read");
  } else if (!parse(data.get(), static_cast<size_t>(size), file.keys)) {
    // parse may have stored some keys before it met the fault; they must not mix with the
    // defaults.
    file.keys.clear();
    set_aside(path, file, "is damaged");
  }
}

// Strict: anything but what save writes makes the whole file damaged, so
// that nothing in it is dropped without a trace.
bool Registry::parse(const char* text, size_t size, Keys& keys) {
  if (std::memchr(text, 0, size)) return false;
  xml doc;
  const char* end = nullptr;
  if (doc.parse(nullptr, text, size, &end)) return false;
  char root[16];
  if (doc.get_root_name(0, root, sizeof root) || std::strcmp(root, "registry") != 0) return false;
  // Only white space may follow the document. strchr would also match a zero byte, as its own
  // terminator, but those were refused at the top.
  for (; end < text + size; ++end)
    if (!std::strchr(" \t\r\n", *end)) return false;

  for (int r = doc.select(0, "registry/key"); r == 0; r = doc.next(0, "registry/key")) {
    const char* key_name = text_at(doc, "registry/key/name");
    if (!key_name) return false;
    auto [key, fresh] = keys.try_emplace(key_name);
    // A repeated key makes the file damaged; the two are not merged.
    if (!fresh) return false;
    for (int type = 0; type < 3; ++type) {
      const char* path = kValuePaths[type];
      const std::string name_path = std::string(path) + "/name";
      for (int v = doc.select(0, path); v == 0; v = doc.next(0, path)) {
        const char* name = text_at(doc, name_path.c_str());
        const char* data = text_at(doc, path);
        if (!name || !data) return false;
        Value value{static_cast<Type>(type), {}};
        if (value.type == Type::binary) {
          if (!decode_binary(data, &value.data)) return false;
        } else {
          if (value.type == Type::dword && !is_dword_text(data)) return false;
          value.data = data;
        }
        // Names are unique across the three types, because a key maps each name to one value: a
        // string and a DWORD both called "x" make the file damaged.
        if (!key->second.emplace(name, std::move(value)).second) return false;
      }
    }
    // A key element without values is not kept, the same rule change follows when it removes a
    // key's last value.
    if (key->second.empty()) keys.erase(key);
  }
  return true;
}

// Renames the damaged file to a free name beside it, so that the next save
// cannot overwrite what may still be recovered from it.
void Registry::set_aside(const std::string& path, File& file, const char* reason) {
  std::string aside;
  // Tries the name with ".damaged", then ".damaged.2" up to ".damaged.100", and takes the first
  // that is free.
  for (int i = 1; i <= 100; ++i) {
    std::string candidate = path + kDamagedSuffix;
    if (i > 1) candidate += "." + std::to_string(i);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    if (fileutil::rename(strutil::utf8_to_wide(path).c_str(), strutil::utf8_to_wide(candidate).c_str()) == 0)
      aside = std::move(candidate);
    // Only one rename is tried. If it fails, or all hundred names are taken, aside stays empty and
    // the file gets blocked.
    break;
  }
  if (!aside.empty()) {
    trace::error("registry", "Settings file \"%s\" %s; kept as \"%s\", defaults used", path.c_str(), reason,
                 aside.c_str());
  } else {
    // change refuses a blocked file, while reads go on with empty keys. reload drops the flag
    // together with the entry, so the next access tries the file again.
    file.blocked = true;
    trace::error("registry", "Settings file \"%s\" %s and cannot be set aside; defaults used, changes not saved",
                 path.c_str(), reason);
  }
}

// Writes all keys of one file, not just the changed one. Each append comes before the attribute
// and text calls, whose paths are meant for the new element.
int Registry::save(const std::string& path, const Keys& keys) {
  xml doc;
  if (doc.create(nullptr, "registry")) return err::fail(err::registry);
  for (const auto& [key, values] : keys) {
    if (doc.append(0, "registry/key") || doc.set_attr(0, "registry/key/name", key.c_str()))
      return err::fail(err::registry);
    for (const auto& [name, value] : values) {
      const char* value_path = kValuePaths[static_cast<int>(value.type)];
      const std::string text = value.type == Type::binary ? encode_binary(value.data) : value.data;
      if (doc.append(0, value_path) || doc.set_attr(0, (std::string(value_path) + "/name").c_str(), name.c_str()) ||
          doc.set_text(0, value_path, text.c_str()))
        return err::fail(err::registry);
    }
  }
  if (doc.save(0, strutil::utf8_to_wide(path).c_str(), xml::kWritePretty)) return err::fail(err::registry);
  return 0;
}

// The entry is made before the file is read, so a missing or damaged file is remembered too and
// not looked for again until reload. The pointer stays valid while other files are added, because
// std::map does not move its elements, but reload ends it.
Registry::File* Registry::file_for(std::u16string_view key, Location* where) {
  if (locate(key, where)) return nullptr;
  auto [it, fresh] = files_.try_emplace(where->file);
  if (fresh) load(where->file, it->second);
  return &it->second;
}

// Null covers a bad path or name, a missing key or value, and a value of another type; the getters
// turn it into the error. The result points into files_, so it must be used before the next change
// or reload.
const Registry::Value* Registry::find(std::u16string_view key, std::u16string_view name, Type type) {
  Location at;
  std::string stored;
  File* file = file_for(key, &at);
  if (!file || !stored_name(name, &stored)) return nullptr;
  const auto k = file->keys.find(at.key);
  if (k == file->keys.end()) return nullptr;
  const auto v = k->second.find(stored);
  if (v == k->second.end() || v->second.type != type) return nullptr;
  return &v->second;
}

// Sets the value, or removes it when value is null. The loaded keys are edited in place, so a
// failed save has to be reversed here, or later reads would return a setting that is not on disk.
int Registry::change(std::u16string_view key, std::u16string_view name, const Value* value) {
  Location at;
  std::string stored;
  File* file = file_for(key, &at);
  if (!file || !stored_name(name, &stored) || file->blocked) return err::fail(err::registry);
  Keys& keys = file->keys;
  const auto k = keys.find(at.key);
  const bool existed = k != keys.end() && k->second.count(stored);
  // Removing what is not there succeeds without rewriting the file, though a blocked file has
  // already failed above.
  if (!value && !existed) return 0;
  // Only the changed value is kept for the way back.
  Value old;
  // The stored entry is left moved-from; it is overwritten or erased below before anything reads
  // it.
  if (existed) old = std::move(k->second[stored]);
  auto put_back = [&]() {
    Values& values = keys[at.key];
    if (existed)
      values[stored] = std::move(old);
    else
      values.erase(stored);
    // A key that was created only for this change disappears again.
    if (values.empty()) keys.erase(at.key);
  };
  Values& values = keys[at.key];
  if (value)
    values[stored] = *value;
  else
    values.erase(stored);
  if (values.empty()) keys.erase(at.key);
  if (save(at.file, keys)) {
    put_back();
    return err::fail(err::registry);
  }
  return 0;
}

// Without a zero character find gives npos, and substr then takes the whole text.
int Registry::set_string(std::u16string_view key, std::u16string_view name, std::u16string_view value) {
  // A string value ends at its first zero character.
  const Value v{Type::string, strutil::wide_to_utf8(value.substr(0, value.find(u'\0')))};
  return change(key, name, &v);
}

// The output is cleared first, so a failed read leaves an empty string and not the caller's old
// text.
int Registry::get_string(std::u16string_view key, std::u16string_view name, std::u16string* value) {
  if (value) value->clear();
  const Value* v = find(key, name, Type::string);
  if (!v || !value) return err::fail(err::registry);
  *value = strutil::utf8_to_wide(v->data);
  return 0;
}

int Registry::set_dword(std::u16string_view key, std::u16string_view name, uint32_t value) {
  const Value v{Type::dword, std::to_string(value)};
  return change(key, name, &v);
}

// The digits need no check here: they come from set_dword or have passed is_dword_text in parse. A
// failed read leaves 0.
int Registry::get_dword(std::u16string_view key, std::u16string_view name, uint32_t* value) {
  if (value) *value = 0;
  const Value* v = find(key, name, Type::dword);
  if (!v || !value) return err::fail(err::registry);
  *value = static_cast<uint32_t>(std::strtoul(v->data.c_str(), nullptr, 10));
  return 0;
}

// Null data is accepted with size 0 and stores an empty value, which get_binary later finds as
// present with no bytes.
int Registry::set_binary(std::u16string_view key, std::u16string_view name, const void* data, size_t size) {
  if (!data && size) return err::fail(err::registry);
  const Value v{Type::binary, size ? std::string(static_cast<const char*>(data), size) : std::string()};
  return change(key, name, &v);
}

int Registry::get_binary(std::u16string_view key, std::u16string_view name, std::vector<uint8_t>* data) {
  if (data) data->clear();
  const Value* v = find(key, name, Type::binary);
  if (!v || !data) return err::fail(err::registry);
  data->assign(v->data.begin(), v->data.end());
  return 0;
}

int Registry::remove_value(std::u16string_view key, std::u16string_view name) {
  return change(key, name, nullptr);
}
