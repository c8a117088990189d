// The story editor on a big story: the time from opening the story to the
// editor ready, the time of a save, and the memory of one open editor (this
// process with the engine's helper processes). Each round opens and saves
// the story again; the steps of each open (the editor's and its page's) are
// printed by round, the median of the rounds last. "Page answering" is when
// the page first answers a script after ready: the engine has laid the
// story out by then.
//   story_editor [FOLDER] [STORY-KB]      (QV_BENCH_ROUNDS rounds, default 3)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "bench/event_wait.h"
#include "bench/measure.h"
#include "model/database.h"
#include "model/mmfiles.h"
#include "publishing/ui/html_edit_view.h"
#include "shell/ui/qt_text.h"
#include "store/xml.h"
#include "tests/publishing/ui/story_shot_story.h"

namespace {

// About kb kilobytes of a story as people write them: paragraphs with
// formatting, a table now and then, links to stored files and pictures.
QString story_text(int kb, const QString& picture, const QString& letter) {
  QString html = QStringLiteral(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
      "<meta http-equiv=MSThemeCompatible content=\"yes\"></head><body>");
  for (int i = 0; html.size() < kb * 1024; ++i) {
    html += QStringLiteral(
                "<div style=\"font-family: Georgia\">In %1 the family moved to <b>Szeged</b>, where the "
                "<i>mill</i> on the Tisza was rebuilt after the flood; see <a href=\"%2\">the letter</a> and "
                "the picture below. Árvíztűrő tükörfúrógép.</div>")
                .arg(1800 + i % 200)
                .arg(letter);
    if (i % 25 == 0) {
      html += QStringLiteral(
          "<table border=\"1\" cellpadding=\"3\"><tbody><tr><td><div>Year</div></td><td><div>Event</div></td></tr>"
          "<tr><td><div>1868</div></td><td><div>built</div></td></tr></tbody></table>");
    }
    if (i % 40 == 0) html += QStringLiteral("<div><img src=\"%1\" alt=\"The mill\"></div>").arg(picture);
    if (i % 60 == 0) html += QStringLiteral("<ul><li>one<ul><li>inner</li></ul></li><li>two</li></ul>");
  }
  return html + QStringLiteral("</body></html>");
}

// A story with the markup people keep in stories, and the pieces of it that
// an editor must keep when the user did not touch them.
const char* const kMarkup =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>Mill</title>"
    "<style>p { margin: 0 }</style></head><body bgcolor=\"#ffeecc\">"
    "<div class=\"intro\" style=\"font-family: Georgia; color: #336699\">The <b>old</b> mill</div>"
    "<table border=\"1\" cellpadding=\"3\" style=\"width: 80%\"><tbody><tr><td colspan=\"2\" bgcolor=\"#eeeeee\">"
    "<div>1920</div></td></tr><tr><td>a</td><td valign=\"top\">b</td></tr></tbody></table>"
    "<ul><li>One<ol type=\"a\"><li>inner</li></ol></li></ul>"
    "<p><img src=\"../../../m/mi/mil/Mill.png\" alt=\"The mill in 1920\" title=\"photo\">"
    "<a href=\"../../../l/le/let/Letter.txt\" target=\"_blank\">the letter</a> <a name=\"top\"></a></p>"
    "<script>window.x = 1;</script></body></html>";
const char* const kKept[] = {
    "<title>Mill</title>", "p { margin: 0 }",   "bgcolor=\"#ffeecc\"", "class=\"intro\"",
    "color: #336699",      "cellpadding=\"3\"", "width: 80%",          "colspan=\"2\"",
    "bgcolor=\"#eeeeee\"", "valign=\"top\"",    "<ol type=\"a\">",     "alt=\"The mill in 1920\"",
    "title=\"photo\"",     "target=\"_blank\"", "name=\"top\"",        "<script>window.x = 1;</script>"};

int kept(const QString& html) {
  int n = 0;
  for (const char* piece : kKept) n += html.contains(QString::fromUtf8(piece)) ? 1 : 0;
  return n;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  const bench::Args args = bench::parse_args(argc, argv, {1024});
  const int kb = args.sizes.front();

  const QString folder = QString::fromStdString(args.folder) + QStringLiteral("/story_editor");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder + QStringLiteral("/family.qvn_mmfiles"));
  family::Database db;
  XmlCursorHandle c = xml::kNoCursor;
  if (db.doc.parse(&c, "<Family version=\"2.5.0\"><mmfiles/></Family>")) return 1;
  db.path = qtext::us(folder + QStringLiteral("/family.qvn"));
  db.mmfiles_dir = qtext::us(folder + QStringLiteral("/family.qvn_mmfiles"));
  db.next_inner_id = 100;
  const std::u16string picture =
      storyshot::import_file(db, folder + QStringLiteral("/Mill.png"), QByteArray(2000, 'p'));
  const std::u16string letter = storyshot::import_file(db, folder + QStringLiteral("/Letter.txt"), "Dear son,");
  const std::u16string html = qtext::us(story_text(kb, storyshot::saved(picture), storyshot::saved(letter)));
  std::u16string story(mmfiles::kNameBuffer, u'\0');
  if (picture.empty() || letter.empty() ||
      mmfiles::store_text(db, u"Big.story.html", story.data(), story.size(), html.c_str())) {
    std::fprintf(stderr, "story_editor: the fixture could not be made\n");
    return 1;
  }
  story.resize(std::char_traits<char16_t>::length(story.c_str()));
  std::printf("story of %lld kB (%d rounds)\n", static_cast<long long>(qtext::qs(html).toUtf8().size() / 1024),
              args.rounds);

  const std::string self = std::to_string(QCoreApplication::applicationPid());
  const long before_kb = bench::process_tree_kb(self);
  CHtmlEditor editor(db, nullptr);
  editor.SetStoreChangedHook([] {});
  editor.resize(800, 550);
  bool ready = false;
  QObject::connect(&editor, &CHtmlEditor::documentReady, [&ready] { ready = true; });
  const bench::Step start = bench::measure([&] {
    editor.show();
    bench::turn_until([&] { return ready; }, 60000);
  });
  std::printf("engine started, empty document ready: %7.1f ms\n", start.seconds * 1000);

  std::vector<double> opens, answers, saves;
  std::vector<std::vector<CHtmlEditor::LoadStep>> steps;
  long editor_kb = 0;
  for (int round = 0; round < args.rounds; ++round) {
    ready = false;
    const bench::Step open = bench::measure([&] {
      if (editor.OpenStory(story)) bench::turn_until([&] { return ready; }, 60000);
    });
    if (!ready) {
      std::fprintf(stderr, "story_editor: the story did not open\n");
      return 1;
    }
    steps.push_back(editor.LoadSteps());
    // The page's first answer after ready: it comes once the engine has laid
    // the page out, the first command a user gives waits as long.
    const bench::Step answer = bench::measure([&] { editor.Evaluate(QStringLiteral("1")); });
    editor_kb = bench::process_tree_kb(self) - before_kb;
    editor.Evaluate(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<div>one more line</div>'), 1"));
    bool saved_ok = false;
    const bench::Step save = bench::measure([&] { saved_ok = editor.Save(); });
    if (!saved_ok) {
      std::fprintf(stderr, "story_editor: the story was not saved\n");
      return 1;
    }
    opens.push_back(open.seconds * 1000);
    answers.push_back((open.seconds + answer.seconds) * 1000);
    saves.push_back(save.seconds * 1000);
    std::printf(
        "round %d: open to ready %7.1f ms, page answering %7.1f ms, save %7.1f ms, editor with its processes "
        "%ld kB\n",
        round + 1, opens.back(), answers.back(), saves.back(), editor_kb);
  }
  std::printf("the steps of the open, ms since it began (the page's steps in its own words):\n");
  for (const CHtmlEditor::LoadStep& step : steps.front()) {
    std::vector<double> at;
    std::printf("  %-24s", qPrintable(step.name));
    for (const std::vector<CHtmlEditor::LoadStep>& round : steps) {
      const auto found = std::find_if(round.begin(), round.end(),
                                      [&step](const CHtmlEditor::LoadStep& s) { return s.name == step.name; });
      if (found == round.end()) {
        std::printf("        -");
        continue;
      }
      at.push_back(found->ms);
      std::printf(" %8.1f", found->ms);
    }
    std::printf("   median %8.1f\n", median(at));
  }
  std::printf("median:  open to ready %7.1f ms, page answering %7.1f ms, save %7.1f ms (goal: under 1000 ms each)\n",
              median(opens), median(answers), median(saves));

  // What of a story's markup survives a load and a save: this editor, and a
  // rich-text document as a text-edit widget would hold it.
  std::u16string markup(mmfiles::kNameBuffer, u'\0');
  const std::u16string markup_text = qtext::us(QString::fromUtf8(kMarkup));
  if (mmfiles::store_text(db, u"Markup.story.html", markup.data(), markup.size(), markup_text.c_str())) return 1;
  markup.resize(std::char_traits<char16_t>::length(markup.c_str()));
  ready = false;
  if (editor.OpenStory(markup)) bench::turn_until([&] { return ready; }, 60000);
  QTextDocument rich;
  rich.setHtml(QString::fromUtf8(kMarkup));
  const int total = static_cast<int>(std::size(kKept));
  std::printf("markup kept through load and save: this editor %d of %d pieces, QTextDocument %d of %d\n",
              kept(editor.DocumentHtml()), total, kept(rich.toHtml()), total);
  return 0;
}
