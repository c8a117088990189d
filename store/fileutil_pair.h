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
// by folder + ".~old" until the new file is in place). Until the new file is
// in place the earlier pair is the result: a replacement that fails puts it
// back, and one that was interrupted (a kill, a power cut) is put back by
// finish_pair, which the next replacement and the next opening of the file
// call first.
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
  // whole or not at all) and puts the pair in place: 0 once it is there,
  // else 1 with g_last_error and the earlier pair back (left for the next
  // finish_pair when the device does not let it be put back now). What is
  // left of the earlier folder goes by the next finish_pair when it cannot
  // go now.
  [[nodiscard]] int commit(const std::function<int(const char16_t* path)>& write);
  // Removes the new folder; the earlier pair stays as it was.
  void discard();

 private:
  std::u16string file_, folder_, new_folder_;
  bool open_ = false;
};

// Puts back the earlier pair of a replacement that did not finish (its new
// file not yet in place), and removes what it left (its new file and
// folder, a temporary file of a writer that ended) and the earlier folder
// of a finished one. 0 when nothing is left to do, else 1 with
// g_last_error.
[[nodiscard]] int finish_pair(const char16_t* file, const char16_t* folder);

}  // namespace fileutil
