/*
 * Holds the rules behind a date entered as two rows of year, month and day. load splits a stored
 * date into the rows, the typing rules move digits and focus between the fields, and store builds
 * the date text again. typed notes an automatic move in advanced_, which lets a Tab or "/" typed
 * next be told from one meant for the new field. finish settles a waiting "/" and pads single
 * digits, so it has to run before store, which writes nothing while check has a refusal.
 */
#include "editing/date_form.h"

#include <algorithm>
#include <string_view>

#include "editing/form_text.h"
#include "model/calendar.h"
#include "store/locale.h"
#include "texts/text_ids.h"

namespace editing {

namespace {

constexpr int kBlankEntryText = txt::kBlankEntry;
// The month names must follow the kConflictingDate text without a gap, and the weekday names must
// follow December likewise. A text inserted between them would shift the names shown.
constexpr int kMonthNameBase = txt::kConflictingDate;  // + 1..12
constexpr int kWeekdayBase = txt::kDecember;           // + 1 (Monday) .. 7
constexpr int kUnknownDateFlags = date::kDied | date::kMarried | date::kDivorced;

// Empty text and text with a non-digit both give -1, so callers reject either with one range test.
// "07" gives 7, and "1750/51" gives -1 because of the slash.
int to_number(const std::u16string& s) {
  int n = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return -1;
    n = n * 10 + (c - u'0');
  }
  return s.empty() ? -1 : n;
}

// "0000" passes here; the range 1..9999 is left to check().
bool is_full_year(const std::u16string& s) { return s.size() == 4 && to_number(s) >= 0; }

// Whether digits typed after "year/" may still grow into the next year's
// last digits (1750/1 towards 1751, 1799/0 towards 00).
bool may_name_next_year(int year, std::u16string_view digits) {
  // Builds the last k digits of year + 1 and tests whether the typed digits begin them, from k =
  // the typed length up to 4. For 1799 and "18" the tails are "00", "800" and "1800", and the last
  // one matches. No digits yet match at once; more than four never enter the loop.
  for (size_t k = std::max<size_t>(digits.size(), 1); k <= 4; ++k) {
    std::u16string tail(k, u'0');
    int n = year + 1;
    for (size_t i = k; i-- > 0; n /= 10) tail[i] = char16_t(u'0' + n % 10);
    if (std::u16string_view(tail).starts_with(digits)) return true;
  }
  return false;
}

// "1750/51", "1750/1751", "1799/00": a full year, and digits naming the
// year after it.
bool is_dual_year(const std::u16string& text) {
  const size_t slash = text.find(u'/');
  if (slash == std::u16string::npos) return false;
  const std::u16string year = text.substr(0, slash);
  return is_full_year(year) && date::names_next_year(to_number(year), std::u16string_view(text).substr(slash + 1));
}

// Right for 0 to 99; normalised passes a single digit.
std::u16string two_digits(int n) {
  return std::u16string{char16_t(u'0' + n / 10), char16_t(u'0' + n % 10)};
}

}  // namespace

std::u16string& DateRow::field(DateField f) {
  return f == DateField::kYear ? year : f == DateField::kMonth ? month : day;
}

const std::u16string& DateRow::field(DateField f) const {
  return f == DateField::kYear ? year : f == DateField::kMonth ? month : day;
}

// The range test relies on the text ids from kBirth to kDivorce being contiguous. Any kind not
// accepted here, kEventPeriod among them, is treated as a period.
bool DateForm::is_single_kind(int kind) {
  return (kind >= kBirth && kind <= kDivorce) || kind == kEvent || kind == kRecording;
}

int DateForm::locale_field_order() {
  if (g_date_format_options & date::kShowRaw) return kOrderYMD;
  const std::string& picture = locale_info::current().short_date;
  // The month is the capital M of the locale picture. "dd.MM.yyyy" finds d at 0, M at 3 and y at
  // 6, hence day-month-year; a mixed order such as year-day-month falls through to year-month-day.
  const size_t y = picture.find('y'), m = picture.find('M'), d = picture.find('d');
  if (y == std::string::npos || m == std::string::npos || d == std::string::npos) return kOrderYMD;
  if (m < d && d < y) return kOrderMDY;
  if (d < m && m < y) return kOrderDMY;
  return kOrderYMD;
}

DateForm::DateForm(int kind, int field_order)
    : kind_(kind), order_(field_order >= 0 && field_order <= 2 ? field_order : kOrderYMD),
      period_(!is_single_kind(kind)) {
  if (period_) {
    // The first entry matters: it is selected at the start, and load falls back to it when no
    // entry matches the qualifier.
    entries_ = {{txt::kInThisPeriod, date::kRange}, {txt::kAroundThisDate, date::kAbout}};
  } else {
    entries_ = {{kBlankEntryText, date::kExact},         {txt::kComputedDate, date::kCalculated},
                {txt::kEstimatedDate, date::kEstimated}, {txt::kBeforeThisDate, date::kBefore},
                {txt::kAfterThisDate, date::kAfter},     {txt::kAroundThisDate, date::kAbout},
                {txt::kBetweenTheTwoDates, date::kRange}};
    if (kind == kDeath) entries_.push_back({txt::kDiedUnknownDate, date::kDied});
    if (kind == kWedding) entries_.push_back({txt::kMarriedUnknownDate, date::kMarried});
    if (kind == kDivorce) entries_.push_back({txt::kDivorcedUnknownDate, date::kDivorced});
  }
}

std::array<DateField, 3> DateForm::order() const {
  using F = DateField;
  if (order_ == kOrderMDY) return {F::kMonth, F::kDay, F::kYear};
  if (order_ == kOrderDMY) return {F::kDay, F::kMonth, F::kYear};
  return {F::kYear, F::kMonth, F::kDay};
}

// Matches on a shared bit, not on equality, so a combined flag finds the first entry that has part
// of it; -1 when none has.
int DateForm::first_entry_with(int flags) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].flag & flags) return int(i);
  return -1;
}

void DateForm::load(const DateValue& value) {
  const date::Parts parts = date::parse(value.date.c_str());
  int flags = parts.qualifier;
  // A period kind turns each qualifier but "about" into a period. A single-date kind that meets a
  // stored period becomes one itself, so that qualifier() gives a period back instead of a plain
  // range; the list of entries stays that of the kind.
  if (period_) {
    if (flags != date::kAbout) flags = date::kPeriod;
  } else if (flags & date::kPeriodBit) {
    period_ = true;
  }
  calendar = parts.calendar == date::kJulian ? date::kJulian : date::kGregorian;
  const int entry = first_entry_with(flags);
  selected_ = entry < 0 ? 0 : entry;
  second_editable_ = (flags & date::kRange) != 0;
  rows[1] = second_editable_ ? DateRow{parts.year2, parts.month2, parts.day2} : DateRow{};
  rows[0] = DateRow{parts.year, parts.month, parts.day};
  // The note as loaded is kept beside the edited one because store hands both to kept_note.
  note = loaded_note_ = value.note;
}

void DateForm::select(int index) {
  if (index < 0 || index >= int(entries_.size())) return;
  selected_ = index;
  second_editable_ = (entries_[index].flag & date::kRange) != 0;
  // check() looks at both rows whatever the qualifier, so leftover text in a row that can no
  // longer be edited could block OK.
  if (!second_editable_) rows[1] = DateRow{};
}

void DateForm::first_year_typed() {
  if (rows[0].year.empty() || !(entries_[selected_].flag & kUnknownDateFlags)) return;
  // Period kinds have no blank entry, and the lookup then gives -1 and leaves the selection alone.
  const int blank = first_entry_with(date::kExact);
  if (blank >= 0) select(blank);
}

void DateForm::clear() {
  rows = {};
  note.clear();
  loaded_note_.clear();
  calendar = date::kGregorian;
  second_editable_ = period_;
  const int blank = first_entry_with(date::kExact);
  if (blank >= 0) selected_ = blank;
}

int DateForm::month_name_id(int row) const {
  const int m = to_number(rows[row].month);
  return m >= 1 && m <= 12 ? kMonthNameBase + m : 0;
}

// The year is not held to 1..9999 here, but empty or dual-year text reads as -1 and gives no
// weekday. The day is tested against 31 for each month alike.
int DateForm::weekday_id(int row) const {
  const int y = to_number(rows[row].year), m = to_number(rows[row].month), d = to_number(rows[row].day);
  if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
  const int wd = calendar == date::kJulian ? date::julian_weekday(y, m, d) : date::weekday(y, m, d);
  return wd >= 1 && wd <= 7 ? kWeekdayBase + wd : 0;
}

std::optional<DateField> DateForm::advance_target(int row, DateField f) const {
  const std::u16string& text = rows[row].field(f);
  // "1750" advances and "175" does not; a full field with a non-digit stays too. The next field
  // must be empty, so that typing never runs into a part already filled.
  if (text.size() != max_length(f) || to_number(text) < 0) return std::nullopt;
  const std::optional<DateField> next = following(f);
  return next && rows[row].field(*next).empty() ? next : std::nullopt;
}

bool DateForm::tab_stays(int row, DateField f) {
  // An empty advanced_ equals no pair, so without a recorded advance the answer is false. The
  // reset makes a second Tab move on normally.
  const bool stays = advanced_ == std::pair{row, f} && rows[row].field(f).empty();
  advanced_.reset();
  return stays;
}

bool DateForm::slash_continues_year(int row, DateField f) const {
  if (advanced_ != std::pair{row, f} || !rows[row].field(f).empty()) return false;
  const auto fields = order();
  // Starts at 1 because the first field has no predecessor. With month-day-year the year comes
  // last, so no field can continue it.
  for (size_t i = 1; i < fields.size(); ++i)
    if (fields[i] == f) return fields[i - 1] == DateField::kYear;
  return false;
}

std::optional<DateField> DateForm::following(DateField f) const {
  const auto fields = order();
  for (size_t i = 0; i + 1 < fields.size(); ++i)
    if (fields[i] == f) return fields[i + 1];
  return std::nullopt;
}

// Decides a "/" in the year by how far typing has come. With the year first, "1750/5" waits while
// typing because 51 may follow, whereas "1750/3" can name no form of 1751 and becomes year 1750,
// month 3. "1750/" left as it stands becomes 1750.
std::optional<DateField> DateForm::settle_year(int row, Typed how) {
  DateRow& r = rows[row];
  const size_t slash = r.year.find(u'/');
  if (slash == std::u16string::npos) return std::nullopt;
  const std::u16string year = r.year.substr(0, slash), rest = r.year.substr(slash + 1);
  if (how == Typed::kSoFar && is_full_year(year) && may_name_next_year(to_number(year), rest)) return std::nullopt;
  if (how == Typed::kLeft && is_dual_year(r.year)) return std::nullopt;
  if (rest.empty()) {
    r.year = year;
    return std::nullopt;
  }
  // The next part of the date, when the order has one after the year and
  // it can take the digits; else they stay for OK to refuse.
  const std::optional<DateField> next = following(DateField::kYear);
  if (!next || !r.field(*next).empty() || rest.size() > max_length(*next) || to_number(rest) < 0) return std::nullopt;
  r.year = year;
  // While typing goes on the digit stays bare, as a second one may follow; padding it to "03"
  // would fill the field and trigger the advance.
  r.field(*next) = how == Typed::kSoFar ? rest : normalised(*next, rest);
  return next;
}

DateField DateForm::slash_typed(int row, DateField f) {
  DateRow& r = rows[row];
  // Both answers depend on advanced_, so they are taken before the reset.
  const bool after_advance = advanced_ == std::pair{row, f};
  const bool continues = slash_continues_year(row, f);
  advanced_.reset();
  const bool year_has_slash = r.year.find(u'/') != std::u16string::npos;
  // With the year first, "1750" has moved the focus to the month; a "/" there goes back and makes
  // the year "1750/", to wait for the next digits.
  if (!year_has_slash && is_full_year(r.year) && (f == DateField::kYear || continues)) {
    r.year += u'/';
    return DateField::kYear;
  }
  DateField at = f;
  if (f == DateField::kYear && year_has_slash) {
    // A second "/" ends the digits: "1750/1" becomes year 1750, month 01, and the focus goes on to
    // an empty day. If the first slash could not be resolved, the focus stays in the year.
    const std::optional<DateField> moved = settle_year(row, Typed::kEnded);
    if (r.year.find(u'/') != std::u16string::npos) return f;
    if (moved) at = *moved;
  } else if (after_advance && r.field(f).empty()) {
    return f;  // the advance has moved past the separator already
  }
  const std::optional<DateField> next = following(at);
  return !r.field(at).empty() && next && r.field(*next).empty() ? *next : at;
}

DateField DateForm::typed(int row, DateField f) {
  advanced_.reset();
  DateField at = f;
  // Settling comes first because it can fill the next field: "1750/12" with the year first puts 12
  // in the month, and the advance then runs from there to an empty day.
  if (f == DateField::kYear)
    if (const std::optional<DateField> moved = settle_year(row, Typed::kSoFar)) at = *moved;
  if (const std::optional<DateField> next = advance_target(row, at)) {
    advanced_ = {row, *next};
    return *next;
  }
  return at;
}

void DateForm::left(int row, DateField f) {
  // The slash is settled before the text is normalised, since settling may shorten the year and
  // hand digits to its neighbour.
  if (f == DateField::kYear) settle_year(row, Typed::kLeft);
  rows[row].field(f) = normalised(f, rows[row].field(f));
}

void DateForm::finish() {
  for (int r = 0; r < 2; ++r)
    for (DateField f : {DateField::kYear, DateField::kMonth, DateField::kDay}) left(r, f);
}

DateField DateForm::initial_focus() const {
  const auto fields = order();
  if (rows[0].complete() || rows[0].empty()) return fields[0];
  // The advance runs as the fields are filled: from each full field to an
  // empty one that follows it.
  DateField at = fields[0];
  for (DateField f : fields) {
    // The walk goes on from the field reached so far, so a field that does not advance ends it.
    // With the year first, a lone "1750" starts the focus in the month.
    if (f != at) continue;
    if (auto next = advance_target(0, f)) at = *next;
  }
  return at;
}

std::u16string DateForm::normalised(DateField f, const std::u16string& text) {
  if (f == DateField::kYear || text.size() != 1) return text;
  const int n = to_number(text);
  return n < 0 ? text : two_digits(n);
}

int DateForm::qualifier() const {
  const int flag = entries_[selected_].flag;
  // Only a range becomes a FROM/TO period again; any other qualifier stays
  // what it is.
  return period_ && flag == date::kRange ? date::kPeriod : flag;
}

DateForm::Refusal DateForm::check() const {
  using F = DateField;
  const int flags = qualifier();
  const DateRow& a = rows[0];
  const DateRow& b = rows[1];
  const F first = order()[0];
  // These qualifiers accept an empty date, but no gap: a month or day needs its year, and a day
  // needs its month. The second row gets the same tests and passes them when empty.
  if (flags & (date::kExact | date::kCalculated | date::kEstimated | date::kRange)) {
    if (a.year.empty() && !(a.month.empty() && a.day.empty())) return {kBadDate, 0, F::kYear};
    if (b.year.empty() && !(b.month.empty() && b.day.empty())) return {kBadDate, 1, F::kYear};
    if (a.month.empty() && !a.day.empty()) return {kBadDate, 0, F::kMonth};
    if (b.month.empty() && !b.day.empty()) return {kBadDate, 1, F::kMonth};
  } else if (flags & (date::kBefore | date::kAfter | date::kAbout)) {
    // Before, after and about say nothing without a year, so here an empty first row is refused
    // too.
    if (a.year.empty()) return {kBadDate, 0, F::kYear};
    if (a.month.empty() && !a.day.empty()) return {kBadDate, 0, F::kMonth};
  } else if (flags & kUnknownDateFlags) {
    if (!a.empty()) return {kConflictingDate, 0, first};
  }
  for (int r = 0; r < 2; ++r) {
    const DateRow& row = rows[r];
    if (!row.year.empty()) {
      // Tested before the number, because "1750/51" reads as -1 and would otherwise be reported as
      // a year out of range.
      if (is_dual_year(row.year)) return {kDualYear, r, F::kYear};
      const int y = to_number(row.year);
      if (y < 1 || y > 9999) return {kYearOutOfRange, r, F::kYear};
    }
    if (!row.month.empty()) {
      const int m = to_number(row.month);
      if (m < 1 || m > 12) return {kMonthOutOfRange, r, F::kMonth};
    }
    if (!row.day.empty()) {
      const int d = to_number(row.day);
      if (d < 1 || d > 31) return {kDayOutOfRange, r, F::kDay};
    }
  }
  return {};
}

int DateForm::store(DateValue* value) const {
  if (const Refusal refused = check(); refused.message) return refused.message;
  const DateRow& a = rows[0];
  const DateRow& b = rows[1];
  // One place more than kMaxDateChars for the terminator; build is given the size in characters,
  // not bytes.
  char16_t built[kMaxDateChars + 1];
  date::build(built, sizeof built / sizeof built[0], qualifier(), calendar, a.year.c_str(), a.month.c_str(),
              a.day.c_str(), b.year.c_str(), b.month.c_str(), b.day.c_str());
  value->date = built;
  value->note = kept_note(note, loaded_note_, kMaxNoteChars);
  return 0;
}

}  // namespace editing
