// The folders of a published web site: the files folder beside the index
// page, and the folders a publication makes beside it on the way.
//
// A site is two entries, the index page and its files folder, and no single
// step of the file system replaces both. So the new site is written into a
// folder of its own, which the new index page first names by that folder's
// own name: renaming that page into place publishes the new site whole in
// one step. Only then does the folder take the files folder's name, through
// a link that names it while the index page is written once more with the
// files folder's name, and an exchange of link and folder. At every moment
// the index page and the folder it names are one site, the old one or the
// new one.
//
// The names beside the files folder "<files>" (pid: the process that made
// them, n: a counter):
//   "<files>.~new-<pid>-<n>"  a new site being written; never named by an
//                             index page;
//   "<files>.~<pid>-<n>"      a new site written whole, which an index page
//                             may name (or, after the exchange, the link);
//   "<files>.~old-<pid>-<n>"  a previous site set aside, named by nothing.
// Each folder holds the site's mark. What a publication that was killed or
// failed left is cleared by the next one.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "store/fileutil.h"

namespace family {
class Database;
}

namespace html {

// The name of the file that marks a files folder as made by publishing.
inline constexpr char16_t kSiteMarker[] = u".quorvane-site";

}  // namespace html

namespace html::sitefolders {

// What is at the files folder's path.
enum class Existing {
  none,
  ours,     // a folder a publication made, or its link to a complete site beside it
  foreign,  // anything else: never replaced
};
Existing examine(const std::u16string& files_folder, const family::Database& db);

// A new empty folder "<files>.~new-<pid>-<n>"; "" when none can be made.
std::u16string make_staging(const std::u16string& files_folder);

// The path the written folder takes once complete: "<files>.~<pid>-<n>";
// "" for a path of another form.
std::u16string complete_name(const std::u16string& staging);
// Renames the written folder to its complete name: its new path, or ""
// with g_last_error.
std::u16string complete(const std::u16string& staging);

// After the index page named the complete folder: gives it the files
// folder's name, with the index page written again (final_index) to name it
// so. Every step keeps the site whole; a step that fails leaves the site
// under the complete folder's name, for the next publication to settle.
void settle(const std::u16string& files_folder, const std::u16string& complete, const std::u16string& index_path,
            std::span<const std::string_view> final_index);

// Removes a folder a publication made (or a link), its mark last: a removal
// cut short by a failure or a kill leaves the mark, by which the next
// publication knows the folder for its own. 0, or 1 with g_last_error.
int remove_site_folder(const std::u16string& folder);

// Writes the pieces one after the other: 0, or 1 with g_last_error.
int write_pieces(fileutil::Handle h, std::span<const std::string_view> pieces);

// Removes what earlier publications of the same site left beside the files
// folder: the folders and links of processes that have ended (or of this
// one, other than keep), only those that carry the mark (or are empty), and
// the temporary files of their index pages. A complete folder may be what
// the index page names, so it goes only once this publication was
// published. Before this publication's index page is started.
void clear_leftovers(const std::u16string& files_folder, const std::u16string& index_path, const std::u16string& keep,
                     bool published, const family::Database& db);

}  // namespace html::sitefolders
