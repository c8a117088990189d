// The main frame's person commands: new parents, father, mother, spouse,
// daughter and son, copy, delete and merge. The document work is the core's
// (editing/person_ops); here the windows of the persons concerned are opened
// or closed and the clipboard is kept true.
#pragma once

#include "texts/command_ids.h"

class CMainFrame;
struct FrameParts;

// The commands in the main frame's parts.
void RegisterPersonCommands(FrameParts& parts);

namespace personcmd {

// cmd::kNewParents to cmd::kNewSon for the current person.
void OnNewRelative(CMainFrame& frame, int command);
// cmd::kCopy: the current person to the clipboard.
void OnCopy(CMainFrame& frame);
// cmd::kDeletePerson: asks, then deletes the current person.
void OnDeletePerson(CMainFrame& frame);
// Deletes a person with his relations, events, files and windows. With
// close_windows his windows are closed first; one that refuses keeps the
// person (false). False too when the core refuses or fails.
bool DeletePerson(CMainFrame& frame, int person_id, bool close_windows);
// cmd::kMergePersons: chooses two persons and merges the second into the first.
void OnMergePersons(CMainFrame& frame);
// Carries the merged person's data into the kept one and deletes him. His
// windows are closed first; one that refuses stops the merge (false).
bool MergePersons(CMainFrame& frame, int kept, int merged);

}  // namespace personcmd
