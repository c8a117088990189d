// The events that link to a person or a couple, found through links the
// XML engine keeps beside the index of events by id, instead of a walk over
// every event: the person's working copies, his deletion, his sheet, the
// removal of a couple and the refresh after another window's commit ask
// for them.
#pragma once

#include <vector>

#include "store/last_error.h"
#include "store/xml.h"

struct XmlNode;

namespace family {

// The fields an event links through: its owner (@pid), its couple (@cid),
// the couple's partners (the derived @p1 and @p2) and the persons it names
// (plinks/plink).
enum EventLinks : unsigned {
  kEventOwner = 1u << 0,
  kEventCouple = 1u << 1,
  kEventPartners = (1u << 2) | (1u << 3),
  kEventPlinks = 1u << 4,
};

// Keeps the links of Family/events/event, after its kept index by id (the
// opening keeps both). 0, or 1 when the document has no such index.
int keep_event_links(xml& doc);

// The events of Family/events that may name the id in the fields given,
// in document order: every event that does, and perhaps a few others, so a
// caller checks each as it would on a walk. Every event when the document
// keeps no links (one not opened as a database). Null parent: none.
void linked_events(xml& doc, unsigned fields, int id, std::vector<const XmlNode*>* out);

// Calls visit(cursor) with a cursor rooted at Family/events on each event
// linked_events gives ("events/event" names it); the visit may change or
// remove that event, no other. A missing section is empty; stops at the
// first visit that fails. 0 or 1.
template <class Visit>
int for_each_linked_event(xml& f, unsigned fields, int id, Visit visit) {
  if (!f.exists(0, "Family/events")) return 0;
  KeepLastError keep;  // the end of the list, or no links kept, is no failure
  ScopedCursor ev(f);
  if (ev.open(0, "Family/events")) {
    keep.dismiss();
    return 1;
  }
  std::vector<const XmlNode*> linked;
  if (f.linked(ev.handle(), "events/event", fields, id, &linked) == 0) {
    for (const XmlNode* e : linked) {
      if (f.select_member(ev.handle(), "events/event", e) || visit(ev.handle())) {
        keep.dismiss();
        return 1;
      }
    }
    return 0;
  }
  if (f.select(ev.handle(), "events/event")) return 0;
  do {
    if (visit(ev.handle())) {
      keep.dismiss();
      return 1;
    }
  } while (f.next(ev.handle(), "events/event") == 0);
  return 0;
}

}  // namespace family
