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

void make_folder(const std::u16string& path) {
  const int saved = g_last_error;
  if (!fileutil::is_directory(path.c_str())) fileutil::create_directories(path.c_str());
  g_last_error = saved;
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
  make_folder(f.home);
  return fileutil::lock(f.lock.c_str()) == 0;
}

void prepare(const Folders& f) {
  if (f.home.empty()) return;
  const int saved = g_last_error;
  // A Temp folder left by a crashed run is emptied first.
  if (fileutil::is_directory(f.temp.c_str())) fileutil::remove_temp_tree(f.temp.c_str());
  make_folder(f.temp);
  fileutil::set_temp_dir(f.temp.c_str());
  trace::open(f.log.c_str(), "w");
  g_last_error = saved;
}

void finish(const Folders& f) {
  if (f.home.empty()) return;
  const int saved = g_last_error;
  const std::string temp = appconfig::get(g_app_config, "program/temp_dir");
  const std::u16string folder = temp.empty() ? f.temp : strutil::utf8_to_wide(temp);
  fileutil::set_temp_dir(nullptr);
  if (!folder.empty() && fileutil::is_directory(folder.c_str())) fileutil::remove_temp_tree(folder.c_str());
  fileutil::unlock(f.lock.c_str());
  g_last_error = saved;
}

}  // namespace appstart

namespace appconfig {

int init(xml& doc, const char* name, const char* home) {
  doc.clear();
  XmlCursorHandle root = xml::kNoCursor;
  if (doc.create(&root, "Config")) return 0;
  char16_t base[fileutil::kPathBuffer] = {};
  fileutil::system_temp_dir(base, fileutil::kPathBuffer);
  char16_t temp[fileutil::kPathBuffer] = {};
  fileutil::get_temp_dir(temp, fileutil::kPathBuffer);
  doc.set_text(root, "Config/program/name", name ? name : "");
  doc.set_text(root, "Config/program/home_dir",
               (strutil::wide_to_utf8(base) + "/" + (home ? home : "")).c_str());
  doc.set_text(root, "Config/program/temp_dir", strutil::wide_to_utf8(temp).c_str());
  return 0;
}

std::string get(xml& doc, const char* format, ...) {
  if (!format) return {};
  char path[379] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(path, sizeof path, format, args);
  va_end(args);
  const int saved = g_last_error;
  const char* text = nullptr;
  const std::string full = std::string("Config/") + path;
  const bool found = doc.is_cursor_open(0) && doc.get_text_ptr(0, full.c_str(), &text) == 0 && text;
  g_last_error = saved;
  return found ? std::string(text) : std::string();
}

}  // namespace appconfig
