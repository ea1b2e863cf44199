/*
 * Exposes a conflict between a local test and an incoming one to the property system, and checks
 * that the teacher has resolved it. Code and local description are read from the local test, and
 * are empty when there is none. Each setter fires Changed only when the value really changes.
 * Choosing traDoNotSynchronize also sets the flag, and setting the flag clears any new code.
 * IsValid accepts either a dropped test or a rename to a code that differs from the conflicting
 * one and that no other test in the local test's group already uses.
 */
#include "server/mdlconflict.h"

#include "base/format.h"

namespace notilo {

const TtiPropertyTable& TToetsConflict::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TToetsConflict>()
          .Enumeration("Action", {"traDoRename", "traDoNotSynchronize"}, &TToetsConflict::Action, &TToetsConflict::SetAction)
          .Text("ConflictCode", &TToetsConflict::ConflictCode)
          .Text("LocalDescription", &TToetsConflict::LocalDescription)
          .Text("RemoteDescription", &TToetsConflict::RemoteDescription, &TToetsConflict::SetRemoteDescription)
          .Text("NewCode", &TToetsConflict::NewCode, &TToetsConflict::SetNewCode)
          .Boolean("DoNotSynchronize", &TToetsConflict::DoNotSynchronize, &TToetsConflict::SetDoNotSynchronize);
  return table;
}

std::string TToetsConflict::ConflictCode() const { return localToets_ != nullptr ? localToets_->Code() : ""; }
std::string TToetsConflict::LocalDescription() const { return localToets_ != nullptr ? localToets_->Omschrijving() : ""; }

void TToetsConflict::SetAction(TToetsResolveAction value) {
  if (value == action_) return;
  action_ = value;
  // Switching back to traDoRename leaves the flag set, so the rename check in IsValid is skipped
  // until the flag is cleared.
  if (value == traDoNotSynchronize) SetDoNotSynchronize(true);
  Changed();
}

void TToetsConflict::SetDoNotSynchronize(bool value) {
  if (value == doNotSynchronize_) return;
  doNotSynchronize_ = value;
  // A dropped test keeps no rename code.
  if (value) newCode_.clear();
  Changed();
}

void TToetsConflict::SetNewCode(const std::string& code) {
  if (code == newCode_) return;
  newCode_ = code;
  Changed();
}

bool TToetsConflict::IsValid(TtiObjectErrors& errors) const {
  TBaseObject::IsValid(errors);
  const int before = errors.Count();
  // Example: conflicting code "T1" with new code "" or "T1" gives this error unless the test is
  // dropped.
  if (action_ == traDoRename && !doNotSynchronize_ && (newCode_.empty() || newCode_ == ConflictCode()))
    errors.AddError("NewCode", "Toets niet synchroniseren, of hernoemen.");
  // The duplicate lookup runs only when the check above added nothing, so the same field never
  // carries two messages.
  if (action_ == traDoRename && errors.Count() == before && !newCode_.empty() && localToets_ != nullptr &&
      localToets_->Groep() != nullptr) {
    if (const TBaseToets* other = localToets_->Groep()->Toetsen()->FindByCode(localToets_->Vak(), newCode_, nullptr))
      errors.AddError("NewCode", Format("Nieuwe code \"%s\" bestaat reeds met omschrijving \"%s\"", newCode_.c_str(),
                                        other->Omschrijving().c_str()));
  }
  // Reached when the flag was cleared after traDoNotSynchronize was chosen.
  if (action_ == traDoNotSynchronize && !doNotSynchronize_)
    errors.AddError("DoNotSynchronize", "Deze toets kan niet gesynchroniseerd worden.");
  // Errors added by the base class also make the object invalid.
  return errors.Count() == 0;
}

}  // namespace notilo
