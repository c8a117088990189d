// Work that could not be saved where it belongs when the desktop ended the
// program (a story whose store folder cannot be written) is kept as a copy
// in the user's data folder, and the next start offers it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace keptwork {

// "<the user's data folder>/Kept at the end"; "" when there is none.
QString folder();
// Writes the copy under a name made of the title (a name taken is not
// overwritten); its path, or "" when it could not be written either.
QString keep(const QString& title, const QString& suffix, const QByteArray& content);
// The copies kept so far.
QStringList kept();
// At start: when copies are kept, says where and offers to open the folder.
void offer();

}  // namespace keptwork
