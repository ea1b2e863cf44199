#pragma once
// How the REST visitors read and write the members of one JSON row. A member
// counts only when it holds the JSON type the reader expects; otherwise the
// reader's default is used. Fixed-point values travel as fractional numbers.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/datetime.h"
#include "base/fixedpoint.h"

namespace notilo {

// Members keep the order in which they were added.
using TJSONData = nlohmann::ordered_json;

// Typed members: the value when the member exists with that JSON type. An
// integer reader cuts a fraction off toward zero and raises EConvertError,
// naming the member, for a number outside its target type.
std::string RowString(const TJSONData& row, const char* name, const std::string& def = std::string());
int RowInteger(const TJSONData& row, const char* name, int def = 0);
int64_t RowInt64(const TJSONData& row, const char* name, int64_t def = 0);
double RowFloat(const TJSONData& row, const char* name, double def = 0.0);
bool RowBoolean(const TJSONData& row, const char* name, bool def = false);
// A JSON number multiplied by 10000 and rounded, halves to even; EConvertError
// "Fixed-point overflow" beyond the range of a fixed-point value.
TFixed RowFixed(const TJSONData& row, const char* name, TFixed def = TFixed());
bool RowHas(const TJSONData& row, const char* name);

// Converted members: a number, a text holding a whole number or a boolean,
// whatever the JSON type. A missing member, null, any other value or one
// outside the target type raises EConvertError.
int RowConvertInteger(const TJSONData& row, const char* name);
int64_t RowConvertInt64(const TJSONData& row, const char* name);

// Required members of their own JSON type; EConvertError when missing or of
// another type.
int64_t RowRequiredInt64(const TJSONData& row, const char* name);
std::string RowRequiredString(const TJSONData& row, const char* name);

// How a fractional number becomes an integer.
enum class TFraction { Truncate, Refuse };

// The one checked conversion of a JSON number to an integer: true with the
// value when `number` is a JSON number that lies between `low` and `high`
// (after cutting a fraction off toward zero, or refusing one).
bool TryJSONInteger(const TJSONData& number, int64_t low, int64_t high, TFraction fraction, int64_t& out);
// As TryJSONInteger with the fraction cut off; anything it refuses raises
// EConvertError naming the member `name`.
int64_t JSONInteger(const TJSONData& number, const char* name, int64_t low, int64_t high);

// A long-layout ISO date-time text ("yyyy-mm-dd hh:nn:ss"); "" and a zero date
// ("0000-00-00 ...") give no date; an unreadable text raises EConvertError.
// A member that is not a text gives no date.
TDateTime RowISODate(const TJSONData& row, const char* name);
// The lenient date of a REST row: a text with a 10-character date, the
// 19-character long layout or an 8-character time of day, or a number of days
// since 1899-12-30. Anything else, "" and a zero date give no date; a number
// outside the years 1 to 9999 raises EConvertError.
TDateTime RowRESTDate(const TJSONData& row, const char* name);

// The value written for a fixed-point member: the count divided by 10000.
double FixedToJSON(TFixed value);

}  // namespace notilo
