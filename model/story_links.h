// The links of a story file (model/mmfiles.h) to other stored files, renamed
// when those files take other names (a merge of databases).
#pragma once

#include <functional>
#include <string>

namespace mmfiles {

// Renames, in a story's text, the stored files its links name, read as
// collect_story_links reads them: a link whose store name ("\" separators,
// percent-decoded) renamed maps to another name (non-null) is written with
// that name ("/" separators, percent-encoded). True when anything changed.
bool rename_story_links(std::string& text, const std::function<const std::string*(const std::string& rname)>& renamed);

}  // namespace mmfiles
