#include "shell/ui/icons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "texts/command_ids.h"
#include "texts/text_ids.h"

// The pictures are compiled into this static library; their registration
// must be asked for by name.
static void register_pictures() { Q_INIT_RESOURCE(icons); }

namespace icons {

namespace {

struct CommandIcon {
  int command;
  const char* theme;  // freedesktop name, or null: ours only
  const char* own;    // our picture in the resources
};

constexpr CommandIcon kCommandIcons[] = {
    {cmd::kNewDatabase, "document-new", "new-database"},
    {cmd::kOpenDatabase, "document-open", "open-database"},
    {cmd::kDeleteDatabase, "edit-delete", "delete-database"},
    {cmd::kNewPerson, "contact-new", "new-person"},
    {cmd::kEditPerson, "document-properties", "edit-person"},
    {cmd::kViewPerson, nullptr, "view-person"},
    {cmd::kAncestors, nullptr, "ancestors"},
    {cmd::kAncestorsAndTheirFamilies, nullptr, "ancestors-families"},
    {cmd::kAncestorsAndTheirGenera, nullptr, "ancestors-genera"},
    {cmd::kDescendants, nullptr, "descendants"},
    {cmd::kRelationship, nullptr, "relationship"},
    {cmd::kGenus, nullptr, "genus"},
    {cmd::kCopy, "edit-copy", "copy"},
    {cmd::kShowClipboard, "edit-paste", "clipboard"},
    {cmd::kFind, "edit-find", "find"},
    {cmd::kAdvancedFind, "edit-find-replace", "advanced-find"},
    {cmd::kEditSettlement, nullptr, "city"},
    {cmd::kStatistics, nullptr, "statistics"},
    {cmd::kAuthors, nullptr, "authors"},
    {cmd::kHelpContents, "help-contents", "help-contents"},
    {cmd::kHelpSearch, "system-search", "help-search"},
    {cmd::kAbout, "help-about", "about"},
    {cmd::kExit, "application-exit", "exit"},
};

void ensure_pictures() {
  static const bool registered = (register_pictures(), true);
  (void)registered;
}

// Icons made once per process: making one parses its picture (or asks the
// desktop's theme), and every window asks for the same few each time it
// opens. Emptied with the application, whose pictures they hold.
template <typename Make>
QIcon kept(const QString& key, Make make) {
  static QHash<QString, QIcon>* icons = nullptr;
  if (!icons) {
    icons = new QHash<QString, QIcon>;
    qAddPostRoutine([] {
      delete icons;
      icons = nullptr;
    });
  }
  const auto found = icons->constFind(key);
  if (found != icons->constEnd()) return *found;
  return *icons->insert(key, make());
}

// The style's pictures are the style's own: a new style makes them again.
QString style_key(const QStyle* style) {
  return QStringLiteral("%1:%2").arg(reinterpret_cast<quintptr>(style)).arg(style ? style->name() : QString());
}

QIcon own(const char* name) {
  return kept(QLatin1String("own:") + QLatin1String(name), [name] {
    ensure_pictures();
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
  });
}

// The sex symbols are thin strokes in a colour of their own. On a selected
// row the style would tint them towards the highlight, and in a theme whose
// highlight is close to that colour (a blue symbol on a blue selection) the
// symbol vanishes. Selected, the symbol is drawn instead in a shade of its
// own colour that stands out from the highlight.
class SymbolIconEngine : public QIconEngine {
 public:
  explicit SymbolIconEngine(QString file) : file_(std::move(file)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    QPixmap picture = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    picture.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, picture);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (size.isEmpty()) return QPixmap();
    const QColor highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = QGuiApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
    const QString key = QStringLiteral("qv-symbol:%1:%2x%3:%4:%5:%6")
                            .arg(file_)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(int(mode))
                            .arg(highlight.rgba())
                            .arg(inactive.rgba());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      QSvgRenderer(file_).render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmap picture;
    if (mode == QIcon::Selected) {
      picture = QPixmap::fromImage(standing_out(image, {highlight, inactive}));
    } else if (mode == QIcon::Disabled) {
      QStyleOption option;
      option.palette = QGuiApplication::palette();
      picture = QApplication::style()->generatedIconPixmap(mode, QPixmap::fromImage(image), &option);
    } else {
      picture = QPixmap::fromImage(image);
    }
    (void)state;
    QPixmapCache::insert(key, picture);
    return picture;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new SymbolIconEngine(file_); }
  QString key() const override { return QStringLiteral("QuorvaneSymbol"); }

 private:
  static double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  }
  static double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }
  static double least_contrast(const QColor& c, const std::initializer_list<QColor>& backgrounds) {
    double least = 21;
    for (const QColor& b : backgrounds) least = std::min(least, contrast(c, b));
    return least;
  }

  // The symbol in one colour: its own while it stands out from the
  // backgrounds, else the same hue made darker (or lighter, on a dark
  // highlight) until it does.
  static QImage standing_out(QImage image, const std::initializer_list<QColor>& backgrounds) {
    double r = 0, g = 0, b = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        r += c.redF() * c.alphaF();
        g += c.greenF() * c.alphaF();
        b += c.blueF() * c.alphaF();
        weight += c.alphaF();
      }
    }
    if (weight <= 0) return image;
    // The mean colour of the strokes, each pixel weighted by its cover.
    QColor colour = QColor::fromRgbF(float(std::clamp(r / weight, 0.0, 1.0)), float(std::clamp(g / weight, 0.0, 1.0)),
                                     float(std::clamp(b / weight, 0.0, 1.0)));
    constexpr double kWanted = 4.5;
    if (least_contrast(colour, backgrounds) < kWanted) {
      double mean = 0;
      for (const QColor& back : backgrounds) mean += luminance(back);
      const bool darker = mean / double(backgrounds.size()) > 0.18;
      float h = 0, s = 0, l = 0;
      colour.getHslF(&h, &s, &l);
      for (int step = 0; step < 50 && least_contrast(colour, backgrounds) < kWanted; ++step) {
        l = std::clamp(l + (darker ? -0.02f : 0.02f), 0.0f, 1.0f);
        colour = QColor::fromHslF(h, s, l);
      }
    }
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
  }

  QString file_;
};

QIcon symbol(const char* name) {
  ensure_pictures();
  return QIcon(new SymbolIconEngine(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))));
}

// The desktop's icon of the entry for the id, ours where it has none.
template <size_t N>
QIcon icon_of(const CommandIcon (&table)[N], int id) {
  for (const CommandIcon& entry : table) {
    if (entry.command != id) continue;
    if (!entry.theme) return own(entry.own);
    return kept(QStringLiteral("theme:%1:%2").arg(QLatin1String(entry.theme), QLatin1String(entry.own)),
                [&entry] { return QIcon::fromTheme(QLatin1String(entry.theme), own(entry.own)); });
  }
  return QIcon();
}

}  // namespace

QIcon command_icon(int command) { return icon_of(kCommandIcons, command); }

QIcon row_command(int text_id) {
  static constexpr CommandIcon kRowIcons[] = {
      {txt::kRowAdd, "list-add", "row-add"},
      {txt::kRowRemove, "list-remove", "row-remove"},
      {txt::kEditField, nullptr, "edit-field"},
      {txt::kEditFullRecord, nullptr, "edit-record"},
      {txt::kPersonCopy, "edit-copy", "copy"},
      {txt::kPersonPaste, "edit-paste", "paste"},
      {txt::kRowMoveUp, "go-up", "row-up"},
      {txt::kRowMoveDown, "go-down", "row-down"},
  };
  return icon_of(kRowIcons, text_id);
}

QIcon male() { return symbol("male"); }
QIcon female() { return symbol("female"); }
QIcon application() { return own("quorvane"); }
QIcon event() { return own("event"); }
QIcon story_tree() { return own("story-tree"); }
QIcon todo_note() { return own("todo-note"); }
QIcon web_map() { return own("web-map"); }

QIcon themed(const char* theme, const QStyle* style, QStyle::StandardPixmap fallback) {
  return kept(QStringLiteral("themed:%1:%2:%3").arg(QLatin1String(theme)).arg(int(fallback)).arg(style_key(style)),
              [&] { return QIcon::fromTheme(QLatin1String(theme), style->standardIcon(fallback)); });
}

std::vector<QIcon> file_type_pictures(const QStyle* style) {
  const auto standard = [style](QStyle::StandardPixmap picture) {
    return kept(QStringLiteral("standard:%1:%2").arg(int(picture)).arg(style_key(style)),
                [&] { return style->standardIcon(picture); });
  };
  return {standard(QStyle::SP_DirIcon),
          kept(QStringLiteral("theme:text-html:story"),
               [] { return QIcon::fromTheme(QStringLiteral("text-html"), own("story")); }),
          standard(QStyle::SP_FileIcon), standard(QStyle::SP_FileLinkIcon)};
}

QPixmap splash_picture() {
  ensure_pictures();
  QSvgRenderer renderer(QStringLiteral(":/icons/splash.svg"));
  const QSize size = renderer.defaultSize().isValid() ? renderer.defaultSize() : QSize(520, 320);
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  renderer.render(&painter);
  return picture;
}

}  // namespace icons
