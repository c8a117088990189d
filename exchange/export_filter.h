// The export filter: every way of taking data out of a database (the GEDCOM
// export, the own-format export, publishing) works on a private copy of its
// Family document, pruned here by the user's choices. The database itself,
// its person index and its store folder are only read.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>

class ChartGraph;
struct XmlNode;

namespace family {
class Database;
}

namespace dbexchange {

// ExportFlags: bit 0 exports only the people marked on the chart of
// selected genera; a set bit 1 to 7 keeps that kind of data.
constexpr int kOnlySelected = 0x01;
constexpr int kKeepLiving = 0x02;       // the data of living people
constexpr int kKeepPhysical = 0x04;     // physical description and social data
constexpr int kKeepIllnesses = 0x08;
constexpr int kKeepSources = 0x10;      // sources and citations
constexpr int kKeepFiles = 0x20;        // stories, pictures and other files
constexpr int kKeepPhoto = 0x40;        // the primary photo
constexpr int kKeepSettlements = 0x80;  // the settlements' data
constexpr int kKeepAll = 0xFE;

// Whether the person of that index row is selected: his node carries the
// mark of the chart of selected genera, or (for a main node) one of his
// alias nodes does.
bool is_person_selected(const ChartGraph& graph, int row);

// Whether a person counts as living: his death (the derived copy when he
// has one, else his DEAT event found among the events by id) has neither a
// date, a date's note nor any part of a place.
bool is_living(const XmlNode* person, const std::unordered_map<int, const XmlNode*>& events);

struct FilterOptions {
  int flags = kKeepAll;
  // The progress in percent, 0 to 100; called only when it grows.
  std::function<void(int percent)> progress;
  // Set by another thread to stop: the filter ends soon with 10108.
  const std::atomic<bool>* stop = nullptr;
};

// Makes `copy` a deep copy of the source's Family document, pruned by the
// flags, with the source's store folder and id counter (and no file): only
// the selected people (by the source's person index), without the data of
// the living, the kinds of data not kept, the events, couples and
// settlements left without owners, and the store records no longer referred
// to; a story file released to its last reference releases the files it
// links to. 0, or 1 with g_last_error (10108 when stopped, 10104 for a
// source without a Family document).
int filter_document(family::Database& source, family::Database& copy, const FilterOptions& options);

// The reference counts of the store records by store name.
using StoreCounts = std::unordered_map<std::string, int>;

// What filter_document leaves of the store's counts when it keeps every
// person, couple and event as it is (the whole database with every kind of
// data kept) but drops the settlements: their files' references released,
// with the files their stories link to. For a writer that reads the
// database itself instead of a copy.
StoreCounts counts_without_settlements(family::Database& source);

}  // namespace dbexchange
