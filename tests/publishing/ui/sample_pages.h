// Pages for the report windows' tests: a frame around a body.
#pragma once

#include <QString>

namespace samplepages {

inline QString page_with(const QString& body) {
  return QStringLiteral("<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></HEAD>"
                        "<BODY>%1</BODY></HTML>")
      .arg(body);
}

}  // namespace samplepages
