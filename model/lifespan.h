// Birth and death years of every person of the person index, for searches by
// period or age and the life-span statistics: the years of each person's
// derived data, and where one is missing an estimate from the given years
// of the parents, children and partners with fixed generation gaps and life
// lengths. Built at once by the constructor; it does not follow later
// changes of the database.
//
// Running out of memory throws std::bad_alloc.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "model/chart_graph.h"
#include "store/xml.h"

struct LifespanEntry {
  // Quality bits.
  static constexpr uint16_t kBirthExact = 0x02;        // given without "?", "??" or ".."
  static constexpr uint16_t kDeathExact = 0x04;        // given, 2 characters or more, no marks
  static constexpr uint16_t kBirthCalculated = 0x08;   // given with "?"
  static constexpr uint16_t kDeathCalculated = 0x10;   // given with "?"
  static constexpr uint16_t kBirthVague = 0x20;        // "??" or "..", or estimated
  static constexpr uint16_t kDeathVague = 0x40;        // "??" or "..", estimated, or raised to the birth
  static constexpr uint16_t kBirthEstimated = 0x80;    // always with kBirthVague
  static constexpr uint16_t kDeathEstimated = 0x100;   // always with kDeathVague
  static constexpr uint16_t kLiving = 0x200;           // death year = the current year

  int32_t node = -1;  // index of the person's ChartNode
  uint16_t flags = 0;
  uint16_t birth_year = 0;
  uint16_t death_year = 0;
  // The person's accessories/cities_names text in the family document (""
  // when none): like the years, it holds while the document is unchanged.
  std::string_view cities;
};

class LifespanEstimator {
 public:
  // The year of the current UTC date.
  static int current_utc_year();

  // From the given Family document and person index, which must outlive
  // the estimator's own use of load and the estimates.
  LifespanEstimator(xml& family_doc, const ChartGraph& graph, int current_year);
  virtual ~LifespanEstimator();
  LifespanEstimator(const LifespanEstimator&) = delete;
  LifespanEstimator& operator=(const LifespanEstimator&) = delete;

  // Fills the entries from the document and the index, estimates the missing
  // years and sorts the entries into row order. 0 (the document is only
  // read, through its nodes: several estimators and other readers may load
  // at once while nothing changes the document).
  [[nodiscard]] int load();
  // Loads anew with this current year and sets the extremes, as the
  // constructor does; the entries' room is used again.
  void reload(int current_year);
  // The last load read every person (the constructor loads).
  bool complete() const { return complete_; }
  // The entry's birth year when given, else its estimate (the entry gets the
  // estimate's quality bits; the year itself is stored by load).
  int estimate_birth_year(int entry);
  // The same for the death year; needs the entry's birth year.
  int estimate_death_year(int entry);
  // Row order: by the node's component, then by its x (layout fields).
  // Negative, 0 or positive.
  static int compare_rows(const ChartGraph& graph, const LifespanEntry& a, const LifespanEntry& b);
  // The entry of a node (an alias node counts as its person's main node),
  // -1 when none.
  int entry_of_node(int node) const;

  int32_t count = 0;
  int32_t min_birth_year = kNoBirthYear;   // smallest birth year of the entries
  int32_t max_death_year = kNoDeathYear;   // largest death year, at most the current year
  int32_t current_year = 0;
  std::vector<LifespanEntry> entries;

  static constexpr int32_t kNoBirthYear = 999999;
  static constexpr int32_t kNoDeathYear = -999999;

 private:
  class MainNodes;
  // A birth year of the entry that was given, not estimated; 0 when none.
  int given_birth_year(int entry) const;
  void map_nodes(const MainNodes& main_nodes);
  void set_extremes();

  xml& doc_;
  bool complete_ = false;
  const ChartGraph& graph_;
  std::vector<int32_t> entry_of_node_;
};

// The life years of a database, kept for whoever asks next (Advanced find,
// the statistics) while the document has had no edit since they were made
// and the person index is the one they were made from. One per process;
// safe to ask from several threads, as long as nothing changes the
// document while one of them makes them.
class KeptLifespans {
 public:
  static KeptLifespans& instance();

  // The estimates of the document and index as they are now: the kept ones
  // while they hold, else made now on this thread (one being made for the
  // same state elsewhere is waited for).
  std::shared_ptr<const LifespanEstimator> get(xml& family_doc, const ChartGraph& graph, int current_year);
  // Whether kept estimates hold for this state.
  bool holds(const xml& family_doc, const ChartGraph& graph, int current_year) const;
  // Lets them go (the database closes).
  void clear();

 private:
  struct Key {
    const xml* doc = nullptr;
    uint64_t edits = 0;
    const ChartGraph* graph = nullptr;
    const ChartNode* nodes = nullptr;
    size_t node_count = 0;
    int generations = 0;
    int year = 0;
    bool operator==(const Key&) const = default;
  };
  static Key key_of(const xml& doc, const ChartGraph& graph, int current_year);

  mutable std::mutex mutex_;
  std::condition_variable made_;
  bool making_ = false;
  Key key_;
  std::shared_ptr<LifespanEstimator> kept_;
};
