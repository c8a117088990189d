// Qt's own dialogs (message boxes, file, folder and print dialogs) in the
// interface language, and file dialogs that open large enough to show the
// columns of their file list.
#pragma once

#include <QSize>
#include <QString>

class QApplication;
class QWidget;

namespace stddialogs {

// Loads Qt's translations for the current interface language in place of
// those of the previous one (none for English, or for a user language Qt
// has no translation for). The windows are relabelled by the caller: the
// notices Qt posts for the change are taken back, so that no window
// relabels twice. Returns whether a translation is loaded.
bool apply_language();
// The translation file in use, "" when none.
QString loaded_translation();

// The locale whose Qt translation serves a Windows language id ("hu",
// "de_AT"); "" for English and for an id the language table does not know.
QString translation_locale(int language_id);

// Every file or folder dialog the program shows gets at least this size
// (within the screen) the first time it appears.
QSize file_dialog_size(const QWidget* dialog);
void install_file_dialog_sizing(QApplication& application);

}  // namespace stddialogs
