/*
 * Handlers for the person commands of the main frame, which RegisterPersonCommands enters in the
 * frame's parts. Each handler takes the current person from the frame's CommandState and leaves
 * quietly when there is none. Adding, deleting and merging go through personops, whose Result says
 * what to tell the user and which persons were made or removed. Deleting and merging close windows
 * before the document changes, and clear up windows and clipboard only after success.
 */
#include "editing/ui/person_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "editing/person_ops.h"
#include "editing/ui/select2_person_dlg.h"
#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/command_enabling.h"
#include "shell/person_picker.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

namespace {

constexpr int kDeletePerson = cmd::kDeletePerson;
constexpr int kCopy = cmd::kCopy;
constexpr int kNewParents = cmd::kNewParents;
constexpr int kNewSon = cmd::kNewSon;
constexpr int kMergePersons = cmd::kMergePersons;
constexpr int kAskDelete = txt::kConfirmDeletePersonData;
constexpr int kOperationFailed = txt::kOperationFailed;
constexpr int kUnknownPerson = txt::kNotExist;

}  // namespace

namespace personcmd {

namespace {

// Says why an operation did not happen; a person who is gone needs no word.
void tell_outcome(const personops::Result& result) {
  // Past this line the operation is not done. A failure gets the general text; another status
  // speaks only when it brings a text id above 0 other than kUnknownPerson.
  if (result.done()) return;
  if (result.status == personops::Status::Failed) {
    model::tell(kOperationFailed);
  } else if (result.text_id > 0 && result.text_id != kUnknownPerson) {
    model::tell(result.text_id);
  }
}

// The clipboard forgets a person who is gone; any other content stays. A
// payload of another size is not a person.
void forget_on_clipboard(int person_id) {
  QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasFormat(QLatin1String(clipformat::kPerson))) return;
  // With person 12 on the clipboard, deleting 12 empties it, while deleting 15 leaves it alone.
  if (clipformat::person_from_payload(data->data(QLatin1String(clipformat::kPerson))) == person_id) clipboard->clear();
}

// Call this only after a done result: the ids in removed_persons are out of the document by then,
// so a window's refusal to close can no longer stop anything.
void forget_removed(CMainFrame& frame, const personops::Result& result) {
  for (int id : result.removed_persons) {
    // Their windows were asked before; one opened meanwhile goes now.
    static_cast<void>(frame.Registry().close_person(id));
    forget_on_clipboard(id);
  }
}

}  // namespace

void OnNewRelative(CMainFrame& frame, int command) {
  const commands::CommandState state = frame.CommandState();
  if (state.current_person <= 0 || state.current_node < 0) return;
  family::Database& db = frame.Db();
  const int person = state.current_person;
  personops::Result result;
  switch (command) {
    case cmd::kNewParents:
      result = personops::new_parents(db, person);
      break;
    case cmd::kNewFather:
      result = personops::new_father(db, person);
      break;
    case cmd::kNewMother:
      result = personops::new_mother(db, person);
      break;
    case cmd::kNewSpouse:
      result = personops::new_spouse(db, person);
      break;
    case cmd::kNewDaughter:
      result = personops::new_daughter(db, person);
      break;
    case cmd::kNewSon:
      result = personops::new_son(db, person);
      break;
    default:
      // An id outside the six leaves here, before any window opens or message shows.
      return;
  }
  // Persons made before a failure exist, and open like the others.
  for (int id : result.new_persons) frame.OpenPersonWindow(id);
  // Told last, so that the windows of persons already made are requested even when a later step
  // failed.
  tell_outcome(result);
}

void OnCopy(CMainFrame& frame) {
  const int person = frame.CommandState().current_person;
  if (person <= 0) return;
  auto* data = new QMimeData;
  data->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(person));
  // The clipboard takes ownership of data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(data);
}

void OnDeletePerson(CMainFrame& frame) {
  const commands::CommandState state = frame.CommandState();
  // On the persons page alias_box does not matter; on any other page it blocks the delete.
  if (state.current_person <= 0 || (state.page != commands::kPersonsPage && state.alias_box)) return;
  const int person = state.current_person;
  // Checked before asking, so that no question comes up about a person the document no longer
  // holds.
  if (!frame.Db().doc.exists(0, xml::format_path("Family/persons/person[id=%d]", person).c_str())) return;
  const std::u16string name = picker::main_name(frame.Db().doc, person);
  if (model::tell(kAskDelete, name.c_str(), model::Buttons::YesNo) != model::Answer::Yes) return;
  // The result can be dropped because DeletePerson has already reported a refusal or failure of
  // the core.
  static_cast<void>(DeletePerson(frame, person, true));
}

bool DeletePerson(CMainFrame& frame, int person_id, bool close_windows) {
  if (person_id <= 0) return false;
  // A window still editing him would write him back after the delete: it
  // closes first, or the person stays.
  if (close_windows && !frame.Registry().close_person(person_id)) return false;
  model::BusyScope busy;
  const personops::Result result = personops::delete_person(frame.Db(), person_id);
  tell_outcome(result);
  if (!result.done()) return false;
  forget_removed(frame, result);
  return true;
}

void OnMergePersons(CMainFrame& frame) {
  const int person = frame.CommandState().current_person;
  if (person <= 0) return;
  CSelect2PersonDlg dialog(frame.Db(), &frame, qtext::plain(kMergePersons), person);
  if (dialog.exec() != QDialog::Accepted) return;
  // The order decides who survives: the first person chosen is kept, the second is deleted.
  const int kept = dialog.FirstPersonId();
  const int merged = dialog.SecondPersonId();
  if (kept <= 0 || merged <= 0) return;
  static_cast<void>(MergePersons(frame, kept, merged));
}

bool MergePersons(CMainFrame& frame, int kept, int merged) {
  // The merged person goes: his windows close before anything is written,
  // unless the merge is refused anyway.
  const bool refused = personops::merge_refusal(frame.Db(), kept, merged) != 0;
  // A refused merge closes nothing but still runs on to merge_persons, whose result gives
  // tell_outcome the reason.
  if (!refused && !frame.Registry().close_person(merged)) return false;
  model::BusyScope busy;
  const personops::Result result = personops::merge_persons(frame.Db(), kept, merged);
  tell_outcome(result);
  if (!result.done()) return false;
  forget_removed(frame, result);
  return true;
}

}  // namespace personcmd

void RegisterPersonCommands(FrameParts& parts) {
  // This relies on the command ids from kNewParents to kNewSon being consecutive. The lambda
  // captures command by value, so each handler keeps its own id after the loop has ended.
  for (int command = kNewParents; command <= kNewSon; ++command) {
    parts.add_command(command, [command](CMainFrame& frame) { personcmd::OnNewRelative(frame, command); });
  }
  parts.add_command(kCopy, personcmd::OnCopy);
  parts.add_command(kDeletePerson, personcmd::OnDeletePerson);
  parts.add_command(kMergePersons, personcmd::OnMergePersons);
}
