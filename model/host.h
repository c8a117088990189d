// The model reaches the user interface only through the one host of the core
// (platform/host.h); these are its names as the model uses them, with the
// messages by text id.
#pragma once

#include <string>

#include "platform/host.h"

namespace model {

using core::Answer;
using core::BusyScope;
using core::Buttons;
using core::Host;
using core::host;
using core::install_host;

// The text of the table of texts with the id, "%s" filled with arg (when
// given), shown with the buttons through the host.
Answer tell(int text_id, const char16_t* arg = nullptr, Buttons buttons = Buttons::Ok);

}  // namespace model
