// What the main window does that needs no widget: opening, closing and
// deleting the database, routing a command to its handler, and the state the
// enabling of the commands is computed from. The window supplies the widgets'
// part through FrameWindow; the views follow the database through the
// change notice, never through the controller.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "shell/command_enabling.h"
#include "shell/frame_settings.h"
#include "shell/saver.h"
#include "shell/settings_form.h"

namespace family {
class Database;
}

namespace frame {

// Every command's handler, one table: the window's own commands, the tool
// windows and the commands of the libraries above the shell. A command
// without a handler is not available and stays disabled.
class CommandHandlers {
 public:
  using Handler = std::function<void()>;
  // Adds or replaces the handler of a command; an empty handler removes it.
  void add(int id, Handler handler);
  bool has(int id) const { return handlers_.count(id) != 0; }
  // Runs the command's handler; false when it has none.
  bool run(int id) const;

 private:
  std::map<int, Handler> handlers_;
};

// What the controller asks of the main window.
class FrameWindow {
 public:
  virtual ~FrameWindow() = default;
  // Closes every record window and tool window; false when one refuses.
  virtual bool close_windows() = 0;
  // Runs core work on the open database off the window's thread while the
  // window keeps painting; returns when it is done. The user's input waits,
  // or, with to_modal, reaches the modal window in front (its Cancel).
  virtual void run_beside(const std::function<void()>& work, bool to_modal) = 0;
  // The step of a long open or close in the status bar; 0 ends it.
  virtual void show_progress(int text_id) = 0;
  virtual void set_title(const std::u16string& title) = 0;
  // The program's own data leaves the clipboard with its database.
  virtual void clear_own_clipboard() = 0;
  // Offers a command to the active page first; true when the page took it.
  virtual bool page_command(int id) = 0;
  // The window's part of the state: the page, its current person and row,
  // the clipboard, the tool windows, the bars, the theme, the recent files.
  virtual void fill_state(commands::CommandState& state) const = 0;
  // The state changed: the enabling is applied again.
  virtual void state_changed() = 0;
};

class FrameController {
 public:
  // The database the window shows; the controller saves it after commits.
  FrameController(FrameWindow& window, family::Database& db) : window_(window), db_(db), saver_(db) {}
  FrameController(const FrameController&) = delete;
  FrameController& operator=(const FrameController&) = delete;

  CommandHandlers& handlers() { return handlers_; }
  const CommandHandlers& handlers() const { return handlers_; }
  RecentFiles& recent() { return recent_; }

  // Closes the open database and opens the file; the views hear of it
  // through the change notice. False when a window refused to close or the
  // file did not open (the user was told why).
  bool open(const std::u16string& path);
  // Closes the windows, then the database (the last save and the backups
  // written beside the event loop). False when a window refused.
  bool close();
  // Asks, then closes the database and deletes its file and store folder;
  // the file leaves the recent list. False when nothing was deleted.
  bool delete_database();
  // After OK in the settings dialog: the texts the display settings decide,
  // with the charts' work beside them and the pages' reading of the new
  // texts after them (settingsdlg::refresh_displayed_data), are made beside
  // the event loop as the open is, seconds at a million persons: the window
  // paints, the commands wait and the status bar says what for. A change
  // with nothing to make runs here.
  void apply_settings(const settingsdlg::SettingsChange& change, const std::function<void()>& charts,
                      const std::function<void()>& then = {});
  // A command from a menu, a bar, a key or a popup: the active page first,
  // then its handler, when the enabling allows it.
  void run(int id);

  // The state of the program now; while a database opens or closes, none is open.
  commands::CommandState state() const;
  commands::CommandUi command_ui(int id) const { return commands::command_ui(id, state()); }
  // Long work on the open database (the database check) beside the event
  // loop, the program busy as during an open: no save starts and the
  // commands wait until it ends; only the modal window that runs it takes
  // the user's input.
  void run_busy(const std::function<void()>& work) { beside(work, true); }
  // A database is being opened, closed or worked on beside the event loop.
  bool busy() const { return beside_; }
  family::Database& db() const { return db_; }
  // A background save ended: the next one wanted meanwhile starts, and the
  // enabling follows.
  void save_finished();

 private:
  void beside(const std::function<void()>& work, bool to_modal = false);

  FrameWindow& window_;
  family::Database& db_;
  Saver saver_;
  CommandHandlers handlers_;
  RecentFiles recent_;
  bool beside_ = false;
};

}  // namespace frame
