// The current user's settings tree: keys holding named string, DWORD and
// binary values, in place of a system registry.
//
// A key path has the form "Software\<company>\<product>[\<sub>...]" ("\" or
// "/" between the parts). Everything below one application key
// "Software\<company>\<product>" lives in one file,
// $XDG_CONFIG_HOME/<company>/<product>/registry.xml (~/.config when the
// variable is unset), an xml document whose value texts are the values
// themselves. The file is read once, on first use, and replaced atomically
// on every change, so a crash during a write leaves the previous settings
// whole. A file that cannot be read or parsed counts as empty: it is renamed
// aside (".damaged") with a trace entry, never silently overwritten.
//
// Values have no size limit. Functions return 0 on success, or 1 with
// g_last_error = err::registry (1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class Registry {
 public:
  static constexpr const char* kFileName = "registry.xml";
  static constexpr const char* kDamagedSuffix = ".damaged";

  // The tree used by the program.
  static Registry& current_user();

  // A value of a missing key or of another type reads as missing.
  [[nodiscard]] int set_string(std::u16string_view key, std::u16string_view name, std::u16string_view value);
  [[nodiscard]] int get_string(std::u16string_view key, std::u16string_view name, std::u16string* value);
  [[nodiscard]] int set_dword(std::u16string_view key, std::u16string_view name, uint32_t value);
  [[nodiscard]] int get_dword(std::u16string_view key, std::u16string_view name, uint32_t* value);
  [[nodiscard]] int set_binary(std::u16string_view key, std::u16string_view name, const void* data, size_t size);
  [[nodiscard]] int get_binary(std::u16string_view key, std::u16string_view name, std::vector<uint8_t>* data);
  // Removing a value that is not there succeeds; a key left without values
  // disappears with its last one.
  [[nodiscard]] int remove_value(std::u16string_view key, std::u16string_view name);

  // Forgets what was read: the next access reads the files again.
  void reload() { files_.clear(); }

 private:
  enum class Type : uint8_t { string, dword, binary };
  struct Value {
    Type type = Type::string;
    std::string data;  // UTF-8 text, the DWORD's decimal digits, or the bytes
  };
  using Values = std::map<std::string, Value>;  // by UTF-8 name
  using Keys = std::map<std::string, Values>;   // by the path below the application key
  struct File {
    Keys keys;
    // The file was damaged and could not be renamed aside: it is never
    // replaced, so every change is refused.
    bool blocked = false;
  };
  // Where a key path leads: the file and the key inside it.
  struct Location {
    std::string file;  // on-disk path
    std::string key;   // "" for the application key itself
  };

  [[nodiscard]] static int locate(std::u16string_view key, Location* out);
  static void load(const std::string& path, File& file);
  static bool parse(const char* text, size_t size, Keys& keys);
  static void set_aside(const std::string& path, File& file, const char* reason);
  [[nodiscard]] static int save(const std::string& path, const Keys& keys);

  // The file that holds the key, read on first use; null on a bad key path.
  File* file_for(std::u16string_view key, Location* where);
  const Value* find(std::u16string_view key, std::u16string_view name, Type type);
  // Applies a change to a copy of the file's keys and keeps it once saved.
  [[nodiscard]] int change(std::u16string_view key, std::u16string_view name, const Value* value);

  std::map<std::string, File> files_;  // by on-disk path
};
