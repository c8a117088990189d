// The story tree of a settlement as a tree widget over the plain model
// (publishing/story_tree.h): the settlement's name at the root, chapters and
// links to store files below it; new chapter, file and story, remove and
// rename; copy and paste in the program's clipboard format; drag and drop
// inside one tree, between trees and from the desktop. The settlement
// window's page holds it and commits the memo it writes.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <optional>
#include <string>
#include <vector>

#include "publishing/story_tree.h"

class xml;

// What the tree needs of the database, the store and the windows. Imports
// and extra references count in the store at once; releases are handed to
// the owner, which runs them once the settlement is committed.
class StoryTreeServices {
 public:
  virtual ~StoryTreeServices() = default;
  virtual int NewId() = 0;
  // A file put into the store: its store name; none when it failed (the
  // service said why).
  virtual std::optional<std::u16string> ImportFile(const std::u16string& path) = 0;
  // One more reference to a stored file; false when the store has no record.
  virtual bool AddRef(const std::u16string& rname) = 0;
  // A new story file with that title: its store name, or none.
  virtual std::optional<std::u16string> NewStoryFile(const std::u16string& title) = 0;
  // A link went: its reference is to be released with the commit.
  virtual void Release(const std::u16string& rname) = 0;
  virtual void Open(const std::u16string& rname, const std::u16string& title) = 0;
  // The picture of a file's type (by its store name), of a chapter for empty.
  virtual QIcon Icon(const std::u16string& rname) = 0;
  // A file chosen to add (empty: none), and the title of a new story (none:
  // cancelled), asked over the tree.
  virtual std::u16string ChooseFile(QWidget* parent) = 0;
  virtual std::optional<std::u16string> AskTitle(QWidget* parent, const std::u16string& proposed) = 0;
};

class CStoryTreeCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CStoryTreeCtrl(StoryTreeServices& services, QWidget* parent = nullptr);

  // The settlement's id, its working and reference documents and the owner
  // path ("city"); both documents get a memo when they have none.
  void SetDocuments(int owner_id, xml* edited, xml* reference, const std::string& owner);
  // Fills the tree from the working document's memo, the root named so.
  void Reload(const std::u16string& root_title);
  // Writes the memo into the working document, marked against the reference.
  [[nodiscard]] int SaveToDocument();

  void NewChapter();
  void NewFile();
  void NewStory();
  void RemoveSelected();
  void RenameSelected();
  void Copy();
  void Paste();
  bool CanPaste(const QMimeData* mime) const;
  // Inserts story-tree mime or desktop files below parent, before the child
  // at position at (-1: last); copy renumbers and counts references.
  bool InsertFromData(const QMimeData* mime, int parent, int at, bool copy);

  const story::StoryTree& Model() const { return model_; }
  QTreeWidgetItem* ItemOf(int node) const;
  int NodeOf(const QTreeWidgetItem* item) const;
  // The mime a copy of the node puts on the clipboard.
  QMimeData* DataOf(int node) const;
  void Relocalise();

 signals:
  // The memo changed (the page marks itself changed).
  void changed();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Rebuild(int select = -1);
  int Selected() const;
  void EditLabel(int node);
  void OnItemChanged(QTreeWidgetItem* item, int column);
  story::DropMode ModeAt(const QPoint& pos, const QMimeData* mime, int* hit) const;
  int SourceNode(const QMimeData* mime) const;

  StoryTreeServices& services_;
  story::StoryTree model_;
  int owner_id_ = 0;
  xml* edited_ = nullptr;
  xml* reference_ = nullptr;
  std::string owner_ = "city";
  std::vector<QTreeWidgetItem*> items_;  // by node
  std::vector<bool> collapsed_;          // by node
  bool rebuilding_ = false;
  // The drop position shown while a drag is over the tree.
  int drop_item_ = -1;
  story::DropMode drop_mode_ = story::DropMode::kNone;
};
