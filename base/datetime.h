#pragma once
// Date-times are days since 1899-12-30 (0 = no date) with the time of day as
// the fraction, in local time.
#include <string>

namespace notilo {

using TDateTime = double;

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// Raise EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
// Raises EConvertError "Invalid date: %g" for a date outside DateInRange.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
// Whether the date part lies in the years 1 to 9999, the dates the encoders
// make; false for NaN and infinities.
bool DateInRange(TDateTime dt);
TDateTime Now();
TDateTime Today();
int YearOf(TDateTime dt);

// Pattern letters: yyyy yy mm m dd d hh h nn n ss s zzz; anything else is copied.
// "mm" right after "h"/"hh" is still the month (use "nn" for minutes).
std::string FormatDateTime(const std::string& pattern, TDateTime dt);

// "yyyy-mm-dd hh:nn:ss", or "yyyymmdd"T"hhnnss" when compact; a zero date
// writes zeros for the date digits.
std::string DateTimeToISO(bool compact, TDateTime dt);
// Never raises: an empty text gives true and 0, an impossible date false and 0.
bool TryISOToDateTime(const std::string& text, TDateTime& dt, bool compact);
// Raises EConvertError ""%s" is not a valid ISO Date/Time indicator".
TDateTime ISOToDateTime(const std::string& text, bool compact);

// The school year of a date: its own year from September on, else the year before.
int SchooljaarOf(TDateTime dt);

}  // namespace notilo
