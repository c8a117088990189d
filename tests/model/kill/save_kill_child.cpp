// The helper process of the kill test.
//
//   save_kill_child run <database> <person id>
// Opens the database and, until it is killed, commits a person's note and
// saves, closing and opening the database every few rounds. It tells where
// it is on standard output: "start N" before the commit of round N (its save
// follows), "done N" once that save is on disk, "close N" before a close
// (last save and backup rotation), "open" after each opening.
//
//   save_kill_child check <database> <person id>
// Opens the database after a kill and prints what it finds: "held <note>",
// "temporary <path>" for each temporary file left beside the database or in
// its store folder, "backup <path>" for each backup that does not open.
// Exits with 0, or 3 when the database does not open.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editing/working_copy.h"
#include "model/family.h"
#include "shell/saver.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

int run(const std::u16string& path, int person) {
  frame::Saver saver(family::current());  // as the program saves after each commit
  if (family::open_database(family::current(), path.c_str()).failed()) return 3;
  say("open");
  for (int round = 1;; ++round) {
    say("start " + std::to_string(round));
    WorkingCopy w(family::current(), person);
    w.set_note(("round " + std::to_string(round)).c_str());
    if (w.commit(nullptr, false)) return 4;
    if (family::wait_for_save()) return 5;
    say("done " + std::to_string(round));
    if (round % 2 == 0) {
      say("close " + std::to_string(round));
      family::close_database(family::current());
      if (family::open_database(family::current(), path.c_str()).failed()) return 6;
      say("open");
    }
  }
}

int check(const std::string& database, const std::u16string& path, int person) {
  namespace fs = std::filesystem;
  if (family::open_database(family::current(), path.c_str()).failed()) return 3;
  char note[64] = {};
  // No note yet: the state before the first round.
  if (family::current().doc.get_text(0, xml::format_path("Family/persons/person[id=%d]/note", person).c_str(), note,
                                     sizeof note)) {
    note[0] = 0;
  }
  say(std::string("held ") + note);
  const fs::path store = database + "_mmfiles";
  for (const fs::path& folder : {fs::path(database).parent_path(), store}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().filename().string().ends_with(".~~~")) say("temporary " + e.path().string());
    }
  }
  for (int g = 0; g < family::kBackupGenerations; ++g) {
    const fs::path backup = store / (fs::path(database).filename().string() + ".~~" + std::to_string(g));
    if (!fs::exists(backup)) continue;
    xml doc(0);
    if (doc.load_from_encrypted_file(nullptr, strutil::utf8_to_wide(backup.string()).c_str(), "Family")) {
      say("backup " + backup.string());
    }
  }
  family::reset_state(family::current());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  const std::u16string path = strutil::utf8_to_wide(argv[2]);
  const int person = std::atoi(argv[3]);
  if (mode == "run") return run(path, person);
  if (mode == "check") return check(argv[2], path, person);
  return 2;
}
