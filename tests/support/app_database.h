// The application's database, which the program gives its windows when it
// makes them; the window tests take it from here.
#pragma once

#include "model/database.h"

namespace testdb {

inline family::Database& app() { return family::current(); }

}  // namespace testdb
