#pragma once
// The registry that picks a view class for a (subject, control, property)
// triple. A row names a view factory, the control class it accepts, the least
// derived subject class it accepts and either a property name or a set of
// property kinds.
#include <QMetaObject>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "opf/tiobject.h"
#include "ui/binding/mediatorview.h"

class QWidget;

namespace notilo {

using TMediatorViewFactory = std::function<std::unique_ptr<TMediatorView>()>;
using TSubjectClassTest = std::function<bool(const TtiObject&)>;

struct TMediatorDef {
  TMediatorViewFactory Factory;
  std::string ViewClassName;  // "TCheckBoxMediatorView"
  const QMetaObject* ControlClass = nullptr;
  TSubjectClassTest IsSubjectClass;
  std::string SubjectClassName;  // "TtiObject"
  std::string PropertyName;      // empty: the row matches by Kinds
  std::set<TtiTypeKind> Kinds;
  int Order = 0;  // registration order, set by the manager

  bool ByName() const { return !PropertyName.empty(); }
  // The row applies to the control, the object and the property.
  bool Handles(const TtiObject& subject, const QWidget& control, const TtiProperty& property) const;
};

class TMediatorManager {
public:
  const TMediatorDef& RegisterMediator(TMediatorDef def);
  // A row for view class V (its ComponentClass as control class) and subject class S.
  template <class V, class S = TtiObject>
  const TMediatorDef& RegisterMediator(const std::string& propertyName) {
    return RegisterMediator(MakeDef<V, S>(propertyName, {}));
  }
  template <class V, class S = TtiObject>
  const TMediatorDef& RegisterMediator(std::set<TtiTypeKind> kinds) {
    return RegisterMediator(MakeDef<V, S>("", std::move(kinds)));
  }

  // The row chosen for the triple, nullptr when none applies. Among applicable
  // rows a row by name beats a row by kinds, then the more derived control
  // class wins, then the later registration.
  const TMediatorDef* FindDefFor(const TtiObject* subject, const QWidget* control, const TtiProperty& property) const;
  // As above for the subject's property of that name (ignoring case); raises
  // EtiOPFException when the subject has no such property.
  const TMediatorDef* FindDefFor(const TtiObject* subject, const QWidget* control,
                                 const std::string& propertyName) const;
  // A new view of the chosen row; raises EtiOPFException when none applies.
  std::unique_ptr<TMediatorView> CreateView(const TtiObject* subject, const QWidget* control,
                                            const std::string& propertyName) const;

  int Count() const { return static_cast<int>(defs_.size()); }
  const TMediatorDef& operator[](int i) const { return *defs_.at(static_cast<size_t>(i)); }
  void Clear();
  // Marks a named set of registrations as done; false when it already was.
  bool BeginRegistrationGroup(const std::string& name);

  template <class V, class S>
  static TMediatorDef MakeDef(const std::string& propertyName, std::set<TtiTypeKind> kinds) {
    TMediatorDef def;
    def.Factory = [] { return std::unique_ptr<TMediatorView>(std::make_unique<V>()); };
    def.ViewClassName = ShortClassName(V::staticMetaObject.className());
    def.ControlClass = V::ComponentClass();
    def.IsSubjectClass = [](const TtiObject& o) {
      if constexpr (std::is_same_v<S, TtiObject>) {
        (void)o;
        return true;
      } else {
        return dynamic_cast<const S*>(&o) != nullptr;
      }
    };
    def.SubjectClassName = S::StaticClassName();
    def.PropertyName = propertyName;
    def.Kinds = std::move(kinds);
    return def;
  }
  // "notilo::TFoo" -> "TFoo".
  static std::string ShortClassName(const char* qualified);

private:
  std::vector<std::unique_ptr<TMediatorDef>> defs_;
  std::set<std::string> groups_;
};

// The one registry of the program.
TMediatorManager& GMediatorManager();

}  // namespace notilo
