/*
 * Completes an interrupted export before a database file and its store folder are used.
 * settle_pair runs the put-back, decides by what the names hold afterwards whether the caller may
 * go on, and takes the refusal text from pair_refusal.
 */
#include "model/database_pair.h"

#include "store/last_error.h"
#include "store/trace.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace family {

std::u16string pair_refusal(const std::u16string& path, fileutil::PairLeft left) {
  if (left != fileutil::PairLeft::blocked) return uitext::format_text(txt::kPairNotPutBack, path.c_str(), nullptr);
  const std::u16string store = path + u"_mmfiles";
  return uitext::format_text(txt::kPairBlocked, (store + u".~old").c_str(), store.c_str());
}

err::Result settle_pair(const std::u16string& path, fileutil::PairLeft* left) {
  fileutil::PairLeft local = fileutil::PairLeft::whole;
  fileutil::PairLeft& out = left ? *left : local;
  const int before = g_last_error;
  if (!fileutil::finish_pair(path.c_str(), (path + u"_mmfiles").c_str(), &out)) return {};
  if (out == fileutil::PairLeft::whole) {
    // Only leftovers beside a whole pair: they go with the next call.
    trace::error("family::pair", "leftovers of an interrupted export stay beside the database");
    // The failed cleanup must not show up as the last error, since this call reports success.
    g_last_error = before;
    return {};
  }
  trace::error("family::pair", "an interrupted export into the database stays unfinished");
  return err::Result::last(pair_refusal(path, out));
}

}  // namespace family
