// A family database file is hostile input: whatever Family document it
// holds, the format upgrades, the derived data, the event display attributes
// and the person index must go through it without a crash, an overrun or an
// endless loop. File operations of the upgrade stay inside a private folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/fuzz/fuzz_folder.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "model/family_upgrade.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace {

const char* folder() { return fuzzing::private_folder("family"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  family::reset_state(family::current());
  XmlCursorHandle root = 0;
  if (family::current().doc.parse(&root, reinterpret_cast<const char*>(data), size, nullptr)) return 0;
  char name[16] = "";
  if (family::current().doc.get_root_name(0, name, sizeof name) || std::string(name) != "Family") {
    family::reset_state(family::current());
    return 0;
  }
  family::current().path = strutil::utf8_to_wide(std::string(folder()) + "/family.qvn");
  family::current().mmfiles_dir = family::current().path + u"_mmfiles";
  for (const family::Conversion& conversion : family::upgrades::kConversions) conversion.run(family::current());
  // Hostile documents may be refused at any step; only a crash is a fault.
  if (person::recompute_all_accessories(family::current().doc) ||
      event::compute_display_attributes(family::current().doc) ||
      family::current().graph.build(family::current().doc)) {
    family::current().graph.clear();
    family::reset_state(family::current());
    return 0;
  }
  for (int i = 0; i < static_cast<int>(family::current().graph.nodes.size()) && i < 8; ++i) {
    family::current().graph.id_map.find(family::current().graph.nodes[i].person_id);
  }
  family::current().graph.clear();
  family::reset_state(family::current());
  return 0;
}
