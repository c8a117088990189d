// Small readers and payloads for the model's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editing/working_copy.h"
#include "store/xml.h"

// The address sanitizer makes every save far slower: the randomized tests
// take fewer and smaller runs under it.
#if defined(__SANITIZE_ADDRESS__)
#define QV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_TEST_SANITIZED 1
#endif
#endif

// An event clipboard payload naming the event: its 32-bit id, little-endian,
// then the rest of the format (here a few filler bytes).
std::vector<uint8_t> event_clipboard_payload(int event);

// The text at a path of the document (from cursor 0); "" when it is missing.
std::string read_text(xml& doc, const std::string& path);
// The ids of a list ("Family/persons/person[id=1]/children/child"), in order.
std::vector<int> list_ids(xml& doc, const std::string& list);

// Random runs: an integer from the environment (a seed, a number of steps),
// the fallback when it is unset; and the note that lets a failing run be
// replayed: its seed, the step and the last lines of its history.
int env_int(const char* name, int fallback);
std::string replay_note(uint32_t seed, int step, const std::vector<std::string>& history);

// Takes every free cursor of a document for as long as it lives (or until
// give_back), so that whatever needs one fails as it would in a document
// whose cursors have run out.
class AllCursorsTaken {
 public:
  explicit AllCursorsTaken(xml& doc);
  ~AllCursorsTaken() { give_back(); }
  AllCursorsTaken(const AllCursorsTaken&) = delete;
  AllCursorsTaken& operator=(const AllCursorsTaken&) = delete;
  void give_back();

 private:
  xml& doc_;
  std::vector<XmlCursorHandle> taken_;
};
