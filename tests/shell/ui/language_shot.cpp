// Shows the language windows for looking at (not a test):
//   language_shot main INDEX [DATABASE]  the main window after choosing language INDEX
//   language_shot dialog                 the language dialog
//   language_shot new                    the new-language dialog
//   language_shot editor [UI-INDEX]      the editor of the user language, on a command text
//   language_shot flags                  every flag, at its size and four times larger
// A sample user language (French) is written to the user's data folder first.
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyleFactory>
#include <QTableView>
#include <cstdlib>
#include <cstring>

#include "shell/ui/language_dlg.h"
#include "shell/ui/language_editor.h"
#include "shell/ui/language_flags.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "store/xml.h"
#include "tests/support/app_database.h"
#include "texts/language_set.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Writes a small French language file, starts the texts so that the file is listed, and then opens
// one window picked by the first argument. The entries below become str elements of a packed
// document in write_sample_language, which main calls between two rounds of uitext::init. A mode
// that matches none of the names main compares ends up in the editor. A literal is split after a
// \xNN escape when the next letter is itself a hex digit, like the a in Français, because the
// escape would otherwise swallow it.
const std::pair<int, const char*> kFrench[] = {
    {26000, "Fran\xC3\xA7" "ais"},
    {27002, "&Fichier"},
    {27003, "&Actions"},
    {27004, "&\xC3\x89" "dition"},
    {27006, "&Affichage"},
    {27007, "&Aide"},
    {27008, "&Options"},
    {20218, "Fe&n\xC3\xAA" "tre"},
    {20222, "&Outils"},
    {27950, "Liste des personnes"},
    {28500, "Arbre g\xC3\xA9n\xC3\xA9" "alogique complet"},
    {28511, "Arbre des lign\xC3\xA9" "es choisies"},
    {28680, "Localit\xC3\xA9s cit\xC3\xA9" "es"},
    {28570, "Fichiers multim\xC3\xA9" "dias et textes"},
    {26900, "\xC3\x80 faire"},
    {27960, "Sexe"},
    {27961, "Nom"},
    {27962, "Date de naissance"},
    {27963, "Lieu de naissance"},
    {27964, "Date de d\xC3\xA9" "c\xC3\xA8s"},
    {27965, "Lieu de d\xC3\xA9" "c\xC3\xA8s"},
    {27966, "P\xC3\xA8re"},
    {27967, "M\xC3\xA8re"},
    {27968, "Profession"},
    {27969, "Adresse(s)"},
    {27970, "Conjoints, partenaires"},
    {27971, "Enfants"},
    {27973, "Derni\xC3\xA8re modification"},
    {20201, "&Nouvelle base de donn\xC3\xA9" "es...\nCr\xC3\xA9" "e une base de donn\xC3\xA9" "es vide\nNouvelle base"},
    {20206, "&Modifier la personne\tCtrl+O\nOuvre la fen\xC3\xAA" "tre de la personne choisie\nModifier la personne"},
    {21500, "Changer de langue"},
};

// Returns 0 on success. The document calls report failure as nonzero, so an || chain stops at its
// first failing step and main gives up.
int write_sample_language() {
  xml doc(0);
  if (doc.create(nullptr, "rcstrings") || doc.set_attr_int(0, "rcstrings/icode", 1036)) return 1;
  for (const auto& [id, text] : kFrench) {
    // The order counts: append adds the str element that the next two calls reach by the same
    // path. The first entry becomes id 26000 with the text Français.
    if (doc.append(0, "rcstrings/str") || doc.set_attr_int(0, "rcstrings/str/id", id) ||
        doc.set_text(0, "rcstrings/str", text)) {
      return 1;
    }
  }
  if (langset::make_user_folder()) return 1;
  const std::u16string path = langset::new_file_path("fr-fr");
  return doc.save_packed(0, path.c_str(), xml::kPackCompressCrypt);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const char* mode = argc > 1 ? argv[1] : "main";
  // The source is set before init in both rounds, so each start already has a language to ask for.
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);
  if (write_sample_language()) return 1;
  // Once more, so that the sample language is listed.
  uitext::shutdown();
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);
  const std::u16string damaged = fileutil::join_path(uitext::program_folder().c_str(), u"Quorvane-damaged.lng");
  static const char kDamaged[] = "not a language";
  // The size minus one leaves out the terminating zero, so 14 bytes are written. The program
  // folder must be writable, or the run ends here.
  if (fileutil::write_all(damaged.c_str(), kDamaged, sizeof kDamaged - 1)) return 1;
  QtHost host;

  if (std::strcmp(mode, "main") == 0) {
    auto* frame = new CMainFrame(testdb::app());
    frame->OnCreate();
    if (argc > 3) frame->OpenDatabase(QString::fromLocal8Bit(argv[3]));
    frame->resize(1100, 640);
    frame->show();
    CLanguageDlg dialog(frame);
    // The dialog is never shown; picking a row and calling accept stands in for the user. The
    // argument is a row of the list, whereas the dialog and editor modes pass theirs to
    // uitext::select.
    dialog.List()->setCurrentRow(argc > 2 ? std::atoi(argv[2]) : 3);
    dialog.accept();
    return app.exec();
  }
  if (std::strcmp(mode, "dialog") == 0) {
    if (argc > 2) uitext::select(std::atoi(argv[2]));
    CLanguageDlg dialog;
    dialog.show();
    return app.exec();
  }
  if (std::strcmp(mode, "flags") == 0) {
    auto* sheet = new QWidget;
    auto* grid = new QGridLayout(sheet);
    for (int i = 0; i < 27; ++i) {
      // Six flags fill a line, and a line takes two grid rows: the number above, the pictures
      // below. For i = 8 the number 21548 goes to row 2, column 2, and its pictures to row 3.
      const int bitmap = 21540 + i;
      auto* small = new QLabel(sheet);
      small->setPixmap(flags::flag_pixmap(bitmap));
      auto* big = new QLabel(sheet);
      // Scaling by default ignores the aspect ratio, so the large picture is exactly 88 by 64
      // whatever size comes back.
      big->setPixmap(flags::flag_pixmap(bitmap, 4.0).scaled(88, 64));
      grid->addWidget(new QLabel(QString::number(bitmap), sheet), (i / 6) * 2, i % 6);
      auto* pair = new QWidget(sheet);
      auto* row = new QHBoxLayout(pair);
      row->addWidget(small);
      row->addWidget(big);
      grid->addWidget(pair, (i / 6) * 2 + 1, i % 6);
    }
    sheet->show();
    return app.exec();
  }
  if (std::strcmp(mode, "new") == 0) {
    CNewLanguageDlg dialog;
    dialog.show();
    return app.exec();
  }
  if (argc > 2) uitext::select(std::atoi(argv[2]));
  CEditLanguageDlg editor(4);
  if (!editor.Open()) return 1;
  const QAbstractItemModel* rows = editor.List()->model();
  for (int row = 0; row < rows->rowCount(); ++row) {
    // Stops at the first match in column 0. Without a match the editor opens with the selection it
    // already had.
    if (rows->index(row, 0).data().toString().startsWith(QStringLiteral("&Edit person"))) {
      editor.List()->setCurrentIndex(rows->index(row, 0));
      break;
    }
  }
  editor.show();
  return app.exec();
}
