#include "publishing/person_html.h"

namespace html {

HtmlResult build_person_html(xml&, int, int, const PersonHtmlInputs&) { return {}; }

}  // namespace html
