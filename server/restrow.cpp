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

constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min(), kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min(), kMax64 = std::numeric_limits<int64_t>::max();
// The greatest whole number a fixed-point value holds.
constexpr int64_t kMaxFixedWhole = kMax64 / 10000;

const TJSONData* Member(const TJSONRow& row, const char* name) { return row.Find(name); }

[[noreturn]] void RaiseOutOfRange(const char* name, const TJSONData& value, int64_t low, int64_t high) {
  throw EConvertError(Format("Member \"%s\" with value %s cannot be converted to an integer between %lld and %lld",
                             name, value.dump().c_str(), static_cast<long long>(low), static_cast<long long>(high)));
}

// Optional sign and digits only: a whole number, however long.
bool IsWholeNumberText(const std::string& text) {
  const size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int64_t ConvertMember(const TJSONRow& row, const char* name, int64_t low, int64_t high) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || m->is_null())
    throw EConvertError(Format("Member \"%s\" is missing or null and cannot be converted to an integer", name));
  if (m->is_number()) return JSONInteger(*m, name, low, high);
  if (m->is_boolean()) return m->get<bool>() ? 1 : 0;
  if (m->is_string()) {
    const std::string& text = m->get_ref<const std::string&>();
    int64_t value = 0;
    if (TryStrToInt64(text, value)) {
      if (value < low || value > high) RaiseOutOfRange(name, *m, low, high);
      return value;
    }
    if (IsWholeNumberText(text)) RaiseOutOfRange(name, *m, low, high);
    return StrToInt64(text);
  }
  throw EConvertError(Format("Member \"%s\" of type %s cannot be converted to an integer", name, m->type_name()));
}

}  // namespace

// A walk over the members with the name's length known: the library's find
// measures the name again at every member.
const TJSONData* TJSONRow::Find(std::string_view name) const {
  if (value_ != nullptr) {
    const auto* object = value_->get_ptr<const TJSONData::object_t*>();
    if (object == nullptr) return nullptr;
    for (const auto& [key, value] : *object)
      if (key == name) return &value;
    return nullptr;
  }
  for (const TRowMember* m = first_; m != last_; ++m)
    if (m->Name == name) return &m->Value;
  return nullptr;
}

TJSONData TJSONRow::AsJSON() const {
  if (value_ != nullptr) return *value_;
  TJSONData object = TJSONData::object();
  for (const TRowMember* m = first_; m != last_; ++m) object[std::string(m->Name)] = m->Value;
  return object;
}

TJSONRows::TJSONRows(TJSONData array) : parsed_(true), array_(std::move(array)) {}

size_t TJSONRows::Count() const {
  if (parsed_) return array_.is_array() ? array_.size() : 0;
  return ends_.size();
}

TJSONRow TJSONRows::operator[](size_t index) const {
  if (parsed_) return TJSONRow(array_[index]);
  const size_t first = index == 0 ? 0 : ends_[index - 1];
  return TJSONRow(members_.data() + first, members_.data() + ends_[index]);
}

void TJSONRows::Hold(std::shared_ptr<const std::string> text) {
  // Room for the members at a guess: most take more than 12 characters of the text.
  members_.reserve(text->size() / 12);
  text_ = std::move(text);
}

std::string_view TJSONRows::KeepName(std::string name) {
  names_.push_back(std::make_unique<std::string>(std::move(name)));
  return *names_.back();
}

bool TJSONRows::OpenRowHas(std::string_view name) const {
  for (size_t i = ends_.empty() ? 0 : ends_.back(); i < members_.size(); ++i)
    if (members_[i].Name == name) return true;
  return false;
}

bool TryJSONInteger(const TJSONData& number, int64_t low, int64_t high, TFraction fraction, int64_t& out) {
  int64_t value = 0;
  if (number.is_number_unsigned()) {
    const uint64_t magnitude = number.get<uint64_t>();
    if (magnitude > static_cast<uint64_t>(kMax64)) return false;
    value = static_cast<int64_t>(magnitude);
  } else if (number.is_number_integer()) {
    value = number.get<int64_t>();
  } else if (number.is_number_float()) {
    const double exact = number.get<double>();
    const double whole = std::trunc(exact);
    if (fraction == TFraction::Refuse && whole != exact) return false;
    // -2^63 is the least 64-bit integer and 2^63 the first double past the greatest;
    // NaN fails both comparisons.
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!(whole >= -kTwo63 && whole < kTwo63)) return false;
    value = static_cast<int64_t>(whole);
  } else {
    return false;
  }
  if (value < low || value > high) return false;
  out = value;
  return true;
}

int64_t JSONInteger(const TJSONData& number, const char* name, int64_t low, int64_t high) {
  int64_t value = 0;
  if (!TryJSONInteger(number, low, high, TFraction::Truncate, value)) RaiseOutOfRange(name, number, low, high);
  return value;
}

bool RowHas(const TJSONRow& row, const char* name) { return Member(row, name) != nullptr; }

std::string RowString(const TJSONRow& row, const char* name, const std::string& def) {
  const TJSONData* m = Member(row, name);
  return m != nullptr && m->is_string() ? m->get<std::string>() : def;
}

int RowInteger(const TJSONRow& row, const char* name, int def) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_number()) return def;
  return static_cast<int>(JSONInteger(*m, name, kMin32, kMax32));
}

int64_t RowInt64(const TJSONRow& row, const char* name, int64_t def) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_number()) return def;
  return JSONInteger(*m, name, kMin64, kMax64);
}

double RowFloat(const TJSONRow& row, const char* name, double def) {
  const TJSONData* m = Member(row, name);
  return m != nullptr && m->is_number() ? m->get<double>() : def;
}

bool RowBoolean(const TJSONRow& row, const char* name, bool def) {
  const TJSONData* m = Member(row, name);
  return m != nullptr && m->is_boolean() ? m->get<bool>() : def;
}

TFixed RowFixed(const TJSONRow& row, const char* name, TFixed def) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_number()) return def;
  if (m->is_number_float()) return TFixed::FromDouble(m->get<double>());
  int64_t whole = 0;
  if (!TryJSONInteger(*m, -kMaxFixedWhole, kMaxFixedWhole, TFraction::Refuse, whole))
    throw EConvertError("Fixed-point overflow");
  return TFixed::FromInt(whole);
}

int RowConvertInteger(const TJSONRow& row, const char* name) {
  return static_cast<int>(ConvertMember(row, name, kMin32, kMax32));
}

int64_t RowConvertInt64(const TJSONRow& row, const char* name) { return ConvertMember(row, name, kMin64, kMax64); }

int64_t RowRequiredInt64(const TJSONRow& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_number())
    throw EConvertError(Format("Member \"%s\" is missing or not a number", name));
  return JSONInteger(*m, name, kMin64, kMax64);
}

std::string RowRequiredString(const TJSONRow& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_string()) throw EConvertError(Format("Member \"%s\" is missing or not a text", name));
  return m->get<std::string>();
}

TDateTime RowISODate(const TJSONRow& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_string()) return 0;
  const std::string& text = m->get_ref<const std::string&>();
  if (text.rfind("0000-00-00", 0) == 0) return 0;
  return ISOToDateTime(text, false);
}

TDateTime RowRESTDate(const TJSONRow& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr) return 0;
  if (m->is_number()) {
    const double days = m->get<double>();
    if (!DateInRange(days))
      throw EConvertError(Format("Member \"%s\" with value %s cannot be converted to a date of the years 1 to 9999",
                                 name, m->dump().c_str()));
    return days;
  }
  if (!m->is_string()) return 0;
  const std::string& text = m->get_ref<const std::string&>();
  // The service writes an empty date as zeros; an impossible date is no date either.
  if (text.rfind("0000-00-00", 0) == 0) return 0;
  try {
    return TOvixWebClient::RESTStrToDateTime(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

double FixedToJSON(TFixed value) { return static_cast<double>(value.Raw()) / 10000.0; }

}  // namespace notilo
