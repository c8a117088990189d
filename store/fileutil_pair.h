// A file and the folder that goes with it (a database and its store)
// replaced as one pair.
#pragma once

#include <functional>
#include <string>

namespace fileutil {

// A file and the folder that goes with it (a database and its store) are
// replaced as a pair: the new folder is built as folder + ".~new", then the
// new file is written whole as file + ".~new". Until that file is there the
// earlier pair stays as it was; once it is there the new pair is the result,
// and the folder and then the file take the places of the earlier ones (the
// earlier folder goes by folder + ".~old"). An interruption (a kill, a power
// cut, a failing device) in between is finished by finish_pair, which the
// next replacement and the next opening of the file call first.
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
  // whole or not at all) and puts the pair in place. 1 with g_last_error,
  // the earlier pair as it was, when the file could not be written; 0 once
  // it is written, even when the moves into place must wait for the next
  // finish_pair.
  [[nodiscard]] int commit(const std::function<int(const char16_t* path)>& write);
  // Removes the new folder; the earlier pair stays as it was.
  void discard();

 private:
  std::u16string file_, folder_, new_folder_;
  bool open_ = false;
};

// Puts a complete new pair that an interrupted replacement left in place,
// and removes what an incomplete one left (its new folder) and the earlier
// folder of a finished one. 0 when nothing is left to do, else 1 with
// g_last_error.
[[nodiscard]] int finish_pair(const char16_t* file, const char16_t* folder);

}  // namespace fileutil
