#pragma once
// How the REST visitors read and write the members of one JSON row. A member
// counts only when it holds the JSON type the reader expects; otherwise the
// reader's default is used. Fixed-point values travel as fractional numbers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/datetime.h"
#include "base/fixedpoint.h"

namespace notilo {

// Members keep the order in which they were added.
using TJSONData = nlohmann::ordered_json;

// A JSON value as the row readers see it: a number or boolean held in place, a
// text viewed where it lies, an array or object pointed to. Made from one of
// nlohmann's values or from a parsed list reply; views what it was made from.
// A default one is a missing member.
struct TRowValue {
  enum TKind : uint8_t { rvMissing, rvNull, rvBoolean, rvUnsigned, rvInteger, rvFloat, rvString, rvOther };
  TKind Kind = rvMissing;
  // The length of a text.
  size_t Length = 0;
  union {
    uint64_t Unsigned = 0;
    int64_t Integer;
    double Float;
    bool Boolean;
    const char* Text;
    const TJSONData* Other;
  };

  static TRowValue Of(const TJSONData& value);
  explicit operator bool() const { return Kind != rvMissing; }
  bool IsNumber() const { return Kind == rvUnsigned || Kind == rvInteger || Kind == rvFloat; }
  std::string_view TextView() const { return {Text, Length}; }
  // Any number as a double, as nlohmann converts it.
  double AsDouble() const;
  // The value as nlohmann holds it; null for a missing member.
  TJSONData AsJSON() const;
};

// A member of a row of a parsed list reply.
struct TRowMember {
  std::string_view Name;
  TRowValue Value;
};

// One row of a reply: a JSON object, either one of nlohmann's values or a row
// of a parsed list reply (TJSONRows). Cheap to copy; it views what it was made from.
class TJSONRow {
public:
  // Any JSON value; only an object has members.
  TJSONRow(const TJSONData& value) : value_(&value) {}
  TJSONRow(const TRowMember* first, const TRowMember* last) : first_(first), last_(last) {}
  bool IsObject() const { return value_ == nullptr || value_->is_object(); }
  // The member's value; a missing one when there is no such member or the row is no object.
  TRowValue Find(std::string_view name) const;
  // The row as one of nlohmann's values, members in their order.
  TJSONData AsJSON() const;

private:
  const TJSONData* value_ = nullptr;
  const TRowMember* first_ = nullptr;
  const TRowMember* last_ = nullptr;
};

// The rows of a reply's "data" array: the array as nlohmann parsed it, or rows
// whose names and texts view a parsed document that the rows keep alive.
class TJSONRows {
public:
  TJSONRows() = default;
  explicit TJSONRows(TJSONData array);
  // False only for a value that is no array (which has no rows).
  bool IsArray() const { return !parsed_ || array_.is_array(); }
  size_t Count() const;
  TJSONRow operator[](size_t index) const;

  // Building rows from a parsed document: the document is kept, arrays and
  // objects as nlohmann's values; members come row by row.
  void Hold(std::shared_ptr<const void> document, size_t textSize);
  const TJSONData* KeepValue(TJSONData value);
  // A new member of the row being built, its value missing, to be filled in
  // in place; nullptr when the row has a member of that name already.
  TRowValue* AddMember(std::string_view name) {
    const uint64_t bit = NameBit(name);
    if ((openNames_ & bit) != 0 && OpenRowSearch(name)) return nullptr;
    openNames_ |= bit;
    TRowMember& member = members_.emplace_back();
    member.Name = name;
    return &member.Value;
  }
  void EndRow() {
    ends_.push_back(members_.size());
    openNames_ = 0;
  }

private:
  // One of 64 bits chosen by a name's length and ends: a row's names seldom share one.
  static uint64_t NameBit(std::string_view name) {
    const size_t ends = name.empty() ? 0 : static_cast<unsigned char>(name.front()) + static_cast<unsigned char>(name.back());
    return uint64_t{1} << ((name.size() * 5 + ends) & 63);
  }
  bool OpenRowSearch(std::string_view name) const;

  bool parsed_ = false;
  // The bits of the names of the row being built.
  uint64_t openNames_ = 0;
  TJSONData array_;
  std::shared_ptr<const void> document_;
  std::vector<std::unique_ptr<TJSONData>> values_;
  std::vector<TRowMember> members_;
  // Where each row's members end in members_.
  std::vector<size_t> ends_;
};

// Typed members: the value when the member exists with that JSON type. An
// integer reader cuts a fraction off toward zero and raises EConvertError,
// naming the member, for a number outside its target type.
std::string RowString(const TJSONRow& row, const char* name, const std::string& def = std::string());
int RowInteger(const TJSONRow& row, const char* name, int def = 0);
int64_t RowInt64(const TJSONRow& row, const char* name, int64_t def = 0);
double RowFloat(const TJSONRow& row, const char* name, double def = 0.0);
bool RowBoolean(const TJSONRow& row, const char* name, bool def = false);
// A JSON number multiplied by 10000 and rounded, halves to even; EConvertError
// "Fixed-point overflow" beyond the range of a fixed-point value.
TFixed RowFixed(const TJSONRow& row, const char* name, TFixed def = TFixed());
bool RowHas(const TJSONRow& row, const char* name);

// Converted members: a number, a text holding a whole number or a boolean,
// whatever the JSON type. A missing member, null, any other value or one
// outside the target type raises EConvertError.
int RowConvertInteger(const TJSONRow& row, const char* name);
int64_t RowConvertInt64(const TJSONRow& row, const char* name);

// Required members of their own JSON type; EConvertError when missing or of
// another type.
int64_t RowRequiredInt64(const TJSONRow& row, const char* name);
std::string RowRequiredString(const TJSONRow& row, const char* name);

// How a fractional number becomes an integer.
enum class TFraction { Truncate, Refuse };

// The one checked conversion of a JSON number to an integer: true with the
// value when `number` is a JSON number that lies between `low` and `high`
// (after cutting a fraction off toward zero, or refusing one).
bool TryJSONInteger(const TJSONData& number, int64_t low, int64_t high, TFraction fraction, int64_t& out);
bool TryJSONInteger(const TRowValue& number, int64_t low, int64_t high, TFraction fraction, int64_t& out);
// As TryJSONInteger with the fraction cut off; anything it refuses raises
// EConvertError naming the member `name`.
int64_t JSONInteger(const TJSONData& number, const char* name, int64_t low, int64_t high);
int64_t JSONInteger(const TRowValue& number, const char* name, int64_t low, int64_t high);

// The greatest ID of a row: every whole number up to 2^53 is exact in a JSON
// number, whatever reads it.
constexpr int64_t kMaxRowID = int64_t{1} << 53;
// An integer member that holds an ID, as RowInt64 within -kMaxRowID to
// kMaxRowID: a number past them is no ID and raises EConvertError.
int64_t RowID(const TJSONRow& row, const char* name, int64_t def = 0);
// How a member that holds an ID of another row is written: a JSON number, or
// (for a member the service converts) a number or a text holding one.
enum class TIDForm { Number, NumberOrText };
// The member holds an ID: a whole JSON number from 1 to kMaxRowID, or in the
// second form a text holding one. A fraction, a boolean or null is none.
bool TryRowID(const TJSONRow& row, const char* name, TIDForm form, int64_t& out);

// A long-layout ISO date-time text ("yyyy-mm-dd hh:nn:ss"); "" and a zero date
// ("0000-00-00 ...") give no date; an unreadable text raises EConvertError.
// A member that is not a text gives no date.
TDateTime RowISODate(const TJSONRow& row, const char* name);
// The lenient date of a REST row: a text with a 10-character date, the
// 19-character long layout or an 8-character time of day, or a number of days
// since 1899-12-30. Anything else, "" and a zero date give no date; a number
// outside the years 1 to 9999 raises EConvertError.
TDateTime RowRESTDate(const TJSONRow& row, const char* name);

// The value written for a fixed-point member: the count divided by 10000.
double FixedToJSON(TFixed value);

}  // namespace notilo
