// A database file and its store folder as one pair before either is read
// or written: what an interrupted export into them left is put back first.
#pragma once

#include <string>

#include "store/fileutil_pair.h"
#include "store/result.h"

namespace family {

// The message of a put-back that could not be done at the database file
// path: a retry once the disk can be written for a store left aside, the
// folders to look at and what to do by hand for a blocked one.
std::u16string pair_refusal(const std::u16string& path, fileutil::PairLeft left);

// Puts back what an interrupted export into the database file at path and
// its store ("_mmfiles" appended) left (fileutil::finish_pair): whatever
// reads or writes a database there calls it first. Empty when the names
// hold one whole pair, or none; else the code and pair_refusal's message,
// the file not to be touched. left (when given) tells what the names hold.
err::Result settle_pair(const std::u16string& path, fileutil::PairLeft* left = nullptr);

}  // namespace family
