#include "shell/ui/standard_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <memory>

#include "shell/ui/qt_text.h"
#include "texts/language_tables.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace stddialogs {

namespace {

// Room for the side bar and the name, size, type and date columns.
constexpr QSize kFileDialogSize(900, 560);

struct Translation {
  QPointer<QTranslator> translator;  // owned by the application
  QString file;
};

Translation& translation() {
  static Translation current;
  return current;
}

// The few texts of Qt's file dialogs that Qt's own translations lack (the
// type column's "Folder"), from the table of texts.
class MissingQtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (!context || !source || qstrcmp(context, "QAbstractFileIconProvider") != 0) return QString();
    if (qstrcmp(source, "Folder") == 0) return qtext::text(txt::kFileDialogFolder);
    if (qstrcmp(source, "Drive") == 0) return qtext::text(txt::kFileDialogDrive);
    return QString();
  }

 private:
};

void install_missing_texts() {
  static QPointer<MissingQtTexts> installed;
  if (installed) return;
  // Installed first, so that Qt's own translation, when it has the text, is
  // asked before it.
  installed = new MissingQtTexts(QCoreApplication::instance());
  QCoreApplication::installTranslator(installed);
}

constexpr int kSideBarWidth = 170;

void widen_side_bar(QFileDialog* dialog) {
  auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
  if (!splitter || splitter->count() != 2) return;
  QList<int> sizes = splitter->sizes();
  const int total = sizes[0] + sizes[1];
  if (sizes[0] >= kSideBarWidth || total < 3 * kSideBarWidth) return;
  splitter->setSizes({kSideBarWidth, total - kSideBarWidth});
}

// The type column as wide as its longest text in view ("Verzeichnis" in
// German), once the folder's entries have come; it never narrows.
void fit_type_column(QTreeView* list) {
  constexpr int kTypeColumn = 2;
  if (list->isColumnHidden(kTypeColumn)) return;
  const int before = list->columnWidth(kTypeColumn);
  list->resizeColumnToContents(kTypeColumn);
  if (list->columnWidth(kTypeColumn) < before) list->setColumnWidth(kTypeColumn, before);
}

class FileDialogSizer : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    if (!dialog || dialog->property(kSized).toBool()) return false;
    // Once only: a size the user gives it afterwards stays. Before the
    // dialog's own show handling, which centres it with this size.
    dialog->setProperty(kSized, true);
    const QSize wanted = file_dialog_size(dialog);
    if (dialog->width() < wanted.width() || dialog->height() < wanted.height()) {
      dialog->resize(dialog->size().expandedTo(wanted));
    }
    // The date column takes the room the others leave, so that whole
    // dates show; the places on the left their whole names.
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
      list->header()->setStretchLastSection(true);
      if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        connect(model, &QFileSystemModel::directoryLoaded, list, [list] { fit_type_column(list); });
      }
    }
    QTimer::singleShot(0, dialog, [dialog] { widen_side_bar(dialog); });
    return false;
  }

 private:
  static constexpr const char* kSized = "quorvaneSized";
};

}  // namespace

QString translation_locale(int language_id) {
  for (const langtable::WindowsLanguage& language : langtable::windows_languages()) {
    if (language.id != language_id) continue;
    QString tag = QString::fromLatin1(language.tag);
    // Qt's own texts are English.
    if (tag.startsWith(QLatin1String("en"))) return QString();
    const qsizetype dash = tag.indexOf(QLatin1Char('-'));
    if (dash > 0) tag = tag.left(dash) + QLatin1Char('_') + tag.mid(dash + 1).toUpper();
    return tag;
  }
  return QString();
}

bool apply_language() {
  if (!QCoreApplication::instance()) return false;
  install_missing_texts();
  const QString locale = translation_locale(uitext::current_code());
  auto next = std::make_unique<QTranslator>();
  QString file;
  if (!locale.isEmpty() && next->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    file = next->filePath();
  }
  // The dates and numbers Qt's own widgets show (a date field, a spin box)
  // follow the program's language; in English, the system's conventions.
  QLocale::setDefault(locale.isEmpty() ? QLocale::system() : QLocale(locale));
  Translation& current = translation();
  if (!current.translator) current.file.clear();  // gone with an earlier application object
  if (file != current.file) {
    if (current.translator) {
      QCoreApplication::removeTranslator(current.translator);
      delete current.translator;
      current.translator = nullptr;
    }
    if (!file.isEmpty()) {
      current.translator = next.release();
      current.translator->setParent(QCoreApplication::instance());
      QCoreApplication::installTranslator(current.translator);
    }
    current.file = file;
  }
  // Qt announces a change of translators to every window from the event
  // loop; the caller tells them at once instead.
  QCoreApplication::removePostedEvents(nullptr, QEvent::LanguageChange);
  return !file.isEmpty();
}

QString loaded_translation() { return translation().file; }

QSize file_dialog_size(const QWidget* dialog) {
  const QScreen* screen = dialog && dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
  if (!screen) return kFileDialogSize;
  const QSize room = screen->availableGeometry().size() * 9 / 10;
  return kFileDialogSize.boundedTo(room);
}

void install_file_dialog_sizing(QApplication& application) {
  static QPointer<FileDialogSizer> sizer;
  if (sizer) return;
  sizer = new FileDialogSizer(&application);
  application.installEventFilter(sizer);
}

}  // namespace stddialogs
