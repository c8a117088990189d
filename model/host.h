// What the family data model needs of the user interface, behind one small
// interface so that the model stays headless: messages with their buttons, a
// busy indication, the event clipboard, whether a settlement window is open,
// and the trash. The program installs its own host at start-up; until then
// (and in tests that install none) the headless host answers every question
// with its most careful button and keeps nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {

enum class Buttons { Ok, YesNo, AbortRetryIgnore };
enum class Answer { Ok, Yes, No, Abort, Retry, Ignore };

class Host {
 public:
  virtual ~Host() = default;

  // A modal message over the main window. The headless host answers Ok, No
  // or Abort.
  virtual Answer message(const std::u16string& text, Buttons buttons);
  // Long work on the user-interface thread: shown from begin to the
  // matching end; calls nest.
  virtual void begin_busy() {}
  virtual void end_busy() {}
  // The payload of the event clipboard format, empty when the clipboard holds
  // none; and emptying the clipboard.
  virtual std::vector<uint8_t> event_clipboard() { return {}; }
  virtual void clear_clipboard() {}
  // A settlement window shows the settlement with this id.
  virtual bool is_city_window_open(int /*city_id*/) { return false; }
  // Moves a file or folder to the user's trash; false when it cannot (the
  // caller then deletes it).
  virtual bool move_to_trash(const std::u16string& /*path*/) { return false; }
};

// The installed host; the headless one when none is installed.
Host& host();
// Installs a host (null: back to the headless one). The caller keeps it alive
// while installed.
void install_host(Host* host);

// Shows the busy indication for the lifetime of the object.
class BusyScope {
 public:
  BusyScope() { host().begin_busy(); }
  ~BusyScope() { host().end_busy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// A host for tests: installs itself for its lifetime, answers from a script
// and records what it was asked.
class FakeHost : public Host {
 public:
  FakeHost();
  ~FakeHost() override;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  Answer message(const std::u16string& text, Buttons buttons) override;
  void begin_busy() override { ++busy_begun; ++busy_depth; }
  void end_busy() override { --busy_depth; }
  std::vector<uint8_t> event_clipboard() override { return clipboard; }
  void clear_clipboard() override {
    clipboard.clear();
    ++clipboard_cleared;
  }
  bool is_city_window_open(int city_id) override;
  bool move_to_trash(const std::u16string& path) override;

  // Answers given to the next messages in order; when none is left, the
  // headless answer.
  std::vector<Answer> answers;
  std::vector<std::u16string> messages;
  std::vector<Buttons> message_buttons;
  int busy_begun = 0;
  int busy_depth = 0;
  std::vector<uint8_t> clipboard;
  int clipboard_cleared = 0;
  std::vector<int> open_city_windows;
  // With trash_works, move_to_trash records the path and reports success
  // without touching the file.
  bool trash_works = false;
  std::vector<std::u16string> trashed;

 private:
  size_t next_answer_ = 0;
  Host* previous_ = nullptr;
};

}  // namespace model
