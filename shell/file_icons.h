// The icons of file types for the lists of files: one image per type key
// (usually a file extension), found once per key from the program the desktop
// opens that type with, kept in the order they were found.
#pragma once

#include <functional>
#include <string>
#include <vector>

class FileIconList {
 public:
  // The fixed entries.
  static constexpr int kFolder = 0;
  static constexpr int kStory = 1;
  static constexpr int kUnknown = 2;
  static constexpr int kLink = 3;
  // Keys are compared on this many characters, without regard to case.
  static constexpr size_t kKeyChars = 19;

  // Finds the image of a key that has none yet: its image index, or -1 when
  // the type has no program or the program no icon.
  using Resolver = std::function<int(const std::u16string& key)>;
  explicit FileIconList(Resolver resolver);

  // The image index of a type key; each key is resolved once.
  int get_icon_index(const std::u16string& key);

 private:
  struct Entry {
    std::u16string key;  // at most kKeyChars characters
    int image;
  };
  Resolver resolver_;
  std::vector<Entry> entries_;
};
