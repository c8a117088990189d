/*
 * Formats a stored text, then hands back the host's answer to it.
 */
#include "model/host.h"

#include "texts/uitext.h"

namespace model {

Answer tell(int text_id, const char16_t* arg, Buttons buttons) {
  return host().message(uitext::format_text(text_id, arg, nullptr), buttons);
}

}  // namespace model
