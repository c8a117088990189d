/*
 * Puts a row of buttons above the story tree and passes the settlement's documents, saving and
 * language changes on to the tree. The buttons act on the tree directly, and its selection and
 * change signals come back to UpdateButtons. SetDocuments only hands over the documents; Reload
 * then fills the tree under a root named after the settlement. The files the tree takes or gives
 * up are settled last, by Committed after the commit or by Discarded without one.
 */
#include "publishing/ui/city_story_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/place_value.h"
#include "publishing/ui/story_tree_ctrl.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace {

// The buttons: control id, tool tip.
constexpr int kNewChapterButton = 21185;
constexpr int kNewFileButton = 21186;
constexpr int kNewStoryButton = 21187;
constexpr int kRemoveButton = 21188;
constexpr int kRenameButton = 21189;

}  // namespace

// services_ is given a reference to files_, so files_ must stay declared before it in the class.
CCityStoryPage::CCityStoryPage(family::Database& db, AppServices* app, QWidget* parent)
    : CCityStoryPart(parent), files_(db), services_(db, app, files_) {
  tree_ = new CStoryTreeCtrl(services_, this);
  tree_->setObjectName(QStringLiteral("21184"));
  label_ = new QLabel(this);
  label_->setBuddy(tree_);
  const std::vector<QIcon> pictures = icons::file_type_pictures(style());
  // The order here is the order of the buttons from left to right.
  const std::pair<int, QIcon> made[] = {{kNewChapterButton, style()->standardIcon(QStyle::SP_FileDialogNewFolder)},
                                        {kNewFileButton, pictures[2]},
                                        {kNewStoryButton, pictures[1]},
                                        {kRenameButton, icons::row_command(txt::kEditField)},
                                        {kRemoveButton, icons::row_command(txt::kRowRemove)}};
  auto* title = new QHBoxLayout;
  title->setContentsMargins(0, 0, 0, 0);
  title->setSpacing(2);
  title->addWidget(label_, 1);
  for (const auto& [id, icon] : made) {
    auto* b = new QToolButton(this);
    // The name is how Button finds the widget again, so it must stay the control id in decimal.
    b->setObjectName(QString::number(id));
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setIconSize(QSize(18, 18));
    title->addWidget(b, 0, Qt::AlignRight | Qt::AlignBottom);
    const int tip = id == kNewChapterButton ? txt::kNewChapter
                    : id == kNewFileButton  ? txt::kNewFile
                    : id == kNewStoryButton ? txt::kNewStory
                    : id == kRenameButton   ? txt::kRename
                                            : txt::kStoryTreeRemove;
    // The text id is kept, not the text, so that Relocalise can set the tip again in another
    // language.
    buttons_.emplace_back(b, tip);
  }
  connect(Button(kNewChapterButton), &QToolButton::clicked, tree_, &CStoryTreeCtrl::NewChapter);
  connect(Button(kNewFileButton), &QToolButton::clicked, tree_, &CStoryTreeCtrl::NewFile);
  connect(Button(kNewStoryButton), &QToolButton::clicked, tree_, &CStoryTreeCtrl::NewStory);
  connect(Button(kRenameButton), &QToolButton::clicked, tree_, &CStoryTreeCtrl::RenameSelected);
  connect(Button(kRemoveButton), &QToolButton::clicked, tree_, &CStoryTreeCtrl::RemoveSelected);
  // What the buttons allow depends on the selection, and an edit of the tree can change it as
  // well, so both signals are heard.
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CCityStoryPage::UpdateButtons);
  connect(tree_, &CStoryTreeCtrl::changed, this, &CCityStoryPage::UpdateButtons);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(title);
  layout->addWidget(tree_, 1);
  // The label and the tool tips have no text until this call.
  Relocalise();
  UpdateButtons();
}

// Qt would delete the child tree only in the base class's destructor, after services_ and files_
// are gone. Deleting it here also takes it off its parent, so it is not deleted twice.
CCityStoryPage::~CCityStoryPage() {
  // The tree uses the services and the files: it goes first.
  delete tree_;
  tree_ = nullptr;
}

// Null for an id without a button; UpdateButtons relies on its two ids being among those made in
// the constructor.
QToolButton* CCityStoryPage::Button(int control_id) const {
  for (const auto& [b, tip] : buttons_) {
    if (b->objectName() == QString::number(control_id)) return b;
  }
  return nullptr;
}

// The page keeps the working document's pointer without owning it, for the name that Reload reads.
void CCityStoryPage::SetDocuments(int city_id, xml* working, xml* unchanged) {
  working_ = working;
  tree_->SetDocuments(city_id, working, unchanged, "city");
}

void CCityStoryPage::Reload() {
  // The root carries the settlement's main name.
  std::u16string root;
  if (working_) {
    KeepLastError keep;
    // Without documents or without a main name the root text stays empty, and the tree is reloaded
    // all the same.
    if (working_->exists(0, "city/names/name[0]")) {
      PlaceValue name;
      place::read_value(*working_, 0, "city/names/name[0]", &name);
      char16_t out[place::kTempChars];
      root = place::format_value(name, place::kSettlement, out, place::kTempChars);
    }
  }
  tree_->Reload(root);
  UpdateButtons();
}

int CCityStoryPage::SaveToDocument() { return tree_->SaveToDocument(); }

void CCityStoryPage::Committed() {
  // The commit has already happened, so a failure here is only written to the trace.
  if (files_.committed()) trace::error("settlement window", "a file given up in the story tree was not released");
}

void CCityStoryPage::Discarded() {
  if (files_.discard()) trace::error("settlement window", "a file the story tree took was not given back");
}

void CCityStoryPage::UpdateButtons() {
  const auto selected = tree_->selectedItems();
  // Only the first selected item counts, and -1 stands for none. Renaming needs a node above the
  // root's number, so the root itself cannot be renamed.
  const int node = selected.isEmpty() ? -1 : tree_->NodeOf(selected.front());
  Button(kRemoveButton)->setEnabled(node >= 0);
  Button(kRenameButton)->setEnabled(node > story::StoryTree::kRoot);
}

void CCityStoryPage::Relocalise() {
  label_->setText(qtext::plain(txt::kEventsStoriesPictures));
  for (const auto& [b, tip] : buttons_) {
    b->setToolTip(qtext::plain(tip));
    b->setAccessibleName(qtext::plain(tip));
  }
  tree_->Relocalise();
}

// The window makes the page through this factory, which captures nothing and can be called for any
// number of windows; the parent owns the page it gets.
void RegisterCityStoryPage() {
  CCityDataDlg::SetStoryPartFactory(
      [](family::Database& db, AppServices* services, QWidget* parent) -> CCityStoryPart* {
        return new CCityStoryPage(db, services, parent);
      });
}
