// The story tree of the settlement window's first page: its label, the
// tree of chapters, stories and files, and the buttons New chapter, New
// file, New story, Rename and Remove. Files it puts into the store count at
// once; links it gives up are released only after the settlement's commit,
// and what it took is given back when the window goes without one.
#pragma once

#include "editing/settlement_files.h"
#include "editing/ui/city_data_dlg.h"
#include "publishing/ui/story_tree_services.h"

class CStoryTreeCtrl;
class QLabel;
class QToolButton;

class CCityStoryPage : public CCityStoryPart {
  Q_OBJECT
 public:
  // app: the main window's services (null: none).
  CCityStoryPage(family::Database& db, AppServices* app, QWidget* parent = nullptr);
  ~CCityStoryPage() override;

  void SetDocuments(int city_id, xml* working, xml* unchanged) override;
  void Reload() override;
  [[nodiscard]] int SaveToDocument() override;
  void Committed() override;
  void Discarded() override;
  void UpdateButtons() override;
  void Relocalise() override;

  CStoryTreeCtrl* Tree() const { return tree_; }
  QToolButton* Button(int control_id) const;
  settlement::TreeFiles& Files() { return files_; }

 private:
  settlement::TreeFiles files_;
  DatabaseStoryTreeServices services_;
  xml* working_ = nullptr;
  QLabel* label_ = nullptr;
  CStoryTreeCtrl* tree_ = nullptr;
  // The buttons by control id, with the text id of their tool tips.
  std::vector<std::pair<QToolButton*, int>> buttons_;
};

// Installs the page in the settlement window. Called once at start-up.
void RegisterCityStoryPage();
