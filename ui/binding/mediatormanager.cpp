/*
 * Keeps the registry of mediator rows and picks one for a subject, control and property.
 * RegisterMediator stamps each row with its position. FindDefFor filters rows with Handles and
 * keeps the highest-ranked one, and CreateView calls the winning row's factory. GMediatorManager
 * holds the single instance.
 */
#include "ui/binding/mediatormanager.h"

#include <QWidget>

#include <tuple>

#include "base/format.h"
#include "base/textutil.h"

namespace notilo {

namespace {

// Counts the class and each of its ancestors. For example, QObject gives 1 and QWidget gives 2, so
// a row for a subclass of QWidget ranks above a row for QWidget itself.
int ClassDepth(const QMetaObject* mo) {
  int depth = 0;
  for (; mo != nullptr; mo = mo->superClass()) ++depth;
  return depth;
}

}  // namespace

// Checks run in this order: control class, then the optional subject test (an empty test accepts
// any subject), then either the name ignoring case or the kind. A row by name never looks at
// Kinds.
bool TMediatorDef::Handles(const TtiObject& subject, const QWidget& control, const TtiProperty& property) const {
  if (!InheritsClass(control, ControlClass)) return false;
  if (IsSubjectClass && !IsSubjectClass(subject)) return false;
  if (ByName()) return SameText(PropertyName, property.Name);
  return Kinds.count(property.Kind) != 0;
}

const TMediatorDef& TMediatorManager::RegisterMediator(TMediatorDef def) {
  // Order is the 0-based position, taken before the push. Rows are held by unique_ptr, so the
  // returned reference survives later growth of the vector.
  if (!def.Factory || def.ControlClass == nullptr) throw EtiOPFException("A mediator row needs a view and a control class");
  def.Order = Count();
  defs_.push_back(std::make_unique<TMediatorDef>(std::move(def)));
  return *defs_.back();
}

const TMediatorDef* TMediatorManager::FindDefFor(const TtiObject* subject, const QWidget* control,
                                                 const TtiProperty& property) const {
  // A missing subject or control yields no row rather than an exception.
  if (subject == nullptr || control == nullptr) return nullptr;
  const TMediatorDef* best = nullptr;
  // Tuples compare left to right. For example, a by-name row (true, 2, 0) beats a kinds row for
  // QListView (false, 6, 5), and between equal kinds rows the deeper control class wins. Because
  // Order differs for every row, a strict comparison never leaves a tie.
  auto rank = [](const TMediatorDef& d) { return std::make_tuple(d.ByName(), ClassDepth(d.ControlClass), d.Order); };
  for (const auto& def : defs_) {
    if (!def->Handles(*subject, *control, property)) continue;
    if (best == nullptr || rank(*def) > rank(*best)) best = def.get();
  }
  return best;
}

const TMediatorDef* TMediatorManager::FindDefFor(const TtiObject* subject, const QWidget* control,
                                                 const std::string& propertyName) const {
  if (subject == nullptr) return nullptr;
  return FindDefFor(subject, control, subject->Properties().Get(propertyName, subject->ClassName()));
}

std::unique_ptr<TMediatorView> TMediatorManager::CreateView(const TtiObject* subject, const QWidget* control,
                                                            const std::string& propertyName) const {
  const TMediatorDef* def = FindDefFor(subject, control, propertyName);
  if (def == nullptr)
    throw EtiOPFException(Format("No mediator view for property \"%s\" of class %s on a %s", propertyName.c_str(),
                                 subject != nullptr ? subject->ClassName() : "(none)",
                                 control != nullptr ? control->metaObject()->className() : "(none)"));
  return def->Factory();
}

void TMediatorManager::Clear() {
  defs_.clear();
  // Groups are forgotten too, so a group can be registered again after a clear.
  groups_.clear();
}

// insert().second is true only the first time a name is seen.
bool TMediatorManager::BeginRegistrationGroup(const std::string& name) { return groups_.insert(name).second; }

std::string TMediatorManager::ShortClassName(const char* qualified) {
  std::string name = qualified;
  // Keeps the text after the last "::"; a name without "::" comes back unchanged.
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

TMediatorManager& GMediatorManager() {
  static TMediatorManager manager;
  return manager;
}

}  // namespace notilo
