// The date dialog's fields and rules without any window: the kind decides the
// qualifier entries, the locale decides the order of year, month and day,
// and OK checks the two rows and builds the date text. The dialog only moves
// text between its controls and this form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/date_value.h"
#include "texts/text_ids.h"

namespace editing {

enum class DateField { kYear, kMonth, kDay };

struct DateRow {
  std::u16string year, month, day;

  bool empty() const { return year.empty() && month.empty() && day.empty(); }
  bool complete() const { return !year.empty() && !month.empty() && !day.empty(); }
  std::u16string& field(DateField f);
  const std::u16string& field(DateField f) const;
};

// Field orders: month-day-year, day-month-year, year-month-day.
constexpr int kOrderMDY = 0;
constexpr int kOrderDMY = 1;
constexpr int kOrderYMD = 2;

class DateForm {
 public:
  struct Entry {
    int text_id;
    int flag;
  };

  // Text ids of the kinds.
  static constexpr int kBirth = txt::kDateOfBirth;
  static constexpr int kDeath = txt::kDateOfDeath;
  static constexpr int kWedding = txt::kDateOfWedding;
  static constexpr int kDivorce = txt::kDateOfDivorce;
  static constexpr int kEvent = txt::kDateOfEvent;
  static constexpr int kEventPeriod = txt::kPeriodOfEvent;
  static constexpr int kRecording = txt::kDateOfRecording;

  // Messages of OK.
  static constexpr int kBadDate = txt::kBadDate;
  static constexpr int kConflictingDate = txt::kConflictingDate;
  static constexpr int kDualYear = txt::kDateDualYear;
  static constexpr int kYearOutOfRange = txt::kDateYearOutOfRange;
  static constexpr int kMonthOutOfRange = txt::kDateMonthOutOfRange;
  static constexpr int kDayOutOfRange = txt::kDateDayOutOfRange;

  // Why OK refuses, and the field to put right; message 0: it stores.
  struct Refusal {
    int message = 0;
    int row = 0;
    DateField field = DateField::kYear;
  };

  static constexpr size_t kMaxDateChars = 80;
  static constexpr size_t kMaxNoteChars = 8192;

  DateForm(int kind, int field_order);

  // The order of the installed locale's short date picture; the raw display
  // option, or a picture without a recognisable order, gives year-month-day.
  static int locale_field_order();
  static bool is_single_kind(int kind);

  int kind() const { return kind_; }
  int field_order() const { return order_; }
  bool period() const { return period_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // The three fields left to right.
  std::array<DateField, 3> order() const;

  // Splits the value into the fields and selects its qualifier.
  void load(const DateValue& value);

  // The dialog's state; the dialog writes the rows and the note as the user
  // types and calls the rules below.
  std::array<DateRow, 2> rows;
  int calendar = date::kGregorian;
  std::u16string note;
  int selected() const { return selected_; }
  bool second_row_editable() const { return second_editable_; }

  // Selects an entry (the combo's list closed or it lost the focus): a range
  // entry makes the second row editable, any other empties it.
  void select(int index);
  // Typing into the first year while an unknown-date entry is selected
  // selects the blank entry.
  void first_year_typed();
  // Clear: every field and the note emptied, Gregorian, the blank entry.
  void clear();

  // Text id of the month's name, or 0.
  int month_name_id(int row) const;
  // Text id of the weekday in the checked calendar, or 0.
  int weekday_id(int row) const;
  // The field that takes the focus after `f` of the row reached its full
  // length of digits; none when it is not full, is last, or the next one is
  // filled.
  std::optional<DateField> advance_target(int row, DateField f) const;
  // Any typing in the fields but the automatic advance's forgets it.
  void forget_advance() { advanced_.reset(); }
  // A Tab in the field: true when the focus stays, once, because the
  // advance made the move already and nothing was typed there since (a
  // user who types a full year and Tabs on lands in the month, not past it).
  bool tab_stays(int row, DateField f);
  // A "/" typed into the field: true when it continues the year, because
  // the advance moved here from a full year and nothing was typed here
  // since (the user may be typing a dual year, 1750/51).
  bool slash_continues_year(int row, DateField f) const;
  // A "/" typed into the field, which no field takes as a character. After
  // a full year it waits at the year's end, until the digits after it
  // decide: those that name the next year make a dual year, any others are
  // the next part of the date. A "/" after those digits ends them. Any other
  // "/" separates the date's parts: from a field holding digits the focus
  // moves on to the next field of the order when that one is empty.
  // Returns the field that takes the focus.
  DateField slash_typed(int row, DateField f);
  // The field's text changed as the user typed it (the row holds it
  // already): digits after a year's "/" that can no longer name the next
  // year move to the field after the year; a full field advances. Returns
  // the field that takes the focus.
  DateField typed(int row, DateField f);
  // Leaving the field: a year's "/" is decided on what follows it now
  // (nothing: the year alone), then the text is normalised.
  void left(int row, DateField f);
  // Before OK: every field left.
  void finish();
  // Where the focus starts: the first field of the order for a complete or
  // empty first row, else where the automatic advance leaves it.
  DateField initial_focus() const;
  // A field's text after leaving it: a month or day of one digit gets a
  // leading 0. Nothing else changes: a month 13 stays 13 for OK to refuse,
  // never to become another date.
  static std::u16string normalised(DateField f, const std::u16string& text);
  // Digits of a full field (year 4, month and day 2).
  static size_t max_length(DateField f) { return f == DateField::kYear ? 4 : 2; }
  // What the field takes: the year also a "/" and a second year, so that a
  // dual year shows as typed and OK can say it cannot be stored.
  static size_t max_typed_length(DateField f) { return f == DateField::kYear ? 9 : 2; }

  // The qualifier OK stores.
  int qualifier() const;
  // OK's checks: the qualifier's needs, then every filled field must read
  // as written: a year 1..9999 (no dual year), a month 1..12, a day 1..31
  // (the date check's bounds; a 31 April is a date all the same).
  Refusal check() const;
  // OK: 0 with the value written, or the text id of the message to show
  // (the value is untouched then).
  int store(DateValue* value) const;

 private:
  int kind_;
  int order_;
  bool period_;
  int selected_ = 0;
  bool second_editable_ = false;
  std::vector<Entry> entries_;
  std::u16string loaded_note_;
  std::optional<std::pair<int, DateField>> advanced_;

  int first_entry_with(int flags) const;
  std::optional<DateField> following(DateField f) const;
  // How far the digits after a year's "/" are typed.
  enum class Typed { kSoFar, kLeft, kEnded };
  // Decides a "/" in the row's year; returns the field its digits went to.
  std::optional<DateField> settle_year(int row, Typed how);
};

}  // namespace editing
