/*
 * Reads the members of JSON rows for the REST visitors, whether a row is one of nlohmann's values
 * or a run of members held in a TJSONRows list. TRowValue::Of turns a nlohmann value into the same
 * tagged form the list rows store, so every reader works through TJSONRow::Find and TRowValue
 * alone. Every integer conversion ends in TryJSONInteger, which bounds-checks and either truncates
 * or refuses a fraction. JSONInteger and the Row readers wrap it so a refusal raises EConvertError
 * naming the member. Dates, IDs and fixed-point values have readers of their own on top of these.
 */
#include "server/restrow.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "base/exceptions.h"
#include "base/format.h"
#include "base/numconv.h"
#include "server/ovixwebclient.h"

namespace notilo {

namespace {

// Kept as int64_t so they compare directly with the 64-bit values the conversions produce.
constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min(), kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min(), kMax64 = std::numeric_limits<int64_t>::max();
// The greatest whole number a fixed-point value holds.
constexpr int64_t kMaxFixedWhole = kMax64 / 10000;

TRowValue Member(const TJSONRow& row, const char* name) { return row.Find(name); }

// The value appears as JSON text. For example, member "Jaar" holding 3000000000 against the int32
// bounds reads "...value 3000000000 cannot be converted to an integer between -2147483648 and
// 2147483647".
[[noreturn]] void RaiseOutOfRange(const char* name, const TRowValue& value, int64_t low, int64_t high) {
  throw EConvertError(Format("Member \"%s\" with value %s cannot be converted to an integer between %lld and %lld",
                             name, value.AsJSON().dump().c_str(), static_cast<long long>(low),
                             static_cast<long long>(high)));
}

// Optional sign and digits only: a whole number, however long.
bool IsWholeNumberText(const std::string& text) {
  // At most one leading sign is skipped; an empty text, or "+" or "-" alone, leaves no digits and
  // is refused.
  const size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Tries the member as null, number, boolean and text, in that order; anything else falls through
// to the type error at the end.
int64_t ConvertMember(const TJSONRow& row, const char* name, int64_t low, int64_t high) {
  const TRowValue m = Member(row, name);
  if (!m || m.Kind == TRowValue::rvNull)
    throw EConvertError(Format("Member \"%s\" is missing or null and cannot be converted to an integer", name));
  // A JSON number is truncated toward zero, then range-checked, so 7.9 gives 7.
  if (m.IsNumber()) return JSONInteger(m, name, low, high);
  // A boolean gives 1 or 0 with no range check; both lie inside the int32 and int64 bounds the
  // callers pass.
  if (m.Kind == TRowValue::rvBoolean) return m.Boolean ? 1 : 0;
  if (m.Kind == TRowValue::rvString) {
    const std::string text(m.TextView());
    int64_t value = 0;
    if (TryStrToInt64(text, value)) {
      if (value < low || value > high) RaiseOutOfRange(name, m, low, high);
      return value;
    }
    // A text of only a sign and digits that TryStrToInt64 still refused is reported as out of
    // range, e.g. "99999999999999999999".
    if (IsWholeNumberText(text)) RaiseOutOfRange(name, m, low, high);
    return StrToInt64(text);
  }
  // Arrays and objects end here; nlohmann's type name, such as "array", appears in the message.
  throw EConvertError(Format("Member \"%s\" of type %s cannot be converted to an integer", name, m.AsJSON().type_name()));
}

}  // namespace

// A text is viewed in place through its data pointer and size, so the result is valid only while
// the nlohmann value lives unchanged.
TRowValue TRowValue::Of(const TJSONData& value) {
  TRowValue out;
  switch (value.type()) {
    case TJSONData::value_t::null: out.Kind = rvNull; break;
    case TJSONData::value_t::boolean:
      out.Kind = rvBoolean;
      out.Boolean = value.get<bool>();
      break;
    case TJSONData::value_t::number_unsigned:
      out.Kind = rvUnsigned;
      out.Unsigned = value.get<uint64_t>();
      break;
    case TJSONData::value_t::number_integer:
      out.Kind = rvInteger;
      out.Integer = value.get<int64_t>();
      break;
    case TJSONData::value_t::number_float:
      out.Kind = rvFloat;
      out.Float = value.get<double>();
      break;
    case TJSONData::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      out.Kind = rvString;
      out.Text = text.data();
      out.Length = text.size();
      break;
    }
    default:
      out.Kind = rvOther;
      // Arrays, objects and any other kind are pointed to, not copied.
      out.Other = &value;
      break;
  }
  return out;
}

// A non-number gives 0, so callers test IsNumber first to tell a real zero from a wrong type.
double TRowValue::AsDouble() const {
  switch (Kind) {
    case rvUnsigned: return static_cast<double>(Unsigned);
    case rvInteger: return static_cast<double>(Integer);
    case rvFloat: return Float;
    default: return 0;
  }
}

// Both a missing member and null give JSON null; a text is copied into a new string.
TJSONData TRowValue::AsJSON() const {
  switch (Kind) {
    case rvBoolean: return Boolean;
    case rvUnsigned: return Unsigned;
    case rvInteger: return Integer;
    case rvFloat: return Float;
    case rvString: return std::string(TextView());
    case rvOther: return *Other;
    default: return nullptr;
  }
}

// A walk over the members with the name's length known: the library's find
// measures the name again at every member.
TRowValue TJSONRow::Find(std::string_view name) const {
  // A row made from a nlohmann value: a value that is no object has no members.
  if (value_ != nullptr) {
    const auto* object = value_->get_ptr<const TJSONData::object_t*>();
    if (object == nullptr) return TRowValue();
    for (const auto& [key, value] : *object)
      if (key == name) return TRowValue::Of(value);
    return TRowValue();
  }
  // A row of a list: a scan of its own slice of members, first match wins.
  for (const TRowMember* m = first_; m != last_; ++m)
    if (m->Name == name) return m->Value;
  return TRowValue();
}

TJSONData TJSONRow::AsJSON() const {
  if (value_ != nullptr) return *value_;
  TJSONData object = TJSONData::object();
  // AddMember refused duplicate names while the row was built, so no assignment here overwrites
  // another.
  for (const TRowMember* m = first_; m != last_; ++m) object[std::string(m->Name)] = m->Value.AsJSON();
  return object;
}

TJSONRows::TJSONRows(TJSONData array) : parsed_(true), array_(std::move(array)) {}

size_t TJSONRows::Count() const {
  // A parsed value that is no array counts as zero rows.
  if (parsed_) return array_.is_array() ? array_.size() : 0;
  return ends_.size();
}

TJSONRow TJSONRows::operator[](size_t index) const {
  if (parsed_) return TJSONRow(array_[index]);
  // ends_ holds each row's end offset, so row i spans ends_[i-1] up to ends_[i]. With ends_ {3,
  // 5}, row 1 is members 3 and 4. The index is not checked and must be below Count().
  const size_t first = index == 0 ? 0 : ends_[index - 1];
  return TJSONRow(members_.data() + first, members_.data() + ends_[index]);
}

void TJSONRows::Hold(std::shared_ptr<const void> document, size_t textSize) {
  // Room for the members at a guess: most take more than 12 characters of the text.
  members_.reserve(textSize / 12);
  // Kept so the names and texts the members view stay valid for as long as these rows.
  document_ = std::move(document);
}

const TJSONData* TJSONRows::KeepValue(TJSONData value) {
  // Each value has its own heap cell, so the returned pointer stays valid while values_ grows.
  values_.push_back(std::make_unique<TJSONData>(std::move(value)));
  return values_.back().get();
}

bool TJSONRows::OpenRowSearch(std::string_view name) const {
  // Searches only the open row, the members after the last recorded end. It runs only when the
  // name's bit is already set, so a bit shared by two names costs a scan but never a false
  // refusal.
  for (size_t i = ends_.empty() ? 0 : ends_.back(); i < members_.size(); ++i)
    if (members_[i].Name == name) return true;
  return false;
}

bool TryJSONInteger(const TRowValue& number, int64_t low, int64_t high, TFraction fraction, int64_t& out) {
  int64_t value = 0;
  switch (number.Kind) {
    case TRowValue::rvUnsigned:
      // An unsigned value above the int64 maximum is refused before the cast could wrap it.
      if (number.Unsigned > static_cast<uint64_t>(kMax64)) return false;
      value = static_cast<int64_t>(number.Unsigned);
      break;
    case TRowValue::rvInteger: value = number.Integer; break;
    case TRowValue::rvFloat: {
      const double exact = number.Float;
      const double whole = std::trunc(exact);
      // With Refuse, 2.5 fails here; with Truncate, 2.5 gives 2 and -2.5 gives -2.
      if (fraction == TFraction::Refuse && whole != exact) return false;
      // -2^63 is the least 64-bit integer and 2^63 the first double past the greatest;
      // NaN fails both comparisons.
      constexpr double kTwo63 = 9223372036854775808.0;
      // Checked before the cast, since converting a double outside the int64 range is undefined
      // behaviour.
      if (!(whole >= -kTwo63 && whole < kTwo63)) return false;
      value = static_cast<int64_t>(whole);
      break;
    }
    default: return false;
  }
  // The range applies after truncation: 3.9 against bounds 1 to 3 becomes 3 and is accepted.
  if (value < low || value > high) return false;
  out = value;
  return true;
}

bool TryJSONInteger(const TJSONData& number, int64_t low, int64_t high, TFraction fraction, int64_t& out) {
  return TryJSONInteger(TRowValue::Of(number), low, high, fraction, out);
}

int64_t JSONInteger(const TRowValue& number, const char* name, int64_t low, int64_t high) {
  int64_t value = 0;
  if (!TryJSONInteger(number, low, high, TFraction::Truncate, value)) RaiseOutOfRange(name, number, low, high);
  return value;
}

int64_t JSONInteger(const TJSONData& number, const char* name, int64_t low, int64_t high) {
  return JSONInteger(TRowValue::Of(number), name, low, high);
}

// A member holding null still counts as present.
bool RowHas(const TJSONRow& row, const char* name) { return static_cast<bool>(Member(row, name)); }

std::string RowString(const TJSONRow& row, const char* name, const std::string& def) {
  const TRowValue m = Member(row, name);
  // Only a text counts; a number member gives the default.
  return m.Kind == TRowValue::rvString ? std::string(m.TextView()) : def;
}

int RowInteger(const TJSONRow& row, const char* name, int def) {
  const TRowValue m = Member(row, name);
  // A member of another type gives the default, but a number outside int32, such as 3000000000,
  // raises.
  if (!m.IsNumber()) return def;
  return static_cast<int>(JSONInteger(m, name, kMin32, kMax32));
}

int64_t RowInt64(const TJSONRow& row, const char* name, int64_t def) {
  const TRowValue m = Member(row, name);
  if (!m.IsNumber()) return def;
  return JSONInteger(m, name, kMin64, kMax64);
}

double RowFloat(const TJSONRow& row, const char* name, double def) {
  const TRowValue m = Member(row, name);
  // No range check; an unsigned value above 2^53 loses precision in the double.
  return m.IsNumber() ? m.AsDouble() : def;
}

bool RowBoolean(const TJSONRow& row, const char* name, bool def) {
  const TRowValue m = Member(row, name);
  return m.Kind == TRowValue::rvBoolean ? m.Boolean : def;
}

TFixed RowFixed(const TJSONRow& row, const char* name, TFixed def) {
  const TRowValue m = Member(row, name);
  if (!m.IsNumber()) return def;
  // A fractional number is rounded by TFixed::FromDouble; an integer must be small enough that its
  // ten-thousandths still fit in 64 bits.
  if (m.Kind == TRowValue::rvFloat) return TFixed::FromDouble(m.Float);
  int64_t whole = 0;
  if (!TryJSONInteger(m, -kMaxFixedWhole, kMaxFixedWhole, TFraction::Refuse, whole))
    throw EConvertError("Fixed-point overflow");
  return TFixed::FromInt(whole);
}

// The cast cannot lose bits, because ConvertMember was bounded to int32.
int RowConvertInteger(const TJSONRow& row, const char* name) {
  return static_cast<int>(ConvertMember(row, name, kMin32, kMax32));
}

int64_t RowConvertInt64(const TJSONRow& row, const char* name) { return ConvertMember(row, name, kMin64, kMax64); }

int64_t RowRequiredInt64(const TJSONRow& row, const char* name) {
  const TRowValue m = Member(row, name);
  if (!m.IsNumber()) throw EConvertError(Format("Member \"%s\" is missing or not a number", name));
  return JSONInteger(m, name, kMin64, kMax64);
}

std::string RowRequiredString(const TJSONRow& row, const char* name) {
  const TRowValue m = Member(row, name);
  if (m.Kind != TRowValue::rvString) throw EConvertError(Format("Member \"%s\" is missing or not a text", name));
  return std::string(m.TextView());
}

int64_t RowID(const TJSONRow& row, const char* name, int64_t def) {
  const TRowValue m = Member(row, name);
  if (!m.IsNumber()) return def;
  // Unlike TryRowID, this accepts zero and negative values down to -kMaxRowID.
  return JSONInteger(m, name, -kMaxRowID, kMaxRowID);
}

bool TryRowID(const TJSONRow& row, const char* name, TIDForm form, int64_t& out) {
  const TRowValue m = Member(row, name);
  int64_t id = 0;
  if (m.Kind == TRowValue::rvString) {
    // A text is held to the range the number form gets from the reader.
    if (form != TIDForm::NumberOrText || !TryStrToInt64(std::string(m.TextView()), id) || id < 1 || id > kMaxRowID)
      return false;
  } else if (!TryJSONInteger(m, 1, kMaxRowID, TFraction::Refuse, id)) {
    return false;
  }
  out = id;
  return true;
}

TDateTime RowISODate(const TJSONRow& row, const char* name) {
  const TRowValue m = Member(row, name);
  // A missing member or one that is not a text gives 0, the empty date.
  if (m.Kind != TRowValue::rvString) return 0;
  const std::string text(m.TextView());
  // rfind from position 0 tests only the prefix, so any text starting with the zero date counts.
  if (text.rfind("0000-00-00", 0) == 0) return 0;
  return ISOToDateTime(text, false);
}

TDateTime RowRESTDate(const TJSONRow& row, const char* name) {
  const TRowValue m = Member(row, name);
  // A number is taken directly as a day count; only its range is checked.
  if (m.IsNumber()) {
    const double days = m.AsDouble();
    if (!DateInRange(days))
      throw EConvertError(Format("Member \"%s\" with value %s cannot be converted to a date of the years 1 to 9999",
                                 name, m.AsJSON().dump().c_str()));
    return days;
  }
  if (m.Kind != TRowValue::rvString) return 0;
  const std::string text(m.TextView());
  // The service writes an empty date as zeros; an impossible date is no date either.
  if (text.rfind("0000-00-00", 0) == 0) return 0;
  try {
    return TOvixWebClient::RESTStrToDateTime(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

// Raw counts ten-thousandths: a raw value of 12345 is written as 1.2345.
double FixedToJSON(TFixed value) { return static_cast<double>(value.Raw()) / 10000.0; }

}  // namespace notilo
