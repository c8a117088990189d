#include "editing/person_edit_session.h"

#include "editing/person_pages.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "model/host.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace editing {

void PersonWindowHost::request_apply(PersonEditSession& session) { session.apply_changes(); }

namespace {

// The text of an error code when the table has one, else "Operation failed".
int failure_text(int code) { return code >= err::unknown && code <= err::no_disk_space ? code : err::operation_failed; }

bool blank(const std::u16string& s) {
  for (char16_t c : s) {
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  }
  return true;
}

// A part missing is as good as a removed one.
void remove_quietly(xml& doc, const char* path) {
  KeepLastError keep;
  static_cast<void>(doc.remove(0, path));
}

// After another window committed this person, the parts this window has not
// changed take the committed state; the refresh carries only relations,
// couples and events.
int take_committed_parts(xml& working, xml& unchanged) {
  static const char* const kLists[] = {"names/name",           "attrs/attr",     "physds/physd",
                                       "residences/residence", "schools/school", "occupations/occupation",
                                       "illnesses/illness"};
  for (const char* list : kLists) {
    const std::string path = std::string("person/") + list;
    const std::string container = path.substr(0, path.rfind('/'));
    if (working.has_diff_marks(0, container.c_str())) continue;
    remove_quietly(working, container.c_str());
    if (!unchanged.exists(0, container.c_str())) continue;
    if (working.copy(0, container.c_str(), unchanged, 0, container.c_str())) return 1;
    const int n = entry_count(working, path);
    for (int k = 0; k < n; ++k) {
      if (working.set_attr_int(0, (entry_path(path, k) + "/sort").c_str(), k)) return 1;
    }
  }
  if (!working.is_marked_different(0, "person/sex")) {
    const std::string sex = model::read(unchanged, 0, "person/sex");
    if (sex.empty()) {
      remove_quietly(working, "person/sex");
    } else if (working.set_attr(0, "person/sex", sex.c_str())) {
      return 1;
    }
  }
  for (const char* element : {"person/note", "person/defpic"}) {
    if (working.has_diff_marks(0, element)) continue;
    remove_quietly(working, element);
    if (unchanged.exists(0, element) && working.copy(0, element, unchanged, 0, element)) return 1;
  }
  return 0;
}

}  // namespace

WindowPlace person_window_place(int area_x, int area_y, int area_width, int area_height, int width, int height,
                                int cascade) {
  return {area_x + (area_width - width) / 2 + 20 * cascade, area_y + (area_height - height) / 2 + 20 * cascade};
}

PersonEditSession::PersonEditSession(family::Database& db, int person_id, PersonWindowHost& host)
    : db_(db), host_(host), copy_(db, person_id), new_person_(person_id == 0) {}

bool PersonEditSession::show_page(int index) {
  if (index == shown_ || index < 0 || index >= static_cast<int>(pages_.size())) return false;
  // The commit waits for the next cycle.
  if (shown_ < static_cast<int>(pages_.size()) && pages_[shown_]->store_page()) return refused();
  shown_ = index;
  return true;
}

bool PersonEditSession::refused() {
  model::tell(failure_text(g_last_error));
  return false;
}

void PersonEditSession::load_documents() { static_cast<void>(copy_.load()); }

void PersonEditSession::restart(int person_id) {
  static_cast<void>(copy_.reopen(person_id));
  shown_ = 0;
  new_person_ = person_id == 0;
  closing_ = false;
  check_ = true;
  cycling_ = false;
  destroyed_ = false;
}

int PersonEditSession::mark_dropped_entries() {
  if (shown_ < static_cast<int>(pages_.size()) && pages_[shown_]->store_page()) return 1;
  copy_.mark_dropped();
  return copy_.error() ? err::fail(copy_.error()) : 0;
}

bool PersonEditSession::has_markers() {
  return working().root_has_diff_marks(0) || working_couples().root_has_diff_marks(0);
}

void PersonEditSession::refill_pages() {
  for (PersonPage* page : pages_) page->refill_page();
}

void PersonEditSession::apply_changes() {
  // A cycle asked for from inside one (a page's store that applies) or
  // after the window went does nothing: the running one takes it along.
  if (destroyed_ || cycling_ || closing_) return;
  cycling_ = true;
  model::BusyScope busy;
  // The commit's save forks once the windows followed it: a child forked
  // first would share every page they write meanwhile, and each write would
  // copy its page.
  family::SaveBatch save_after_the_cycle;
  // A half-stored page never reaches the database.
  if (mark_dropped_entries()) {
    refused();
  } else if (has_markers() && check_and_commit()) {
    load_documents();
    refill_pages();
  }
  cycling_ = false;
}

bool PersonEditSession::check_and_commit() {
  model::BusyScope busy;
  if (check_) {
    PersonProblems problems;
    const int failed = person::validate(db_, working(), working_couples(), &problems, false);
    if (!problems.empty()) {
      host_.show_problems(problems);
      if (closing_) return false;
    } else if (failed && closing_) {
      return refused();  // the check could not read the family: no unchecked close
    } else if (!failed) {
      host_.close_problems();  // mended: the list has nothing left to show
    }
  }
  PersonChangeList changes;
  // On failure nothing is reloaded: the edits stay marked for the next cycle.
  if (copy_.commit(&changes, false)) return refused();
  host_.broadcast(changes, working(), working_couples());
  return true;
}

std::u16string PersonEditSession::main_name() {
  const std::vector<int> rows = walk_rows(working(), "person/names/name");
  if (rows.empty()) return {};
  return strutil::utf8_to_wide(model::read(working(), 0, entry_path("person/names/name", rows.front())));
}

std::u16string PersonEditSession::caption() {
  const std::u16string name = main_name();
  return name.empty() ? uitext::get_text(txt::kPersonalData) : name;
}

bool PersonEditSession::destroy_window() {
  if (closing_) return false;
  closing_ = true;
  // The program is ending and nobody can answer: the window never refuses,
  // and what it holds is committed unchecked, as Close without check does.
  const bool ending = core::stopped_asking();
  if (ending) check_ = false;
  // What could not be kept: the window stays, or at the end goes all the
  // same, named in the trace. True when it stays.
  const auto stays = [this, ending] {
    if (ending) {
      trace::error("person window", "the edits of person %d could not be committed at the end", person_id());
      return false;
    }
    closing_ = false;
    check_ = true;
    return true;
  };
  if (mark_dropped_entries()) {
    refused();
    if (stays()) return false;
  }
  const bool stored = db_.doc.exists(0, xml::format_path("Family/persons/person[id=%d]", person_id()).c_str());
  // A new person is asked for by name whatever is pending: his first edit
  // may have been committed already, nameless. At the end he is kept.
  if (new_person_ && blank(main_name()) && (stored || has_markers())) {
    if (model::tell(txt::kNoNameRemovePerson, nullptr, model::Buttons::YesNo) == model::Answer::Yes) {
      if (stored) host_.delete_person(person_id());
    } else if (!ending) {
      static_cast<void>(stays());
      return false;
    } else if (has_markers() && !check_and_commit()) {
      static_cast<void>(stays());
    }
  } else if (has_markers()) {
    if (!check_and_commit() && stays()) return false;
    host_.close_problems();
  }
  closing_ = false;
  destroyed_ = true;
  host_.destroy();
  return true;
}

bool PersonEditSession::close(bool with_check) {
  if (destroyed_) return true;
  // A cell being edited holds the close back, but not the program's end:
  // the window finishes it first then.
  if (shown_ < static_cast<int>(pages_.size()) && pages_[shown_]->is_editing_cell() && !core::stopped_asking())
    return false;
  check_ = with_check;
  return destroy_window();
}

void PersonEditSession::on_family_changed(xml* person, xml* couples) {
  if (destroyed_) return;
  if (person != &working() && couples != &working_couples()) {
    // What the page holds is kept even when it could not all be stored.
    static_cast<void>(mark_dropped_entries());
    if (person::refresh_edit_documents(db_, unchanged(), unchanged_couples(), working(), working_couples(), person,
                                       couples)) {
      return;  // he is gone: the main frame closes this window
    }
    static_cast<void>(take_committed_parts(working(), unchanged()));
    refill_pages();
  }
}

}  // namespace editing
