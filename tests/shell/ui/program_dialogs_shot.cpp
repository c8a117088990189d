// Shows the choose-program dialog or the clipboard viewer with sample
// content, or Qt's own file dialog and question box as the program shows
// them, for looking at:
//   program_dialogs_shot choose|edit|clipboard|clipboard-all|open|question LANGUAGE-ID
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdlib>

#include "model/family.h"
#include "shell/clipboard_rows.h"
#include "shell/ui/choose_program_dlg.h"
#include "shell/ui/clipboard_viewer.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/standard_dialogs.h"
#include "store/strutil.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "texts/command_ids.h"

namespace {

// Opens one dialog, or one of Qt's own boxes, picked by the first argument, in the language given
// by the second. main moves to a temporary home, restarts the texts in that language and then
// enters one branch; a name that matches none leads to the choose-program dialog. The home folder
// lives until main returns, so it is still there while the dialogs run. The helper copies payload
// bytes into the QByteArray that QMimeData takes.
QByteArray bytes(const clippay::Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("choose");
  const int language = argc > 2 ? std::atoi(argv[2]) : 1033;
  uitext::shutdown();
  // Set between shutdown and init, so that the new start already uses the requested language.
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  stddialogs::apply_language();
  stddialogs::install_file_dialog_sizing(app);

  if (what == QLatin1String("open")) {
    // Runs its own event loop until the user closes it, so this branch needs no app.exec; the
    // chosen path is ignored.
    QFileDialog::getOpenFileName(nullptr, qtext::plain(cmd::kOpenDatabase), QStringLiteral("/usr/share"),
                                 QStringLiteral("Quorvane (*.qvn)"));
    return 0;
  }
  if (what == QLatin1String("question")) {
    QMessageBox::question(nullptr, QStringLiteral("Quorvane"), qtext::plain(txt::kConfirmRemoveEntry));
    return 0;
  }

  // "clipboard": a person; "clipboard-all": also an event, a story tree and files.
  if (what.startsWith(QLatin1String("clipboard"))) {
    XmlCursorHandle root = xml::kNoCursor;
    if (testdb::app().doc.parse(&root,
                                "<Family version=\"2.5.0\"><persons><person id=\"12\" sex=\"female\"><names>"
                                "<name>Kovács Anna Mária</name></names></person></persons></Family>"))
      return 1;
    auto* data = new QMimeData;
    // The id matches the person parsed above, which lets the viewer find the name in the database
    // it is given.
    data->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(12));
    if (what == QLatin1String("clipboard-all")) {
      // The parsed family has no record 40 or 41; these payloads are given their label text
      // together with the id.
      data->setData(QLatin1String(clipformat::kEvent), bytes(clippay::labelled_payload(40, u"Birth: 1901-03-12, Pécs")));
      data->setData(QLatin1String(clipformat::kStoryTree), bytes(clippay::labelled_payload(41, u"Our family in Pécs")));
      data->setUrls({QUrl::fromLocalFile(QStringLiteral("/home/anna/Pictures/wedding 1925.jpg")),
                     QUrl::fromLocalFile(QStringLiteral("/home/anna/Grandfather.story.html"))});
    }
    // The clipboard takes ownership of data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    CShowClipboardDlg dialog(testdb::app());
    dialog.show();
    return app.exec();
  }

  if (what == QLatin1String("edit")) {
    CEditViewCommandDlg dialog(u"\"/opt/Photo Tools/photoview\" --fullscreen \"%s\"");
    dialog.show();
    return app.exec();
  }

  // Two programs the user added earlier, and the programs of the desktop.
  progcmd::CommandsDocument commands;
  commands.Load();
  for (const char* program : {"/usr/bin/python3.11", "/opt/Photo Tools/photoview"}) {
    // The command line is built from the program path first, and the shown name is then derived
    // from that line.
    const std::u16string line = progcmd::command_line_for_program(strutil::utf8_to_wide(program));
    (void)commands.Append({line, progcmd::describe_program(line).name, 0, false});
  }
  // Saving comes before the dialog is constructed, because the dialog fills its list from the
  // stored commands.
  if (commands.Save()) return 1;
  CGetViewCommandDlg dialog;
  dialog.show();
  return app.exec();
}
