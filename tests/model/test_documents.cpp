/*
 * Turns document content and test settings into plain values that tests can compare or print, and
 * can hold a document's cursors to provoke failures.
 */
#include "tests/model/test_documents.h"

#include <cstdlib>

#include "model/doc_read.h"

namespace {

std::string nth(const std::string& list, int i) { return xml::format_path("%s[%d]", list.c_str(), i); }

}  // namespace

// Event 258 gives the bytes 02 01 00 00, then 11 22.
std::vector<uint8_t> event_clipboard_payload(int event) {
  const uint32_t v = static_cast<uint32_t>(event);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24), 0x11, 0x22};
}

std::string read_text(xml& doc, const std::string& path) { return model::read(doc, 0, path); }

std::vector<int> list_ids(xml& doc, const std::string& list) {
  std::vector<int> out;
  int n = 0;
  // A failed count gives the same empty result as an empty list.
  if (doc.count(0, list.c_str(), &n)) return out;
  for (int i = 0; i < n; ++i) out.push_back(std::atoi(read_text(doc, nth(list, i)).c_str()));
  return out;
}

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  // A variable set to an empty string also takes the fallback.
  return v && *v ? std::atoi(v) : fallback;
}

std::string replay_note(uint32_t seed, int step, const std::vector<std::string>& history) {
  std::string s = "seed " + std::to_string(seed) + ", step " + std::to_string(step) + "; last steps:\n";
  // With 11 entries it starts at 3; testing the size first keeps the unsigned subtraction from
  // wrapping.
  for (size_t k = history.size() > 8 ? history.size() - 8 : 0; k < history.size(); ++k) s += "  " + history[k] + "\n";
  return s;
}

AllCursorsTaken::AllCursorsTaken(xml& doc) : doc_(doc) {
  char root[64] = {};
  if (doc_.get_root_name(0, root, sizeof root)) return;
  XmlCursorHandle h = xml::kNoCursor;
  while (doc_.open_cursor(&h, 0, root) == 0) taken_.push_back(h);
}

void AllCursorsTaken::give_back() {
  for (XmlCursorHandle h : taken_) doc_.release_cursor(h);
  // Emptying the list keeps the destructor from releasing the handles again.
  taken_.clear();
}
