// A file and the folder that goes with it (a database and its store)
// replaced as one pair.
#pragma once

#include <functional>
#include <string>

namespace fileutil {

// A file and the folder that goes with it (a database and its store) are
// replaced as a pair: the new folder is built as folder + ".~new", then the
// new file is written whole as file + ".~new", then the new folder and last
// the new file take the places of the earlier ones (the earlier folder waits
// by folder + ".~old" until the new file is in place), and the folder that
// holds them is flushed. Until the new file is in place the earlier pair is
// the result: a replacement that fails puts it back, and one that was
// interrupted (a kill, a power cut) is put back by finish_pair, which every
// reader and every writer of the file (an opening, a merge, an import, the
// next replacement) call first.
class PairReplacement {
 public:
  PairReplacement() = default;
  ~PairReplacement();
  PairReplacement(const PairReplacement&) = delete;
  PairReplacement& operator=(const PairReplacement&) = delete;

  // Finishes what an earlier replacement of the pair left, then makes the
  // empty new folder; 1 with g_last_error when either cannot be done.
  [[nodiscard]] int open(const char16_t* file, const char16_t* folder);
  // The folder to fill.
  const std::u16string& new_folder() const { return new_folder_; }
  // Writes the new file through write (which replaces the path it is given
  // whole or not at all) and puts the pair in place: 0 once it is there and
  // flushed, else 1 with g_last_error. After a failure the earlier pair is
  // back (left for the next finish_pair when the device does not let it be
  // put back now), but for a failed last flush (err::write with
  // in_place()): the new pair is in place, not known to be on the disk.
  // What is left of the earlier folder goes by the next finish_pair when it
  // cannot go now.
  [[nodiscard]] int commit(const std::function<int(const char16_t* path)>& write);
  // Removes the new folder; the earlier pair stays as it was.
  void discard();
  // Whether the last commit put the new pair in place.
  bool in_place() const { return in_place_; }

 private:
  std::u16string file_, folder_, new_folder_;
  bool open_ = false;
  bool in_place_ = false;
};

// What finish_pair leaves at the names.
enum class PairLeft {
  whole,    // one whole pair (or none): only leftovers beside it may stay
  aside,    // the earlier store waits aside: put back once the device lets it
  blocked,  // a folder of other files stands where the earlier store goes back
};

// Puts back the earlier pair of a replacement that did not finish (its new
// file not yet in place), and removes what it left (its new file and
// folder, a temporary file of a writer that ended) and the earlier folder
// of a finished one. Stored files are never removed while they may be the
// only ones the file has: an earlier folder without a folder under the name
// goes back there, and a folder that hides an unfinished replacement's
// earlier one (not the new one, not empty) stops it (err::already_exist,
// PairLeft::blocked): no retry mends that, only its removal by hand. 0 when
// nothing is left to do, else 1 with g_last_error; left (when given) tells
// what the names hold. Not whole, the file must not be read or written as a
// database: its store is aside.
[[nodiscard]] int finish_pair(const char16_t* file, const char16_t* folder, PairLeft* left = nullptr);

}  // namespace fileutil
