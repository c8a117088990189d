#include "shell/app_startup.h"

#include <cstdarg>
#include <cstdio>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml.h"

xml g_app_config;

namespace appstart {

namespace {

std::u16string system_temp() {
  char16_t buffer[fileutil::kPathBuffer] = {};
  if (fileutil::system_temp_dir(buffer, fileutil::kPathBuffer)) return {};
  return buffer;
}

// A folder the program needs; false (and a trace-log entry once the log is
// open) when it cannot be made.
bool make_folder(const std::u16string& path) {
  KeepLastError keep;
  if (fileutil::is_directory(path.c_str()) || fileutil::create_directories(path.c_str()) == 0) return true;
  trace::error("startup", "cannot create the folder %s", strutil::wide_to_utf8(path).c_str());
  return false;
}

}  // namespace

Folders folders() {
  Folders f;
  const std::u16string base = system_temp();
  if (base.empty()) return f;
  f.home = base + u"/Quorvane";
  f.temp = f.home + u"/Temp";
  f.lock = f.home + u"/Quorvane";
  f.log = f.home + u"/Trace.log";
  return f;
}

bool take_lock(const Folders& f) {
  if (f.home.empty()) return true;  // nowhere to lock: run alone, as the log and Temp will
  // Without its folder the lock cannot be taken either; the lock's own
  // failure then decides.
  make_folder(f.home);
  return fileutil::lock(f.lock.c_str()) == 0;
}

void prepare(const Folders& f) {
  if (f.home.empty()) return;
  KeepLastError keep;
  trace::open(f.log.c_str(), "w");
  // A Temp folder left by a crashed run is emptied first.
  if (fileutil::is_directory(f.temp.c_str()) && fileutil::remove_temp_tree(f.temp.c_str()))
    trace::error("startup", "cannot empty the temporary folder left by an earlier run");
  // Without the program's own Temp folder temporary files go to the
  // system's: the program still works.
  if (make_folder(f.temp) && fileutil::set_temp_dir(f.temp.c_str()))
    trace::error("startup", "cannot use the temporary folder");
}

void finish(const Folders& f) {
  if (f.home.empty()) return;
  KeepLastError keep;
  const std::string temp = appconfig::get(g_app_config, "program/temp_dir");
  const std::u16string folder = temp.empty() ? f.temp : strutil::utf8_to_wide(temp);
  // Back to the system's folder; that never fails.
  if (fileutil::set_temp_dir(nullptr)) trace::error("shutdown", "cannot reset the temporary folder");
  if (!folder.empty() && fileutil::is_directory(folder.c_str()) && fileutil::remove_temp_tree(folder.c_str()))
    trace::error("shutdown", "cannot remove the temporary folder");
  if (fileutil::unlock(f.lock.c_str())) trace::error("shutdown", "cannot release the single-instance lock");
}

}  // namespace appstart

namespace appconfig {

int init(xml& doc, const char* name, const char* home) {
  doc.clear();
  XmlCursorHandle root = xml::kNoCursor;
  if (doc.create(&root, "Config")) return 0;
  // An unknown folder is recorded empty: its users then fall back.
  char16_t base[fileutil::kPathBuffer] = {};
  if (fileutil::system_temp_dir(base, fileutil::kPathBuffer)) base[0] = 0;
  char16_t temp[fileutil::kPathBuffer] = {};
  if (fileutil::get_temp_dir(temp, fileutil::kPathBuffer)) temp[0] = 0;
  const std::string home_dir = base[0] ? strutil::wide_to_utf8(base) + "/" + (home ? home : "") : std::string();
  if (doc.set_text(root, "Config/program/name", name ? name : "") ||
      doc.set_text(root, "Config/program/home_dir", home_dir.c_str()) ||
      doc.set_text(root, "Config/program/temp_dir", strutil::wide_to_utf8(temp).c_str()))
    return 1;
  return 0;
}

std::string get(xml& doc, const char* format, ...) {
  if (!format) return {};
  char path[379] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(path, sizeof path, format, args);
  va_end(args);
  KeepLastError keep;
  const char* text = nullptr;
  const std::string full = std::string("Config/") + path;
  const bool found = doc.is_cursor_open(0) && doc.get_text_ptr(0, full.c_str(), &text) == 0 && text;
  return found ? std::string(text) : std::string();
}

}  // namespace appconfig
