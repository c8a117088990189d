// Day numbers and weekdays of the Gregorian and Julian calendars.
//
// Day numbers are Julian day numbers (1 January 4713 BC, Julian, is day 0;
// 1 January 2000, Gregorian, is 2451545). Years before 1 are counted without a
// year 0: year -1 directly precedes year 1.
#pragma once

namespace date {

// Day number of a Gregorian / Julian-calendar date. Months and days are not
// checked against the calendar (the formula carries them over).
int gregorian_to_jdn(int year, int month, int day);
int julian_to_jdn(int year, int month, int day);

// The Gregorian date of a day number (astronomical years: the year before 1 is 0).
void jdn_to_gregorian(int jdn, int* year, int* month, int* day);

// 1 Monday ... 7 Sunday, of a Gregorian / Julian-calendar date.
int weekday(int year, int month, int day);
int julian_weekday(int year, int month, int day);

}  // namespace date
