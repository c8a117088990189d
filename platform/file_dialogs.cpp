#include "platform/file_dialogs.h"

#include <utility>

#include "store/last_error.h"

namespace osutil {

namespace {

// Writes the chosen files into the buffer, terminated; with `list` set, as a
// list ended by an empty string, several files as their folder and names.
// False when they do not fit or do not share one folder.
bool fill_choice(char16_t* buffer, size_t size, const std::vector<std::u16string>& chosen,
                 bool list) {
  std::vector<std::u16string_view> parts;
  if (chosen.size() == 1) {
    parts.emplace_back(chosen.front());
  } else {
    const std::u16string_view first = chosen.front();
    const size_t cut = first.find_last_of(u"/\\");
    if (cut == std::u16string_view::npos) return false;
    parts.push_back(first.substr(0, cut == 0 ? 1 : cut));
    for (std::u16string_view path : chosen) {
      if (path.find_last_of(u"/\\") != cut || path.substr(0, cut) != first.substr(0, cut))
        return false;
      parts.push_back(path.substr(cut + 1));
    }
  }
  size_t needed = list ? 1 : 0;
  for (auto part : parts) needed += part.size() + 1;
  if (needed > size) return false;
  size_t at = 0;
  for (auto part : parts) {
    part.copy(buffer + at, part.size());
    at += part.size();
    buffer[at++] = u'\0';
  }
  if (list) buffer[at] = u'\0';
  return true;
}

int choose(char16_t* buffer, size_t size, const char16_t* initial_folder, bool save,
           bool multiple, const char16_t* filter) {
  if (!buffer || size == 0) return err::fail(err::bad_parameter);
  buffer[0] = u'\0';
  core::FileDialogRequest request;
  request.save = save;
  request.multiple = multiple && !save;
  if (initial_folder) request.initial_folder = initial_folder;
  if (filter) request.filter = filter;
  std::vector<std::u16string> chosen;
  if (!core::host().choose_files(request, chosen) || chosen.empty() ||
      (chosen.size() > 1 && !request.multiple) ||
      !fill_choice(buffer, size, chosen, request.multiple)) {
    buffer[0] = u'\0';
    if (size > 1 && request.multiple) buffer[1] = u'\0';
    return err::fail(err::open);
  }
  return 0;
}

}  // namespace

int choose_open_file(char16_t* buffer, size_t size, const char16_t* initial_folder,
                     bool multiple, const char16_t* filter) {
  return choose(buffer, size, initial_folder, false, multiple, filter);
}

int choose_save_file(char16_t* buffer, size_t size, const char16_t* initial_folder) {
  return choose(buffer, size, initial_folder, true, false, nullptr);
}

Window begin_process_wait() { return core::host().begin_process_wait(); }

void end_process_wait(Window window) { core::host().end_process_wait(window); }

}  // namespace osutil
