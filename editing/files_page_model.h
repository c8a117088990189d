// The Files and Note pages of the person window. The Files page shows in
// one list every file of the person: his default picture, his own files
// and stories and the documents of his events, built as person/allfiles
// in the working copy while the page is shown and written back (titles,
// removals, new files) by its store, which takes the list away again.
// Every entry names the element it copies, so writing back never depends
// on positions.
#pragma once

#include <string>
#include <vector>

#include "editing/person_edit_session.h"
#include "store/xml.h"

namespace editing {

class FileLedger;

// What an allfiles entry copies.
constexpr int kDefaultPicture = 0;
constexpr int kOwnFile = 1;
constexpr int kEventDocument = 2;

struct FileRow {
  const XmlNode* entry = nullptr;  // its person/allfiles/file
  int typ = kOwnFile;
  std::u16string title;
  std::u16string file;  // the name part, or the whole reference when virtual
  std::u16string rname;
  bool is_virtual = false;
  bool story = false;
};

class FilesPageModel : public PersonPage {
 public:
  FilesPageModel(PersonEditSession& session, FileLedger& ledger) : s_(session), ledger_(ledger) {}

  [[nodiscard]] int store_page() override;
  void refill_page() override;

  std::vector<FileRow> rows;

  // A file put into the store and listed as the person's; false (with a
  // message, no row) when the store did not take it.
  bool add_file(const std::u16string& path);
  // Dropped or pasted files (folders by their saved page, each once); the
  // number added.
  int drop_files(const std::vector<std::u16string>& paths);
  // After the story title dialog's OK: a new story of the person; false
  // (with a message, no row) when it could not be stored. The caller opens
  // the story window on the added row.
  bool new_story(const std::u16string& title);
  // The row of the file or story added last; -1 for none. A new row takes
  // its place in the order at once, so that no row moves under the user
  // when the list is built again after the next commit.
  int added_row() const { return added_row_; }
  // Only the person's own files can be removed here.
  bool is_removable(int row);
  // The user confirmed: the entry is removed; a default picture or an event
  // document is applied at once, an own file with the next cycle.
  bool remove_file(int row);
  // The stored file a row opens; empty when the entry is gone.
  std::u16string file_to_open(int row);

 private:
  int position_of(const XmlNode* entry);
  int list_entry(const std::string& path, const XmlNode* node);
  FileRow row_of(int position);
  bool append_entry(const std::u16string& rname, const std::u16string& title);
  // The list sorted by store name, the rows in its order.
  void sort_rows();
  // The row of the last entry appended, in its place in the order.
  void add_row_of_last_entry();
  std::string files_list();

  PersonEditSession& s_;
  FileLedger& ledger_;
  // The elements the entries copy, by @did / @eid - 1.
  std::vector<const XmlNode*> ids_;
  int added_row_ = -1;
};

class NotePageModel : public PersonPage {
 public:
  static constexpr size_t kNoteChars = 8192;
  explicit NotePageModel(PersonEditSession& session) : s_(session) {}
  [[nodiscard]] int store_page() override;
  void refill_page() override;
  std::u16string note;

 private:
  PersonEditSession& s_;
};

}  // namespace editing
