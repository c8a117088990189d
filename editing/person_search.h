// Find and Advanced find without their windows.
//
// Find steps from match to match through a sequence of candidates (the rows
// of the persons list, the nodes of the person index, or only the nodes of
// the selected genera), wrapping at the ends, and ties successive steps into
// one round trip. Advanced find filters every person with an entry in the
// lifespan estimator by period, age, sex, names, spouses, children and the
// texts of every field, and gives the rows of its result grid.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/chart_graph.h"
#include "model/lifespan.h"
#include "model/search_expression.h"
#include "texts/text_ids.h"

namespace family {
class Database;
}

namespace search {

// --- Find ---------------------------------------------------------------------------

struct FindResult {
  int found = -1;   // the matching candidate, -1 when none
  int status = 0;   // the last wrap passed (txt::kReachedEndOfList or
                    // txt::kReachedBeginningOfList), 0 when none
  int message = 0;  // txt::kNoMatchFound, txt::kReachedStartingPoint or 0
};

class FindStepper {
 public:
  // Forgets the last match and where the round trip began.
  void reset() { last_match_ = start_ = -1; }
  int last_match() const { return last_match_; }
  int start() const { return start_; }

  // One Find next over count candidates. focused: the candidate that has the
  // focus (-1 when none); down: the direction; report_wraps: whether passing
  // an end is reported in the result's status (the list does, the charts
  // wrap silently). matches(i) tests candidate i.
  FindResult next(int count, int focused, bool down, bool report_wraps, const std::function<bool(int)>& matches);

 private:
  int last_match_ = -1;
  int start_ = -1;
};

// One Find next over the person index, as the charts search it: the nodes
// that carry flag (0: every node), each by its name; selected: the node
// selected on the chart, -1 none. found is a node index.
FindResult find_next_node(FindStepper& stepper, const ChartGraph& graph, uint32_t flag, int selected, bool down,
                          const SearchExpression& expr, bool match_case);

// --- Advanced find ------------------------------------------------------------------

// The criteria as typed.
struct Criteria {
  std::u16string period_from = {};  // years, 4 digits
  std::u16string period_to = {};
  std::u16string age_from = {};  // years, 2 digits
  std::u16string age_to = {};
  enum class Sex { kAny, kMale, kFemale } sex = Sex::kAny;
  std::u16string name = {};
  std::u16string spouse = {};
  std::u16string child = {};
  std::u16string any_field = {};
  // Only persons of the selected genera (the genera chart is active).
  bool selected_genera_only = false;
};

// What is wrong with the criteria: 0 when they can be searched, else the
// text id of the message.
int check_criteria(const Criteria& criteria);

struct ResultRow {
  int person = 0;
  enum class Sex { kNone, kMale, kFemale } sex = Sex::kNone;
  std::u16string name;
  std::u16string lived;
  std::u16string places;
  int birth_year = 0;  // the sort key of "Lived"
};

// The life years of every person, as the process keeps them
// (KeptLifespans) while the database is as it was: its document not
// changed since (its count of edits), the same person index. The opening
// makes them ahead; any commit in between has them made anew by the next
// that asks. This holds the ones of the last search.
class LifeYears {
 public:
  // The estimates for the database in its present state.
  const LifespanEstimator& of(family::Database& db, int current_year);
  // Lets the estimates go.
  void clear() { life_.reset(); }

 private:
  std::shared_ptr<const LifespanEstimator> life_;
};

// Runs the search over the database and its person index. The rows come in
// the grid's order ("Lived" ascending: by birth year, then by the text,
// then by name). 0 with the rows; the message id of check_criteria when the
// criteria are wrong (no rows). current_year 0: this year. With kept, the
// life years of an earlier search serve again while they hold.
int advanced_find(family::Database& db, const Criteria& criteria, std::vector<ResultRow>* rows, int current_year = 0,
                  LifeYears* kept = nullptr);

// "Lived" as the result grids and the settlement window show it: the node's
// life span, or with large boxes (options word bits 0x24) its birth and
// death detail lines joined by " - "; every "+" shown as U+2020.
std::u16string lived_text(const ChartNode& node, uint32_t chart_options);

// The result grid's name of a person (cursor on "persons/person"): the first
// name's surname, ", " (" " with @sg), given name, suffix and title; the
// name's text when neither surname nor given name is there.
std::u16string result_name(xml& doc, XmlCursorHandle person);

}  // namespace search
