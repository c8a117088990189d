#include "shell/frame_controller.h"

#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace frame {

void CommandHandlers::add(int id, Handler handler) {
  if (handler) {
    handlers_[id] = std::move(handler);
  } else {
    handlers_.erase(id);
  }
}

bool CommandHandlers::run(int id) const {
  const auto it = handlers_.find(id);
  if (it == handlers_.end()) return false;
  // A copy: the handler may replace itself (a command registered meanwhile).
  const Handler handler = it->second;
  handler();
  return true;
}

bool FrameController::open(const std::u16string& path) {
  if (!close()) return false;
  // Nothing is open any more: the title must not name the closed database.
  window_.set_title(kProductName);
  window_.show_progress(txt::kOpenStepReading);
  err::Result done;
  // The views prepare and show the database when its opening is announced.
  beside([&] { done = family::open_database(db_, path.c_str()); });
  window_.show_progress(0);
  if (done.failed()) return false;
  const std::u16string opened = db_.path;
  set_last_database(opened);
  recent_.add(opened);
  window_.state_changed();
  return true;
}

bool FrameController::close() {
  // Every record window goes, open database or not: a window left over from
  // a database closed elsewhere must not write into the next one.
  if (!window_.close_windows()) {
    // When the program is ending nobody can answer a window that stays:
    // the database is closed and saved all the same.
    if (!core::stopped_asking()) return false;
    trace::error("database", "a window stayed open at the end: the database is closed all the same");
  }
  if (db_.is_open()) {
    // The views store their state and let go of the document when the close
    // is announced. The last save and the backups are written beside.
    window_.show_progress(txt::kOpenStepClosing);
    beside([this] {
      family::close_database(db_);
      static_cast<void>(family::wait_for_save());
    });
    window_.show_progress(0);
  }
  window_.clear_own_clipboard();
  window_.state_changed();
  return true;
}

bool FrameController::delete_database() {
  const std::u16string path = db_.path;
  const std::u16string store = db_.mmfiles_dir;
  if (!db_.is_open() || path.empty() || !fileutil::exists(path.c_str())) return false;
  if (model::tell(txt::kConfirmDeleteDatabase, path.c_str(), model::Buttons::YesNo) != model::Answer::Yes) return false;
  // The windows go first, through the normal close: one that refuses keeps
  // the database, and none is left over a deleted one.
  if (!close()) return false;
  {
    KeepLastError keep;
    if (fileutil::remove(path.c_str())) trace::error("database", "cannot delete the database file");
    if (!store.empty() && fileutil::is_directory(store.c_str()) && family::delete_folder(store.c_str()))
      trace::error("database", "cannot delete the store folder");
  }
  window_.set_title(kProductName);
  // The deleted database is no longer offered.
  recent_.remove(path);
  if (last_database() == path) set_last_database(u"");
  window_.state_changed();
  return true;
}

void FrameController::apply_settings(const settingsdlg::SettingsChange& change, const std::function<void()>& charts,
                                     const std::function<void()>& then) {
  const auto refresh = [&] { settingsdlg::refresh_displayed_data(db_, change, charts, then); };
  if (!charts && !then && !(change.display && db_.is_open())) {
    refresh();
    return;
  }
  window_.show_progress(txt::kSettingsRecomputing);
  beside(refresh);
  window_.show_progress(0);
}

void FrameController::run(int id) {
  if (window_.page_command(id)) {
    window_.state_changed();
    return;
  }
  // A command that is not enabled now (a shortcut, a stale tool button) does nothing.
  if (!command_ui(id).enabled) return;
  handlers_.run(id);
  window_.state_changed();
}

commands::CommandState FrameController::state() const {
  commands::CommandState s;
  window_.fill_state(s);
  // While a database opens or closes beside the event loop, none is open.
  s.database_open = !beside_ && db_.is_open();
  if (beside_) {
    s.page = commands::kPersonsPage;
    s.current_node = -1;
    s.alias_box = s.focused_row = false;
  }
  if (!s.database_open) s.current_person = 0;
  const ChartGraph& graph = db_.graph;
  if (s.current_person > 0 && s.current_node >= 0 && s.current_node < graph.node_count()) {
    const ChartNode& node = graph.nodes[static_cast<size_t>(s.current_node)];
    s.node_has_father = node.father >= 0;
    s.node_has_mother = node.mother >= 0;
  } else {
    s.current_node = -1;
  }
  s.recent_count = static_cast<int>(recent_.entries().size());
  s.available = [this](int id) { return handlers_.has(id); };
  return s;
}

void FrameController::save_finished() {
  // An open or a close beside the event loop waits for the save itself.
  if (beside_) return;
  static_cast<void>(family::poll_save());
  window_.state_changed();
}

void FrameController::beside(const std::function<void()>& work, bool to_modal) {
  const bool nested = beside_;
  beside_ = true;
  window_.state_changed();
  window_.run_beside(work, to_modal);
  beside_ = nested;
  // A save that ended meanwhile was not taken note of.
  if (!beside_) static_cast<void>(family::poll_save());
  window_.state_changed();
}

}  // namespace frame
