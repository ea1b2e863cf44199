#include "server/restrow.h"

#include <cmath>

#include "base/exceptions.h"
#include "base/format.h"
#include "base/numconv.h"

namespace notilo {

namespace {

const TJSONData* Member(const TJSONData& row, const char* name) {
  if (!row.is_object()) return nullptr;
  const auto it = row.find(name);
  return it == row.end() ? nullptr : &*it;
}

int64_t ConvertMember(const TJSONData& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || m->is_null())
    throw EConvertError(Format("Member \"%s\" is missing or null and cannot be converted to an integer", name));
  if (m->is_number_integer()) return m->get<int64_t>();
  if (m->is_number_float()) return static_cast<int64_t>(std::trunc(m->get<double>()));
  if (m->is_boolean()) return m->get<bool>() ? 1 : 0;
  if (m->is_string()) return StrToInt64(m->get<std::string>());
  throw EConvertError(Format("Member \"%s\" of type %s cannot be converted to an integer", name, m->type_name()));
}

// Two digits at a position, -1 when they are not digits.
int Digits(const std::string& text, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool ReadDate(const std::string& text, TDateTime& out) {
  const int y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
  if (y < 0 || m < 0 || d < 0) return false;
  if (y == 0 && m == 0 && d == 0) {
    out = 0;
    return true;
  }
  return TryEncodeDate(y, m, d, out);
}

bool ReadTime(const std::string& text, size_t pos, TDateTime& out) {
  const int h = Digits(text, pos, 2), n = Digits(text, pos + 3, 2), s = Digits(text, pos + 6, 2);
  return h >= 0 && n >= 0 && s >= 0 && TryEncodeTime(h, n, s, 0, out);
}

TDateTime RESTTextToDateTime(const std::string& text) {
  TDateTime date = 0, time = 0;
  switch (text.size()) {
    case 10:
      return ReadDate(text, date) ? date : 0;
    case 19:
      if (!ReadDate(text, date) || !ReadTime(text, 11, time)) return 0;
      // A zero date carries no time of day either: the field is empty.
      return date == 0 ? 0 : date + time;
    case 8:
      return ReadTime(text, 0, time) ? time : 0;
    default:
      return 0;
  }
}

}  // namespace

bool RowHas(const TJSONData& row, const char* name) { return Member(row, name) != nullptr; }

std::string RowString(const TJSONData& row, const char* name, const std::string& def) {
  const TJSONData* m = Member(row, name);
  return m != nullptr && m->is_string() ? m->get<std::string>() : def;
}

int RowInteger(const TJSONData& row, const char* name, int def) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_number()) return def;
  return m->is_number_float() ? static_cast<int>(std::trunc(m->get<double>())) : m->get<int>();
}

int64_t RowInt64(const TJSONData& row, const char* name, int64_t def) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_number()) return def;
  return m->is_number_float() ? static_cast<int64_t>(std::trunc(m->get<double>())) : m->get<int64_t>();
}

double RowFloat(const TJSONData& row, const char* name, double def) {
  const TJSONData* m = Member(row, name);
  return m != nullptr && m->is_number() ? m->get<double>() : def;
}

bool RowBoolean(const TJSONData& row, const char* name, bool def) {
  const TJSONData* m = Member(row, name);
  return m != nullptr && m->is_boolean() ? m->get<bool>() : def;
}

TFixed RowFixed(const TJSONData& row, const char* name, TFixed def) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_number()) return def;
  if (!m->is_number_float()) return TFixed::FromInt(m->get<int64_t>());
  return TFixed::FromDouble(m->get<double>());
}

int RowConvertInteger(const TJSONData& row, const char* name) {
  const int64_t value = ConvertMember(row, name);
  if (value < INT32_MIN || value > INT32_MAX)
    throw EConvertError(Format("\"%lld\" is an invalid integer", static_cast<long long>(value)));
  return static_cast<int>(value);
}

int64_t RowConvertInt64(const TJSONData& row, const char* name) { return ConvertMember(row, name); }

int64_t RowRequiredInt64(const TJSONData& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_number())
    throw EConvertError(Format("Member \"%s\" is missing or not a number", name));
  return m->is_number_float() ? static_cast<int64_t>(std::trunc(m->get<double>())) : m->get<int64_t>();
}

std::string RowRequiredString(const TJSONData& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_string()) throw EConvertError(Format("Member \"%s\" is missing or not a text", name));
  return m->get<std::string>();
}

TDateTime RowISODate(const TJSONData& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr || !m->is_string()) return 0;
  const std::string& text = m->get_ref<const std::string&>();
  if (text.rfind("0000-00-00", 0) == 0) return 0;
  return ISOToDateTime(text, false);
}

TDateTime RowRESTDate(const TJSONData& row, const char* name) {
  const TJSONData* m = Member(row, name);
  if (m == nullptr) return 0;
  if (m->is_number()) return m->get<double>();
  if (m->is_string()) return RESTTextToDateTime(m->get<std::string>());
  return 0;
}

double FixedToJSON(TFixed value) { return static_cast<double>(value.Raw()) / 10000.0; }

}  // namespace notilo
