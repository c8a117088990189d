// Parses and writes one generated family document of 100,000 persons (the
// pretty form with one-line leaf groups, as databases are saved) with our
// engine, pugixml and libxml2, in one run, and prints the times and ratios.
// Best of several runs each.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <pugixml.hpp>
#include <string>

#include "bench/family_generator.h"
#include "store/xml.h"

namespace {

using bench::must;

// Keeps the shortest run, since other activity on the machine can only lengthen a run. Whatever
// the work creates and destroys inside its own scope is part of the time. With no runs the result
// stays at 1e300.
double best_ms(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// pugixml hands over its output in chunks, so they are appended to one string, comparable to the
// string our own writer fills.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

int main(int argc, char** argv) {
  const int persons = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string text;
  {
    auto doc = bench::build_family(persons);
    // Written with the same flag as the timed save further down, so that the two sizes can be
    // compared at the end.
    must(doc->save_to_string(0, nullptr, &text, xml::kWriteLeafGroups));
  }
  std::printf("document: %d persons, %.1f MB (pretty with leaf groups)\n", persons, text.size() / 1e6);

  // Parsing.
  const double ours_parse = best_ms(runs, [&] {
    // The document lives inside the timed work, so tearing it down counts too, as it does for
    // pugixml and through xmlFreeDoc for libxml2.
    xml doc(0x20000);
    XmlCursorHandle c;
    if (doc.parse(&c, text.data(), text.size(), nullptr)) std::abort();
  });
  const double pugi_parse = best_ms(runs, [&] {
    pugi::xml_document doc;
    // load_buffer parses a private copy and leaves the text intact for the next run; the in-place
    // variant would change it.
    if (!doc.load_buffer(text.data(), text.size())) std::abort();
  });
  // Done before the timing, so that the first libxml2 run does not pay for the global setup.
  xmlInitParser();
  const double libxml_parse = best_ms(runs, [&] {
    // The length is passed as an int, so the text must stay below 2 GB. XML_PARSE_HUGE lifts the
    // parser's built-in size limits.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                  XML_PARSE_NOBLANKS | XML_PARSE_COMPACT | XML_PARSE_HUGE);
    if (!doc) std::abort();
    xmlFreeDoc(doc);
  });

  // Writing, each from its own parsed tree, to memory.
  xml ours(0x20000);
  XmlCursorHandle c;
  must(ours.parse(&c, text.data(), text.size(), nullptr));
  size_t ours_size = 0;
  const double ours_write = best_ms(runs, [&] {
    std::string out;
    must(ours.save_to_string(0, nullptr, &out, xml::kWriteLeafGroups));
    ours_size = out.size();
  });
  pugi::xml_document pdoc;
  pdoc.load_buffer(text.data(), text.size());
  const double pugi_write = best_ms(runs, [&] {
    // A fresh writer for each run makes the growth of the string part of the time, as with the
    // string in our own run.
    StringWriter w;
    pdoc.save(w, "  ");
  });
  // Dropping the blank nodes matters for the writing too: libxml2 indents only where no whitespace
  // text is in the way.
  xmlDocPtr ldoc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                 XML_PARSE_NOBLANKS | XML_PARSE_COMPACT | XML_PARSE_HUGE);
  const double libxml_write = best_ms(runs, [&] {
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(ldoc, &out, &size, 1);
    // The dump allocates its buffer with libxml2's allocator, so it must go back through xmlFree.
    xmlFree(out);
  });
  xmlFreeDoc(ldoc);
  // Only after the last use of libxml2, because it releases the library's global state.
  xmlCleanupParser();

  std::printf("%-10s %12s %12s\n", "", "parse ms", "write ms");
  std::printf("%-10s %12.1f %12.1f\n", "ours", ours_parse, ours_write);
  std::printf("%-10s %12.1f %12.1f\n", "pugixml", pugi_parse, pugi_write);
  std::printf("%-10s %12.1f %12.1f\n", "libxml2", libxml_parse, libxml_write);
  std::printf("parse: ours/libxml2 %.2f (goal <= 1), ours/pugixml %.2f (goal <= 1.5)\n", ours_parse / libxml_parse,
              ours_parse / pugi_parse);
  std::printf("write: ours/libxml2 %.2f (goal <= 1), ours/pugixml %.2f (goal <= 1)\n", ours_write / libxml_write,
              ours_write / pugi_write);
  // The exit code tells whether the rewritten document has the length of the text it was parsed
  // from; the content itself is not compared.
  return ours_size == text.size() ? 0 : 1;
}
