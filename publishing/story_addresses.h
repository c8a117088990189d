// Addresses inside a story: a story file lies three folders deep in the
// multimedia store and addresses the stored files it shows as
// "../../../<store name>" (the saved form), while the editor showing it needs
// absolute file URLs of the store folder (the absolute form). This unit maps
// between the two and tells which stored file an address names.
//
// Every address comes from a document a user or another program may have
// written: a store name found here never leaves the store (no empty, "." or
// ".." step, no root), and addresses that name no stored file (web links,
// mail links, files elsewhere) are left exactly as written.
//
// Addresses are UTF-16. The text form of an address is percent-decoded once,
// with every "\" made "/"; store names here use "/" separators (the records
// keep "\").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace family {
class Database;
}

namespace story {

// One link or picture of a story document, as the editor's document holds
// it. The editor reads its elements into a list (links in the order of the
// document's link collection, then pictures in the order of its image
// collection), lets these functions change them, and writes back the ones
// that changed.
struct StoryElement {
  enum class Kind {
    Link,     // A href
    Area,     // AREA href: mapped, but the store counts no reference for it
    Picture,  // IMG src, with its alternative text
  };
  Kind kind = Kind::Link;
  std::u16string address;  // as written in the document (percent-encoded)
  std::u16string alt;      // pictures only
};
using StoryElements = std::vector<StoryElement>;

// Whether the store counts a reference for the element's address (the store
// reads only A and IMG tags of a story file).
inline bool counts_reference(const StoryElement& e) { return e.kind != StoryElement::Kind::Area; }

// Percent-decoded once, "\" made "/".
std::u16string text_form(std::u16string_view address);
// The text percent-encoded as the store writes links (never cut).
std::u16string encoded(std::u16string_view text);

// A name made of "/"-separated steps, none empty, "." or "..", and no
// control character: a name that cannot leave the folder it is joined to.
bool is_safe_store_name(std::u16string_view name);

// The local path a file URL in text form names: "file:///a/b" and
// "file://localhost/a/b" give "/a/b", "file://server/share/x" and
// "file:////server/share/x" the network path "//server/share/x". nullopt for
// any other address.
std::optional<std::u16string> local_path(std::u16string_view text);

class StoreAddresses {
 public:
  // The store folder of the database, in either separator form.
  explicit StoreAddresses(std::u16string_view store_folder);

  // The store folder in slash form, without a trailing "/".
  const std::u16string& folder() const { return folder_; }

  // The store name ("/" separators) an address in text form names, or
  // nullopt. After a leading "about:": the legacy "file://*/name" (also with
  // three slashes) and "*/name"; a file URL or an absolute path inside the
  // store folder; "../../../name" when no "." follows.
  std::optional<std::u16string> store_name(std::u16string_view text) const;
  // The store-relative name of a local path inside the store folder, or
  // nullopt (outside it, or an unsafe rest).
  std::optional<std::u16string> name_in_store(std::u16string_view path) const;

  // The absolute address (text form) of a store name: "file://" and the
  // folder for a folder starting "/", "file:" for a network folder ("//").
  std::u16string absolute(std::u16string_view store_name) const;
  // The saved form (text form) of an address in text form: "../../../" and
  // the store name when it names a stored file, else the text itself.
  std::u16string saved(std::u16string_view text) const;

 private:
  std::u16string folder_;
};

// The editor's view after loading: every link and picture naming a stored
// file gets the absolute address, and a picture of a recorded file with a
// note gets that note as its alternative text (at most 8,192 characters; a
// file without a note leaves the picture's text as written). Other
// addresses stay as written. Reads db only.
void map_to_absolute(family::Database& db, StoryElements& elements);
// Before the HTML is taken for saving: every address naming a stored file
// gets the saved form. Other addresses stay as written.
void map_to_saved(const StoreAddresses& addresses, StoryElements& elements);

// The addresses of the counted links and pictures, in text form, in element
// order, duplicates kept: what the store's reference counts hold for the
// document as loaded or last saved.
std::vector<std::u16string> loaded_paths(const StoryElements& elements);

}  // namespace story
