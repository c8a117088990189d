// The persons a change touched and what changed about them: what a commit
// fills and the change notice carries to the views.
#pragma once

#include <cstdint>
#include <vector>

// The persons one commit changed and what changed about them. The commit
// empties it first; the caller hands it to the windows that show persons.
struct PersonChangeList {
  // Data shown for a person changed: sex, names, the default picture (when
  // the chart shows pictures), a birth, death or occupation event.
  static constexpr int kDisplayChanged = 1;
  // Relations changed, or the person was created.
  static constexpr int kRelationsChanged = 2;

  std::vector<int32_t> ids;  // each id at most once, in the order added
  int flags = 0;

  void clear() {
    ids.clear();
    ids.shrink_to_fit();
    flags = 0;
  }
  // Adds a person id once; 0 and negative ids are not persons.
  void add(int id);
  bool contains(int id) const;
};
