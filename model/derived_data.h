// What every save leaves out of a database file: the derived data, which
// opening recomputes. Shared by the save and every other writer of database
// files (the own-format export).
#pragma once

#include "store/xml.h"

namespace family {

const xml::WriteFilter& derived_data_filter();

}  // namespace family
