// A generated family database of the given size for the windows' tests.
#pragma once

#include <QString>

#include "bench/synthetic_family.h"
#include "shell/ui/qt_text.h"

namespace uitest {

// Writes folder/name with that many persons; its path, or "" when it could
// not be written.
inline QString make_database(const QString& folder, const QString& name, int persons) {
  const QString path = folder + "/" + name;
  bench::SyntheticOptions options;
  options.persons = persons;
  const std::u16string p = qtext::us(path);
  if (bench::write_synthetic_family(p.c_str(), options) != 0) return QString();
  return path;
}

}  // namespace uitest
