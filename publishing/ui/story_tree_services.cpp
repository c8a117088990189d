/*
 * Serves the story tree's requests by passing them on: ids come from the database, file references
 * go through the ledger, and opening goes to the main window. Icons and the two dialogs take more
 * work here, since they choose a fallback or turn a cancelled dialog into an empty result.
 */
#include "publishing/ui/story_tree_services.h"

#include <QApplication>

#include "model/database.h"
#include "model/mmfiles.h"
#include "platform/file_dialogs.h"
#include "publishing/ui/story_dialogs.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "store/last_error.h"

int DatabaseStoryTreeServices::NewId() { return db_.new_id(); }

std::optional<std::u16string> DatabaseStoryTreeServices::ImportFile(const std::u16string& path) {
  return files_.import(path);
}

bool DatabaseStoryTreeServices::AddRef(const std::u16string& rname) { return files_.add_ref(rname); }

std::optional<std::u16string> DatabaseStoryTreeServices::NewStoryFile(const std::u16string& title) {
  return files_.new_story(title);
}

void DatabaseStoryTreeServices::Release(const std::u16string& rname) { files_.give_up(rname); }

void DatabaseStoryTreeServices::Open(const std::u16string& rname, const std::u16string& title) {
  // A story opens in a story window, another file with its program.
  if (app_) app_->OpenDocument(qtext::qs(rname), qtext::qs(title), false);
}

QIcon DatabaseStoryTreeServices::Icon(const std::u16string& rname) {
  std::u16string key = u"*folder*";
  if (!rname.empty()) {
    if (mmfiles::is_story_file(rname.c_str())) {
      key = u"*story*";
    } else {
      // Only a dot after the last separator starts an extension: "a.b\c" has its dot at 1 and its
      // slash at 3, so the key is empty, while "photo.jpg" gives "jpg".
      const size_t dot = rname.rfind(u'.');
      const size_t slash = rname.find_last_of(u"\\/");
      key = dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) ? std::u16string()
                                                                                          : rname.substr(dot + 1);
    }
  }
  // Without a main window, or when it has no icon for the key, the built-in pictures step in;
  // their order matters: folder, story, any other file.
  if (app_) {
    const QIcon icon = app_->FileTypeIcon(key);
    if (!icon.isNull()) return icon;
  }
  const std::vector<QIcon> pictures = icons::file_type_pictures(QApplication::style());
  if (key == u"*folder*") return pictures[0];
  if (key == u"*story*") return pictures[1];
  return pictures[2];
}

std::u16string DatabaseStoryTreeServices::ChooseFile(QWidget* /*parent*/) {
  // The dialog belongs to the active window, the tree's.
  char16_t chosen[fileutil::kPathBuffer] = {};
  KeepLastError keep;  // cancelled is no failure
  // A nonzero result and an empty buffer both count as nothing chosen.
  if (osutil::choose_open_file(chosen, std::size(chosen), nullptr) || !chosen[0]) return {};
  return chosen;
}

std::optional<std::u16string> DatabaseStoryTreeServices::AskTitle(QWidget* parent, const std::u16string& proposed) {
  // The dialog edits this copy, which is returned only on acceptance.
  std::u16string title = proposed;
  if (CStoryTitleDlg(parent, &title).exec() != QDialog::Accepted) return std::nullopt;
  return title;
}
