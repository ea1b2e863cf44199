/*
 * Implements the runtime side of published properties: kind names, checked writes, text for each
 * kind, typed reads that widen values, and the case-insensitive property table. Values travel as
 * the TtiPropValue variant. expectedIndex ties each kind to the variant alternative that the
 * builder's getters produce and its setters read, so Set rejects a value of the wrong alternative
 * before it reaches the setter. Add keeps the lower-cased index, the property vector and the
 * cached positions of object properties in step.
 */
#include "opf/tiproperty.h"

#include <cmath>
#include <cstdio>

#include "base/datetime.h"
#include "base/format.h"
#include "base/regional.h"
#include "base/textutil.h"
#include "opf/tiobject.h"

namespace notilo {

const char* TypeKindName(TtiTypeKind kind) {
  switch (kind) {
    case TtiTypeKind::Integer: return "Integer";
    case TtiTypeKind::Int64: return "Int64";
    case TtiTypeKind::Boolean: return "Boolean";
    case TtiTypeKind::Enumeration: return "Enumeration";
    case TtiTypeKind::Set: return "Set";
    case TtiTypeKind::DateTime: return "DateTime";
    case TtiTypeKind::Float: return "Float";
    case TtiTypeKind::Fixed: return "Fixed";
    case TtiTypeKind::String: return "String";
    case TtiTypeKind::StringList: return "StringList";
    case TtiTypeKind::Object: return "Object";
    case TtiTypeKind::ObjectList: return "ObjectList";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

namespace {

// The variant alternative each kind carries.
size_t expectedIndex(TtiTypeKind kind) {
  // Follows the order of TtiPropValue's alternatives: int64_t 0, bool 1, double 2, TFixed 3,
  // string 4, vector 5, TtiObject* 6; reordering the variant breaks this mapping.
  switch (kind) {
    case TtiTypeKind::Integer:
    case TtiTypeKind::Int64:
    case TtiTypeKind::Enumeration:
    case TtiTypeKind::Set: return 0;
    case TtiTypeKind::Boolean: return 1;
    case TtiTypeKind::DateTime:
    case TtiTypeKind::Float: return 2;
    case TtiTypeKind::Fixed: return 3;
    case TtiTypeKind::String: return 4;
    case TtiTypeKind::StringList: return 5;
    case TtiTypeKind::Object:
    case TtiTypeKind::ObjectList: return 6;
  }
  return 0;
}

// No date shows as nothing rather than as 1899-12-30.
std::string propDateTimeText(double dt) { return dt == 0 ? std::string() : DateTimeToISO(false, dt); }

std::string floatText(double v) {
  char buf[64];
  // %.15g drops trailing zeros, so 0.1 gives "0.1" and 1e20 gives "1e+20".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

void TtiProperty::Set(TtiObject& obj, const TtiPropValue& value) const {
  if (!Setter) throw EtiOPFException(Format("Property \"%s\" is read-only", Name.c_str()));
  // An Integer property given a double, with index 2 against the expected 0, throws here.
  if (value.index() != expectedIndex(Kind))
    throw EtiOPFException(Format("Wrong kind of value for property \"%s\" (%s)", Name.c_str(), TypeKindName(Kind)));
  Setter(obj, value);
}

std::string TtiProperty::GetAsText(const TtiObject& obj) const {
  // A text getter set with AsText takes precedence over every kind.
  if (TextGetter) return TextGetter(obj);
  TtiPropValue v = Get(obj);
  switch (Kind) {
    case TtiTypeKind::Integer:
    case TtiTypeKind::Int64: return std::to_string(std::get<int64_t>(v));
    case TtiTypeKind::Boolean: return std::get<bool>(v) ? "True" : "False";
    case TtiTypeKind::Enumeration: {
      int64_t ord = std::get<int64_t>(v);
      // An ordinal outside EnumNames shows as its number: 5 with three names gives "5".
      if (ord >= 0 && ord < static_cast<int64_t>(EnumNames.size())) return EnumNames[static_cast<size_t>(ord)];
      return std::to_string(ord);
    }
    case TtiTypeKind::Set: {
      int64_t mask = std::get<int64_t>(v);
      std::string s = "[";
      // Stopping at bit 62 keeps the shift below the sign bit; mask 5 with names A, B, C gives
      // "[A,C]".
      for (size_t i = 0; i < EnumNames.size() && i < 63; ++i) {
        if (mask & (int64_t{1} << i)) {
          if (s.size() > 1) s += ",";
          s += EnumNames[i];
        }
      }
      return s + "]";
    }
    case TtiTypeKind::DateTime: return propDateTimeText(std::get<double>(v));
    case TtiTypeKind::Float: return floatText(std::get<double>(v));
    // Formats with the current regional settings.
    case TtiTypeKind::Fixed: return std::get<TFixed>(v).Format(RegionalSettings());
    case TtiTypeKind::String: return std::get<std::string>(v);
    case TtiTypeKind::StringList: {
      std::string s;
      for (const auto& line : std::get<std::vector<std::string>>(v)) {
        if (!s.empty()) s += "\n";
        s += line;
      }
      return s;
    }
    case TtiTypeKind::Object:
    case TtiTypeKind::ObjectList: {
      TtiObject* o = std::get<TtiObject*>(v);
      return o ? o->Caption() : std::string();
    }
  }
  return {};
}

int64_t TtiProperty::GetInt(const TtiObject& obj) const {
  TtiPropValue v = Get(obj);
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  // A Boolean reads as 1 or 0.
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  throw EtiOPFException(Format("Property \"%s\" is not an integer", Name.c_str()));
}

bool TtiProperty::GetBool(const TtiObject& obj) const {
  TtiPropValue v = Get(obj);
  if (auto* b = std::get_if<bool>(&v)) return *b;
  throw EtiOPFException(Format("Property \"%s\" is not a boolean", Name.c_str()));
}

double TtiProperty::GetFloat(const TtiObject& obj) const {
  TtiPropValue v = Get(obj);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* f = std::get_if<TFixed>(&v)) return f->ToDouble();
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  throw EtiOPFException(Format("Property \"%s\" is not a number", Name.c_str()));
}

TFixed TtiProperty::GetFixed(const TtiObject& obj) const {
  TtiPropValue v = Get(obj);
  if (auto* f = std::get_if<TFixed>(&v)) return *f;
  if (auto* i = std::get_if<int64_t>(&v)) return TFixed::FromInt(*i);
  throw EtiOPFException(Format("Property \"%s\" is not a fixed-point number", Name.c_str()));
}

std::string TtiProperty::GetString(const TtiObject& obj) const {
  // A String property without a text getter returns its raw value; every other property, including
  // a String with AsText, goes through GetAsText.
  if (Kind == TtiTypeKind::String && !TextGetter) return std::get<std::string>(Get(obj));
  return GetAsText(obj);
}

TtiObject* TtiProperty::GetObject(const TtiObject& obj) const {
  TtiPropValue v = Get(obj);
  if (auto* o = std::get_if<TtiObject*>(&v)) return *o;
  throw EtiOPFException(Format("Property \"%s\" is not an object", Name.c_str()));
}

const TtiProperty* TtiPropertyTable::Find(std::string_view name) const {
  auto it = index_.find(LowerCase(name));
  // The pointer points into props_, and a later Add can reallocate props_ and invalidate it.
  return it == index_.end() ? nullptr : &props_[it->second];
}

const TtiProperty& TtiPropertyTable::Get(std::string_view name, const char* className) const {
  const TtiProperty* p = Find(name);
  if (!p) throw EtiOPFException(Format("Unknown property \"%s\" of class %s", std::string(name).c_str(), className));
  return *p;
}

std::vector<std::string> TtiPropertyTable::Names() const {
  std::vector<std::string> names;
  names.reserve(props_.size());
  for (const auto& p : props_) names.push_back(p.Name);
  return names;
}

int TtiPropertyTable::Add(TtiProperty prop) {
  std::string key = LowerCase(prop.Name);
  auto it = index_.find(key);
  size_t pos = props_.size();
  // A replacement keeps its position, so a derived class that redefines a base property leaves the
  // order of the base class unchanged.
  if (it != index_.end()) {
    pos = it->second;
    props_[pos] = std::move(prop);
  } else {
    index_.emplace(std::move(key), pos);
    props_.push_back(std::move(prop));
  }
  // Rebuilt in full because a replacement can turn a property into an object kind or turn it into
  // another kind.
  objectProps_.clear();
  for (size_t i = 0; i < props_.size(); ++i)
    if (props_[i].IsObjectKind()) objectProps_.push_back(static_cast<int>(i));
  return static_cast<int>(pos);
}

}  // namespace notilo
