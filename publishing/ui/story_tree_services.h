// What a settlement's story tree needs, over a database and its multimedia
// store: ids from the database, files through the settlement window's
// store ledger (references taken at once, releases held for the commit),
// stories and files opened and icons given by the main window, the open
// dialog and the story title question.
#pragma once

#include "editing/settlement_files.h"
#include "publishing/ui/story_tree_ctrl.h"
#include "shell/ui/app_services.h"

namespace family {
class Database;
}

class DatabaseStoryTreeServices : public StoryTreeServices {
 public:
  // app: the main window's services, which open files and give their
  // icons (null: none).
  DatabaseStoryTreeServices(family::Database& db, AppServices* app, settlement::TreeFiles& files)
      : db_(db), app_(app), files_(files) {}

  int NewId() override;
  std::optional<std::u16string> ImportFile(const std::u16string& path) override;
  bool AddRef(const std::u16string& rname) override;
  std::optional<std::u16string> NewStoryFile(const std::u16string& title) override;
  void Release(const std::u16string& rname) override;
  void Open(const std::u16string& rname, const std::u16string& title) override;
  QIcon Icon(const std::u16string& rname) override;
  std::u16string ChooseFile(QWidget* parent) override;
  std::optional<std::u16string> AskTitle(QWidget* parent, const std::u16string& proposed) override;

 private:
  family::Database& db_;
  AppServices* app_;
  settlement::TreeFiles& files_;
};
