// A settlement's story tree on screen with chapters, stories and files, for
// looking at (not a test):  story_tree_shot LANGUAGE-ID
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <cstdlib>

#include "publishing/ui/story_tree_ctrl.h"
#include "shell/ui/icons.h"
#include "store/xml.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Services without a store behind them: importing a file, choosing one, asking a title and making
// a story all come back empty, while ids and added references succeed.
class ShotServices : public StoryTreeServices {
 public:
  int NewId() override { return next_++; }
  std::optional<std::u16string> ImportFile(const std::u16string&) override { return std::nullopt; }
  bool AddRef(const std::u16string&) override { return true; }
  std::optional<std::u16string> NewStoryFile(const std::u16string&) override { return std::nullopt; }
  void Release(const std::u16string&) override {}
  void Open(const std::u16string&, const std::u16string&) override {}
  // An empty store name gets picture 0, a story picture 1 and another file picture 2:
  // "malom.story.html" gives 1, "terkep.png" gives 2. The ending is compared case-sensitively.
  QIcon Icon(const std::u16string& rname) override {
    const auto pictures = icons::file_type_pictures(QApplication::style());
    if (rname.empty()) return pictures[0];
    return rname.ends_with(u".story.html") ? pictures[1] : pictures[2];
  }
  std::u16string ChooseFile(QWidget*) override { return {}; }
  std::optional<std::u16string> AskTitle(QWidget*, const std::u16string&) override { return std::nullopt; }

 private:
  // Starts above the ids 1 to 6 used in the memo, so new entries cannot collide with them.
  int next_ = 100;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Without an argument the language is 1033; atoi turns text that is not a number into 0.
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  using story::ItemKind;
  // A path lists the ids from the top down: "/1/3" is inside entry 3, which is itself inside entry
  // 1.
  const std::vector<story::MemoItem> memo = {
      {1, "/", u"Templom és plébánia", ItemKind::kFolder, {}},
      {2, "/1", u"A harangok története", ItemKind::kLink, u"harangok.story.html"},
      {3, "/1", u"Anyakönyvek", ItemKind::kFolder, {}},
      {4, "/1/3", u"Keresztelések 1850-1870", ItemKind::kLink, u"scans/kereszt.jpg"},
      {5, "/", u"A malom", ItemKind::kLink, u"malom.story.html"},
      {6, "/", u"Térkép 1890", ItemKind::kLink, u"terkep.png"}};
  // Declared before the tree, which is given their addresses, so they are destroyed after it.
  xml edited, reference;
  XmlCursorHandle c = xml::kNoCursor;
  // Evaluated left to right, so both documents exist before the memo is written; a nonzero result
  // from a step ends the program with 1.
  if (edited.create(&c, "city") || reference.create(&c, "city") || story::write_memo(edited, reference, "city", memo))
    return 1;
  ShotServices services;
  CStoryTreeCtrl tree(services);
  tree.SetDocuments(7, &edited, &reference, "city");
  tree.Reload(u"Szeged, Csongrád, Magyarország");
  tree.resize(360, 260);
  tree.show();
  return app.exec();
}
