/*
 * Looks up type keys in a list that starts with the fixed entries and grows with each new key;
 * failures are stored as kUnknown, so they are not resolved again.
 */
#include "shell/file_icons.h"

#include "store/casefold.h"

FileIconList::FileIconList(Resolver resolver) : resolver_(std::move(resolver)) {
  entries_.reserve(16);
  entries_.push_back({u"*folder*", kFolder});
  entries_.push_back({u"*story*", kStory});
  entries_.push_back({u"*unknown*", kUnknown});
  entries_.push_back({u"*link*", kLink});
}

int FileIconList::get_icon_index(const std::u16string& key) {
  // Keys that agree on the first 19 characters share one entry.
  const std::u16string cut = key.substr(0, kKeyChars);
  for (const Entry& entry : entries_) {
    if (strutil::equals_fold_w(entry.key, cut)) return entry.image;
  }
  int image = resolver_ ? resolver_(cut) : -1;
  if (image < 0) image = kUnknown;
  entries_.push_back({cut, image});
  return image;
}
