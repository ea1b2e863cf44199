#include "server/restrow.h"

#include <cmath>

#include "base/exceptions.h"
#include "base/format.h"
#include "base/numconv.h"
#include "server/ovixwebclient.h"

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
