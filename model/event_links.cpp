#include "model/event_links.h"

#include "model/node_read.h"

namespace family {

int keep_event_links(xml& doc) {
  // In the order of the bits of EventLinks.
  return doc.keep_links(0, "Family/events/event", {"pid", "cid", "p1", "p2", "plinks/plink"});
}

void linked_events(xml& doc, unsigned fields, int id, std::vector<const XmlNode*>* out) {
  out->clear();
  KeepLastError keep;  // no links kept: the walk
  if (id != 0 && doc.linked(0, "Family/events/event", fields, id, out) == 0) return;
  if (const XmlNode* events = doc.find_node(0, "Family/events")) *out = noderead::records(doc, events, "event");
}

}  // namespace family
