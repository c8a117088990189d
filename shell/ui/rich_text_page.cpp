/*
 * Copies the page into a new string in one pass over its opening tags, changing only their
 * attributes and the style sheets. Both go through block_margins, with the tag's name or the
 * rule's selector telling it which element the declarations belong to. Positions always refer to
 * the untouched input, so the output may grow without upsetting them.
 */
#include "shell/ui/rich_text_page.h"

#include <QRegularExpression>

namespace htmlpane {

namespace {

// How far a browser indents the element by itself.
constexpr int kBrowserDdIndent = 40;

// Turns each left padding into a margin and leaves the other declarations as they are: for a DD,
// "padding-left: 20px; color: red" becomes "margin-left: 60px; color: red", for a DT the margin
// stays 20px.
QString block_margins(QString declarations, const QString& element) {
  static const QRegularExpression padding(QStringLiteral("padding-left\\s*:\\s*(\\d+)px"),
                                          QRegularExpression::CaseInsensitiveOption);
  const int own = element.compare(QLatin1String("DD"), Qt::CaseInsensitive) == 0 ? kBrowserDdIndent : 0;
  QString out;
  qsizetype from = 0;
  for (auto it = padding.globalMatch(declarations); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(declarations).mid(from, m.capturedStart() - from);
    out += QStringLiteral("margin-left: %1px").arg(m.captured(1).toInt() + own);
    from = m.capturedEnd();
  }
  if (from == 0) return declarations;
  out += QStringView(declarations).mid(from);
  return out;
}

QString rewrite_tag(const QString& name, QString attributes) {
  static const QRegularExpression pixels(QStringLiteral("\\b(width|height)\\s*=\\s*([\"']?)(\\d+)px\\2"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression style(QStringLiteral("\\bstyle\\s*=\\s*\"([^\"]*)\""),
                                        QRegularExpression::CaseInsensitiveOption);
  // The pattern needs an equals sign, so a width inside a style attribute, written with a colon,
  // is not touched. This runs before the style match, whose positions must fit the changed text.
  attributes.replace(pixels, QStringLiteral("\\1=\"\\3\""));
  const QRegularExpressionMatch m = style.match(attributes);
  if (m.hasMatch()) {
    attributes.replace(m.capturedStart(1), m.capturedLength(1), block_margins(m.captured(1), name));
  }
  return attributes;
}

// The rules of a style sheet, each selector list with its declarations.
QString rewrite_style_sheet(const QString& sheet) {
  static const QRegularExpression rule(QStringLiteral("([^{}]*)\\{([^{}]*)\\}"));
  QString out;
  qsizetype from = 0;
  for (auto it = rule.globalMatch(sheet); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(sheet).mid(from, m.capturedStart(2) - from);
    out += block_margins(m.captured(2), m.captured(1).trimmed());
    from = m.capturedEnd(2);
  }
  out += QStringView(sheet).mid(from);
  return out;
}

}  // namespace

QString rich_text_page(const QString& html) {
  static const QRegularExpression tag(QStringLiteral("<([A-Za-z][A-Za-z0-9]*)([^<>]*)>"));
  static const QRegularExpression style_end(QStringLiteral("</STYLE\\s*>"), QRegularExpression::CaseInsensitiveOption);
  QString out;
  out.reserve(html.size() + 64);
  qsizetype from = 0;
  QRegularExpressionMatchIterator it = tag.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedStart() < from) continue;  // inside a style sheet already copied
    out += QStringView(html).mid(from, m.capturedStart(2) - from);
    out += rewrite_tag(m.captured(1), m.captured(2));
    out += QLatin1Char('>');
    from = m.capturedEnd();
    // The sheet's text is no tag, so it is rewritten as a whole up to its end tag, or to the end
    // of the page when there is none. The end tag itself is copied with the text that follows.
    if (m.captured(1).compare(QLatin1String("STYLE"), Qt::CaseInsensitive) == 0) {
      const QRegularExpressionMatch end = style_end.match(html, from);
      const qsizetype sheet_end = end.hasMatch() ? end.capturedStart() : html.size();
      out += rewrite_style_sheet(html.mid(from, sheet_end - from));
      from = sheet_end;
    }
  }
  out += QStringView(html).mid(from);
  return out;
}

}  // namespace htmlpane
