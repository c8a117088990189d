// Format upgrades of databases written by older versions.
#include "model/family.h"
#include "model/schema.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace family {

int upgrade(const char* version) {
  const char* v = version ? version : "";
  if (strutil::compare_versions(v, schema::kVersion) >= 0) return 0;
  // The conversion steps of the older formats are not in this version yet:
  // the document is used as it was read.
  trace::error("family::upgrade", "the upgrade of a database of version \"%s\" is not available yet",
               *v ? v : "(none)");
  return 0;
}

}  // namespace family
