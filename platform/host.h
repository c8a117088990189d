// What the core asks of the user interface and the desktop, behind one
// interface so that the core stays headless: messages with their buttons, a
// busy indication, the event clipboard, whether a settlement window is open,
// the trash, the file dialogs, and keeping the windows alive while the core
// waits for a started program. The application installs its host at
// start-up, in one place; until then (and in tests that install none) the
// headless host answers every question with its most careful button, cancels
// every dialog and keeps nothing. Everything here runs on the user-interface
// thread. It lives with the platform's other stand-ins for the desktop (file
// dialogs, started programs): the store below needs none of it; the model
// above may use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace core {

// YesNoAll: one of a run of like questions, whose answer may hold for the
// rest of the run (YesToAll, NoToAll). KeepYesNo: shown as YesNo, for a
// question whose Yes keeps what the user gave ("save the changes?"); in
// every other question No keeps it ("remove the person?").
enum class Buttons { Ok, YesNo, YesNoAll, AbortRetryIgnore, KeepYesNo };
enum class Answer { Ok, Yes, No, YesToAll, NoToAll, Abort, Retry, Ignore };

// A window of the user interface, opaque here.
using Window = void*;

struct FileDialogRequest {
  // Save dialog: asks before overwriting an existing file, refuses read-only
  // files and keeps the file out of the recent documents. Open dialog: the
  // chosen files must exist.
  bool save = false;
  bool multiple = false;  // open dialog: several files may be chosen, from one folder
  std::u16string initial_folder;
  // The file types offered, the first one chosen: "Name (*.ext);;Name (*)";
  // empty: every file.
  std::u16string filter;
};

class Host {
 public:
  virtual ~Host() = default;

  // A modal message over the main window. Headless: Ok, No or Abort.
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
  // The open or save dialog owned by the active window: fills chosen with full paths and returns true, or false when
  // cancelled. Headless: cancelled.
  virtual bool choose_files(const FileDialogRequest& /*request*/, std::vector<std::u16string>& /*chosen*/) {
    return false;
  }
  // Disables the active window while a started program is waited for and
  // returns it (null when there is none); the end enables it again and
  // brings it to the front.
  virtual Window begin_process_wait() { return nullptr; }
  virtual void end_process_wait(Window /*window*/) {}
  // Returns once finished() is true, asking it every 50 ms; the interface
  // keeps its windows painted meanwhile (a quit request met then must stay
  // pending). Headless: sleeps between the questions.
  virtual void wait_until(const std::function<bool()>& finished);
  // Memory the windows are painted into, asked for on the thread about to
  // fork a child that reads none of it: left out of the child, the next
  // paint copies none of it page by page while the child lives, nor
  // touches each page again after. Headless: none.
  virtual void painting_memory(std::vector<std::pair<const void*, size_t>>& /*regions*/) {}
};

// The answer that changes nothing: Ok, No, Abort. For one of a run of like
// questions, whole_run gives no to the rest of the run as well.
Answer careful_answer(Buttons buttons, bool whole_run = false);

// The answer when nobody is there to give one (the program is ending): the
// one that keeps what the user typed. Yes to a KeepYesNo question (the
// changes are saved), otherwise the careful answer for the whole run.
Answer ending_answer(Buttons buttons);

// Nobody is there to answer any more (the desktop is ending the program):
// from now on, for the rest of the process, every question takes its ending
// answer at once, without a window, and no window refuses to close. Any
// thread may ask.
void stop_asking();
bool stopped_asking();
// Tests only: questions are asked again.
void resume_asking();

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

}  // namespace core
