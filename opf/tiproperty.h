#pragma once
// Published properties: one table per class that lists every value shown by
// name. Grids, mediators, report data sources, the spreadsheet export and the
// object-tree walk find values through this table and nothing else.
//
// A class declares its table with NOTILO_TI_CLASS_PROPS and builds it once:
//
//   const TtiPropertyTable& TGroep::ClassProperties() {
//     static const TtiPropertyTable table = tiProperties<TGroep>()
//         .Text("Naam", &TGroep::Naam, &TGroep::SetNaam, 50)
//         .Integer("GroepID", &TGroep::GroepID)
//         .ObjectList("Bronnen", &TGroep::Bronnen);
//     return table;
//   }
//
// A getter is a const member function, a data member pointer or a lambda taking
// `const C&`; a setter a member function or a lambda taking `C&` and the value.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/exceptions.h"
#include "base/fixedpoint.h"

namespace notilo {

class TtiObject;

NOTILO_DECLARE_EXCEPTION(EtiOPFException, Exception);

enum class TtiTypeKind {
  Integer,      // int-like
  Int64,
  Boolean,
  Enumeration,  // ordinal; text is the name from EnumNames
  Set,          // bit mask of ordinals (or a std::set of an enum); text "[name1,name2]"
  DateTime,     // TDateTime (double days since 1899-12-30)
  Float,
  Fixed,        // TFixed
  String,       // UTF-8 text, MaxLength characters (0: no limit)
  StringList,   // std::vector<std::string>
  Object,       // TtiObject*
  ObjectList    // TtiObjectList* (as TtiObject*)
};

const char* TypeKindName(TtiTypeKind kind);

// int64_t carries Integer, Int64, Enumeration and Set; double DateTime and Float.
using TtiPropValue = std::variant<int64_t, bool, double, TFixed, std::string, std::vector<std::string>, TtiObject*>;

class TtiProperty {
public:
  std::string Name;
  TtiTypeKind Kind = TtiTypeKind::String;
  int MaxLength = 0;
  std::vector<std::string> EnumNames;
  std::function<TtiPropValue(const TtiObject&)> Getter;
  std::function<void(TtiObject&, const TtiPropValue&)> Setter;  // empty: read-only
  std::function<std::string(const TtiObject&)> TextGetter;      // empty: text by kind

  bool ReadOnly() const { return !Setter; }
  bool IsObjectKind() const { return Kind == TtiTypeKind::Object || Kind == TtiTypeKind::ObjectList; }

  TtiPropValue Get(const TtiObject& obj) const { return Getter(obj); }
  // Raises EtiOPFException for a read-only property or a value of another kind.
  void Set(TtiObject& obj, const TtiPropValue& value) const;
  std::string GetAsText(const TtiObject& obj) const;

  int64_t GetInt(const TtiObject& obj) const;  // Integer, Int64, Enumeration, Set, Boolean
  bool GetBool(const TtiObject& obj) const;
  double GetFloat(const TtiObject& obj) const;  // Float, DateTime, Fixed, integers
  TFixed GetFixed(const TtiObject& obj) const;
  std::string GetString(const TtiObject& obj) const;  // String kind; else GetAsText
  TtiObject* GetObject(const TtiObject& obj) const;   // Object, ObjectList
};

class TtiPropertyTable {
public:
  TtiPropertyTable() = default;
  int Count() const { return static_cast<int>(props_.size()); }
  const TtiProperty& operator[](int i) const { return props_.at(static_cast<size_t>(i)); }
  const std::vector<TtiProperty>& Items() const { return props_; }
  // Ignores ASCII case; nullptr when absent.
  const TtiProperty* Find(std::string_view name) const;
  // Raises EtiOPFException "Unknown property "%s" of class %s" when absent.
  const TtiProperty& Get(std::string_view name, const char* className = "") const;
  bool Exists(std::string_view name) const { return Find(name) != nullptr; }
  std::vector<std::string> Names() const;

  // Positions of the object-valued properties, in table order: the walk of an
  // object tree asks every object for them.
  const std::vector<int>& ObjectProperties() const { return objectProps_; }

  // Appends a property; a name already present replaces the earlier one in its
  // place. Returns the property's position.
  int Add(TtiProperty prop);
  // For the details of a property just added; its kind stays as it was added.
  TtiProperty& Mutable(int i) { return props_.at(static_cast<size_t>(i)); }

private:
  std::vector<TtiProperty> props_;
  std::map<std::string, size_t> index_;  // lower-cased name -> position
  std::vector<int> objectProps_;
};

namespace detail {

template <class C, class G>
using GetterResult = std::remove_cvref_t<std::invoke_result_t<const G&, const C&>>;

template <class T>
struct IsEnumSet : std::false_type {};
template <class E>
struct IsEnumSet<std::set<E>> : std::is_enum<E> {};

template <class T>
struct IsUniquePtr : std::false_type {};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {};

template <class C, class G>
auto MakeGetter(G get, TtiTypeKind kind) {
  return [get, kind](const TtiObject& obj) -> TtiPropValue {
    using R = GetterResult<C, G>;
    const C& c = static_cast<const C&>(obj);
    if constexpr (std::is_pointer_v<R>) {
      return static_cast<TtiObject*>(const_cast<std::remove_const_t<std::remove_pointer_t<R>>*>(std::invoke(get, c)));
    } else if constexpr (IsUniquePtr<R>::value) {
      return static_cast<TtiObject*>(std::invoke(get, c).get());
    } else if constexpr (IsEnumSet<R>::value) {
      int64_t mask = 0;
      for (auto e : std::invoke(get, c)) mask |= int64_t{1} << static_cast<int>(e);
      return mask;
    } else if constexpr (std::is_base_of_v<TtiObject, R>) {
      // A getter that hands out a reference to an object it holds.
      return static_cast<TtiObject*>(const_cast<R*>(&std::invoke(get, c)));
    } else if constexpr (std::is_same_v<R, bool>) {
      return std::invoke(get, c);
    } else if constexpr (std::is_enum_v<R> || std::is_integral_v<R>) {
      return static_cast<int64_t>(std::invoke(get, c));
    } else if constexpr (std::is_floating_point_v<R>) {
      return static_cast<double>(std::invoke(get, c));
    } else {
      (void)kind;
      return R(std::invoke(get, c));
    }
  };
}

template <class C, class R, class S>
auto MakeSetter(S set) {
  return [set](TtiObject& obj, const TtiPropValue& value) {
    C& c = static_cast<C&>(obj);
    if constexpr (std::is_pointer_v<R>) {
      std::invoke(set, c, dynamic_cast<R>(std::get<TtiObject*>(value)));
    } else if constexpr (IsEnumSet<R>::value) {
      R members;
      const int64_t mask = std::get<int64_t>(value);
      for (int bit = 0; bit < 63; ++bit)
        if (mask & (int64_t{1} << bit)) members.insert(static_cast<typename R::value_type>(bit));
      std::invoke(set, c, members);
    } else if constexpr (std::is_same_v<R, bool>) {
      std::invoke(set, c, std::get<bool>(value));
    } else if constexpr (std::is_enum_v<R> || std::is_integral_v<R>) {
      std::invoke(set, c, static_cast<R>(std::get<int64_t>(value)));
    } else if constexpr (std::is_floating_point_v<R>) {
      std::invoke(set, c, static_cast<R>(std::get<double>(value)));
    } else {
      std::invoke(set, c, std::get<R>(value));
    }
  };
}

}  // namespace detail

// Builds a class's table: the base class's properties first, then the class's
// own in the order they are added.
template <class C>
class TtiPropertyTableBuilder {
public:
  explicit TtiPropertyTableBuilder(const TtiPropertyTable& base) : table_(base) {}

  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Integer(std::string name, G get, S set = nullptr) { return add(std::move(name), TtiTypeKind::Integer, get, set); }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Int64(std::string name, G get, S set = nullptr) { return add(std::move(name), TtiTypeKind::Int64, get, set); }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Boolean(std::string name, G get, S set = nullptr) { return add(std::move(name), TtiTypeKind::Boolean, get, set); }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& DateTime(std::string name, G get, S set = nullptr) { return add(std::move(name), TtiTypeKind::DateTime, get, set); }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Float(std::string name, G get, S set = nullptr) { return add(std::move(name), TtiTypeKind::Float, get, set); }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Fixed(std::string name, G get, S set = nullptr) { return add(std::move(name), TtiTypeKind::Fixed, get, set); }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Text(std::string name, G get, S set = nullptr, int maxLength = 0) {
    add(std::move(name), TtiTypeKind::String, get, set);
    last().MaxLength = maxLength;
    return *this;
  }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& TextList(std::string name, G get, S set = nullptr) { return add(std::move(name), TtiTypeKind::StringList, get, set); }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Enumeration(std::string name, std::vector<std::string> names, G get, S set = nullptr) {
    add(std::move(name), TtiTypeKind::Enumeration, get, set);
    last().EnumNames = std::move(names);
    return *this;
  }
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Set(std::string name, std::vector<std::string> names, G get, S set = nullptr) {
    add(std::move(name), TtiTypeKind::Set, get, set);
    last().EnumNames = std::move(names);
    return *this;
  }
  // An object-valued property; the walk follows it when the object's owner is the holder.
  template <class G, class S = std::nullptr_t>
  TtiPropertyTableBuilder& Object(std::string name, G get, S set = nullptr) { return add(std::move(name), TtiTypeKind::Object, get, set); }
  template <class G>
  TtiPropertyTableBuilder& ObjectList(std::string name, G get) { return add(std::move(name), TtiTypeKind::ObjectList, get, nullptr); }

  // Replaces the text of the property added last.
  template <class F>
  TtiPropertyTableBuilder& AsText(F text) {
    last().TextGetter = [text](const TtiObject& obj) -> std::string { return std::invoke(text, static_cast<const C&>(obj)); };
    return *this;
  }

  // The chain ends in an lvalue, so the table is copied out once per class.
  operator TtiPropertyTable() const { return table_; }

private:
  TtiProperty& last() { return table_.Mutable(last_); }

  template <class G, class S>
  TtiPropertyTableBuilder& add(std::string name, TtiTypeKind kind, G get, S set) {
    TtiProperty p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.Getter = detail::MakeGetter<C>(get, kind);
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      p.Setter = detail::MakeSetter<C, detail::GetterResult<C, G>>(set);
    }
    last_ = table_.Add(std::move(p));
    return *this;
  }

  TtiPropertyTable table_;
  int last_ = -1;
};

// Starts the table of class C (declared with NOTILO_TI_CLASS_PROPS).
template <class C>
TtiPropertyTableBuilder<C> tiProperties() {
  return TtiPropertyTableBuilder<C>(C::inherited::ClassProperties());
}

}  // namespace notilo
