// A GEDCOM file is hostile input: whatever bytes it holds, the decoder and
// the line reader must get through them, and the import must end with a
// database file that reads back with unique record ids, without a crash,
// an overrun or an endless loop. Files stay inside a private folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/fuzz/fuzz_folder.h"
#include "exchange/gedcom_import.h"
#include "exchange/gedcom_text.h"
#include "store/strutil.h"
#include "store/xml.h"
#include <set>

namespace {

const char* folder() { return fuzzing::private_folder("gedcom"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  gedcom::Problems problems;
  if (gedcom::decode_file(bytes, 1251, &text, nullptr, &problems) == 0) {
    gedcom::LineReader reader(text, &problems);
    gedcom::GedcomLine line;
    while (reader.read(line)) {
    }
  }

  const std::string dir = folder();
  gedcom::ImportOptions options;
  options.gedcom_path = strutil::utf8_to_wide(dir + "/in.ged");
  options.target_folder = strutil::utf8_to_wide(dir + "/db");
  options.confirm_overwrite = [](const std::u16string&) { return true; };
  xml errors;
  if (errors.create(nullptr, "errors")) return 0;
  gedcom::ImportResult result;
  if (gedcom::import_bytes(options, bytes, errors, &result).ok()) {
    xml doc;
    if (doc.load(nullptr, result.database_path.c_str())) {
      std::fprintf(stderr, "the imported database cannot be read\n");
      abort();
    }
    // Every record has its own positive id.
    std::set<int> ids;
    for (const char* path : {"Family/persons/person", "Family/couples/couple", "Family/events/event",
                             "Family/mmfiles/file"}) {
      if (doc.select(0, path)) continue;
      do {
        int id = 0;
        if (doc.get_attr_int(0, (std::string(path) + "/id").c_str(), &id) || id <= 0 || !ids.insert(id).second) {
          std::fprintf(stderr, "%s with the id %d\n", path, id);
          abort();
        }
      } while (doc.next(0, path) == 0);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir + "/db", ec);
  return 0;
}
