/*
 * Runs a tree of synchronisation actions and plans the group additions. Conversion helpers map
 * between source subtypes, data types and lesson-group types. Each TSynchronizeAction can be
 * selected and executed, and is marked executed after a run, whether it succeeded or failed.
 * TSynchronizeModel runs its top-level actions and counts executed, skipped and failed ones. Group
 * actions run their children either through the model (RunNested) or without counting
 * (RunUncounted), copying the first child's error text upward. TCreateGroepen::Analyse plans one
 * TAddGroepAction for each lesson group that no local group already covers. Where an earlier run
 * left a partial group with the same name, the action adopts that group instead of creating a new
 * one.
 */
#include "server/mdlsynchro.h"

#include <algorithm>

#include "base/cp1252.h"
#include "base/format.h"

namespace notilo {

// ---------------------------------------------------------------- conversions

TBronDataType BronSubTypeToBronDataType(TBronSubType subType) {
  // bstKlas and bstOnbekend both reach the final return, so an unknown subtype reads as Klas.
  switch (subType) {
    case bstKlasgroep: return bdtKlasGroep;
    case bstLesEenheid: return bdtLesEenheid;
    case bstPeriode: return bdtPeriode;
    case bstIngerichtVak: return bdtIngerichtVak;
    case bstVakOnderdeel: return bdtVakOnderdeel;
    case bstKlas:
    case bstOnbekend: break;
  }
  return bdtKlas;
}

TBronSubType BronDataTypeToBronSubType(TBronDataType dataType) {
  // Any value not listed yields bstOnbekend.
  switch (dataType) {
    case bdtKlas: return bstKlas;
    case bdtKlasGroep: return bstKlasgroep;
    case bdtLesEenheid: return bstLesEenheid;
    case bdtPeriode: return bstPeriode;
    case bdtIngerichtVak: return bstIngerichtVak;
    case bdtVakOnderdeel: return bstVakOnderdeel;
  }
  return bstOnbekend;
}

TBronType LesgroepTypeToBronType(TLesgroepType lesgroepType) {
  // Any lesson-group type not listed yields btOnbekend.
  switch (lesgroepType) {
    case ltLesverdeling: return btLesverdeling;
    case ltRapport: return btRapport;
    case ltMijnLeerlingen: return btMijnleerlingen;
    case ltKlasTitularis: return btKlastitularis;
  }
  return btOnbekend;
}

void BronDataTypeName(TBronDataType dataType, std::string& text) {
  // Other types leave text untouched, so callers pass in an empty string and get an empty kind
  // back.
  switch (dataType) {
    case bdtKlas: text = "Klas"; break;
    case bdtKlasGroep: text = "Klasgroep"; break;
    case bdtLesEenheid: text = "Leseenheid"; break;
    default: break;
  }
}

// Takes a raw int holding bst values; only the three group-forming kinds are accepted, and any
// other value raises ENotilo.
TBronDataType ServerGroepTypeToBronDataType(int subType) {
  switch (subType) {
    case bstKlas: return bdtKlas;
    case bstKlasgroep: return bdtKlasGroep;
    case bstLesEenheid: return bdtLesEenheid;
    default: RaiseNotiloError(Format("Interne fout: onbekend groep type %d", subType));
  }
}

std::string ExceptionErrorText(const std::exception& e) {
  // The project's own exceptions give their class name and message; other standard exceptions give
  // "Exception " followed by what().
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return std::string(own->ClassName()) + " " + own->Message();
  return std::string("Exception ") + e.what();
}

// ---------------------------------------------------------------- TSynchronizeAction

TSynchronizeAction::TSynchronizeAction() = default;

const TtiPropertyTable& TSynchronizeAction::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TSynchronizeAction>()
          .Boolean("Selected", &TSynchronizeAction::Selected, &TSynchronizeAction::SetSelected)
          .Text("Description", &TSynchronizeAction::Description)
          .Text("ExecuteError", &TSynchronizeAction::ExecuteError, &TSynchronizeAction::SetExecuteError)
          .Boolean("Executed", &TSynchronizeAction::Executed);
  return table;
}

void TSynchronizeAction::SetSelected(bool value) {
  // Fires Changed even when the value is unchanged, unlike the other setters in this document.
  selected_ = value;
  Changed();
}

void TSynchronizeAction::SetExecuteError(const std::string& text) {
  executeError_ = text;
  Changed();
}

void TSynchronizeAction::MarkExecuted() {
  executed_ = true;
  Changed();
}

// The base action does nothing and reports failure; subclasses override it.
bool TSynchronizeAction::Execute() {
  MarkExecuted();
  return false;
}

bool TSynchronizeAction::RunNested(TSynchronizeAction* action) {
  // With a model, the model counts the action. Without one, an unselected action is treated as a
  // success and nothing is counted.
  if (model_ != nullptr) return model_->RunAction(action);
  if (!action->Selected()) return true;
  const bool ok = action->Execute();
  action->MarkExecuted();
  return ok;
}

// Returns the first failing action. Null entries are skipped, and with stopAtFailure false the
// remaining actions still run.
TSynchronizeAction* TSynchronizeAction::RunNestedList(const TtiObjectList& list, bool stopAtFailure) {
  TSynchronizeAction* failed = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    auto* action = static_cast<TSynchronizeAction*>(list.Items(i));
    if (action == nullptr || RunNested(action)) continue;
    if (failed == nullptr) failed = action;
    if (stopAtFailure) break;
  }
  return failed;
}

// Unselected children are skipped without being counted, and the model's counters are bypassed for
// the children run here.
TSynchronizeAction* TSynchronizeAction::RunUncounted(const TtiObjectList& list, bool stopAtFailure) {
  // The parts of one change: the failure counts once, as the parent's.
  TSynchronizeAction* failed = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    auto* action = static_cast<TSynchronizeAction*>(list.Items(i));
    if (action == nullptr || !action->Selected()) continue;
    // Children get this action's model, so their own RunNested calls reach the same model.
    action->SetModel(Model());
    const bool ok = action->Execute();
    action->MarkExecuted();
    if (!ok && failed == nullptr) failed = action;
    if (!ok && stopAtFailure) break;
  }
  return failed;
}

const TtiPropertyTable& TBronAction::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TBronAction>()
                                            .Object("Bron", &TBronAction::Bron)
                                            .Object("Groep", &TBronAction::Groep, &TBronAction::SetGroep);
  return table;
}

int TLeerlingAction::LLID() const {
  // The local pupil's ID wins; otherwise the source record's LLID is used, or -1 when neither
  // exists.
  if (leerling_ != nullptr) return leerling_->LL_ID();
  return bronLeerling_ != nullptr ? bronLeerling_->LLID : -1;
}

// "?" stands in when there is no local pupil.
std::string TLeerlingAction::VoornaamOf() const { return leerling_ != nullptr ? leerling_->Voornaam() : "?"; }
std::string TLeerlingAction::NaamOf() const { return leerling_ != nullptr ? leerling_->Naam() : "?"; }

const TtiPropertyTable& TToetsAction::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TToetsAction>()
                                            .Object("Toets", &TToetsAction::Toets)
                                            .Object("Groep", &TToetsAction::Groep, &TToetsAction::SetGroep);
  return table;
}

// ---------------------------------------------------------------- TSynchronizeModel

TSynchronizeModel::TSynchronizeModel() : actions_(std::make_unique<TBaseObjectList>(nullptr, true)) {}
TSynchronizeModel::~TSynchronizeModel() = default;

const TtiPropertyTable& TSynchronizeModel::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TSynchronizeModel>()
                                            .Integer("ExecuteCount", &TSynchronizeModel::ExecuteCount)
                                            .Integer("SkipCount", &TSynchronizeModel::SkipCount)
                                            .Integer("ErrorCount", &TSynchronizeModel::ErrorCount);
  return table;
}

bool TSynchronizeModel::RunAction(TSynchronizeAction* action) {
  // The model is set before the Selected check, so a skipped action still knows its model.
  action->SetModel(this);
  if (!action->Selected()) {
    ++skipCount_;
    return true;
  }
  ++executeCount_;
  // An executed action counts once, and a failure counts again in errorCount_.
  const bool ok = action->Execute();
  if (!ok) ++errorCount_;
  action->MarkExecuted();
  return ok;
}

TSynchronizeAction* TSynchronizeModel::ExecuteActions(const TtiObjectList& list, bool stopAtFailure) {
  for (int i = 0; i < list.Count(); ++i) {
    auto* action = static_cast<TSynchronizeAction*>(list.Items(i));
    if (action == nullptr) continue;
    // Returns the first failure only when stopAtFailure is set; otherwise it returns nullptr even
    // if some actions failed.
    if (!RunAction(action) && stopAtFailure) return action;
  }
  return nullptr;
}

int TSynchronizeModel::Execute() {
  // Counters are reset on every run. Example: 5 executed, 2 failed gives a result of 3.
  skipCount_ = 0;
  executeCount_ = 0;
  errorCount_ = 0;
  ExecuteActions(*actions_, false);
  return executeCount_ - errorCount_;
}

// ---------------------------------------------------------------- TAddGroepAction

TAddGroepAction::TAddGroepAction() : bronnen_(std::make_unique<TBronActionList>()) {}
TAddGroepAction::~TAddGroepAction() = default;

const TtiPropertyTable& TAddGroepAction::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TAddGroepAction>()
                                            .ObjectList("Bronnen", &TAddGroepAction::Bronnen)
                                            .Text("GroepNaam", &TAddGroepAction::GroepNaam, &TAddGroepAction::SetGroepNaam);
  return table;
}

void TAddGroepAction::SetGroepNaam(const std::string& name) {
  if (name == groepNaam_) return;
  groepNaam_ = name;
  Changed();
}

// No Changed is fired here. The name is overwritten even when the lesson group's description is
// empty, which Analyse then replaces.
void TAddGroepAction::SetLesGroep(TLesGroep* lesGroep) {
  lesGroep_ = lesGroep;
  if (lesGroep != nullptr) groepNaam_ = lesGroep->Omschrijving;
}

std::string TAddGroepAction::GetDescription() const { return "Groep toevoegen: " + groepNaam_; }

// Selection cascades to the group's sources.
void TAddGroepAction::SetSelected(bool value) {
  TSynchronizeAction::SetSelected(value);
  for (int i = 0; i < bronnen_->Count(); ++i) bronnen_->GetItems(i)->SetSelected(value);
}

bool TAddGroepAction::Execute() {
  try {
    // The group is set before the sources run, because TAddBronAction::Execute reads it through
    // Groep()->Groep().
    TGroep* groep = adopted_ != nullptr ? adopted_ : GNotilo()->Groepen()->AddGroep(true);
    SetGroep(groep);
    // Cut to 100 with UTF8Left, the same cut Analyse applies when looking for an unfinished group.
    groep->SetOmschrijving(UTF8Left(groepNaam_, 100));
    // Sources run through RunNested, so the model counts each one; the first failure stops the
    // rest and its error text becomes the group's.
    TSynchronizeAction* failed = RunNestedList(*bronnen_, true);
    if (failed == nullptr) return true;
    SetExecuteError(failed->ExecuteError());
    return false;
  } catch (const std::exception& e) {
    SetExecuteError(ExceptionErrorText(e));
    return false;
  }
}

// ---------------------------------------------------------------- TAddBronAction

std::string TAddBronAction::GetDescription() const {
  // Both texts stay empty without source data, and kind stays empty for types BronDataTypeName
  // does not name.
  std::string kind;
  std::string omschrijving;
  if (bronData_ != nullptr) {
    BronDataTypeName(bronData_->BronDataType, kind);
    omschrijving = bronData_->Omschrijving;
  }
  return Format("%s \"%s\" toevoegen", kind.c_str(), omschrijving.c_str());
}

bool TAddBronAction::Execute() {
  // Groep() is the parent TAddGroepAction, whose group exists only once that parent has started
  // executing.
  TGroep* groep = Groep()->Groep();
  TBron* bron = groep->Bronnen()->AddBron(true);
  bron->SetBronID(bronData_->ID);
  auto* addGroep = dynamic_cast<TAddGroepAction*>(Groep());
  // The parent's lesson-group type wins over the record's own type.
  const TLesgroepType type =
      addGroep != nullptr && addGroep->LesGroep() != nullptr ? addGroep->LesGroep()->LesgroepType : bronData_->LesgroepType;
  bron->SetBronType(LesgroepTypeToBronType(type));
  bron->SetBronSubType(BronDataTypeToBronSubType(bronData_->BronDataType));
  bron->SetOmschrijving(UTF8Left(bronData_->Omschrijving, 100));
  bron->SetCode(UTF8Left(bronData_->Code, 20));
  bron->SetInstellingID(bronData_->InstellingID);
  SetBron(bron);
  return true;
}

// ---------------------------------------------------------------- TUpdateGroepAction

TUpdateGroepAction::TUpdateGroepAction(TGroep* groep)
    : bronnen_(std::make_unique<TBronActionList>()),
      leerlingActies_(std::make_unique<TLeerlingActionList>()),
      toetsen_(std::make_unique<TToetsActionList>()) {
  SetGroep(groep);
}

TUpdateGroepAction::~TUpdateGroepAction() = default;

std::string TUpdateGroepAction::GetDescription() const {
  return Format("Groep %s aanpassen", Groep() != nullptr ? Groep()->Omschrijving().c_str() : "");
}

void TUpdateGroepAction::SetSelected(bool value) {
  TSynchronizeAction::SetSelected(value);
  for (int i = 0; i < leerlingActies_->Count(); ++i) leerlingActies_->GetItems(i)->SetSelected(value);
  for (int i = 0; i < bronnen_->Count(); ++i) bronnen_->GetItems(i)->SetSelected(value);
  // Column items are cast, because that list does not hand them out typed.
  for (int i = 0; i < toetsen_->Count(); ++i) static_cast<TSynchronizeAction*>(toetsen_->Items(i))->SetSelected(value);
}

bool TUpdateGroepAction::Execute() {
  bool ok = true;
  // Only the first failure's text is kept, and later lists still run after a failure.
  auto takeOver = [this, &ok](TSynchronizeAction* failed) {
    if (failed == nullptr) return;
    if (ExecuteError().empty()) SetExecuteError(failed->ExecuteError());
    ok = false;
  };
  // Everything a group action holds is part of that one change: the model
  // counts the group, not its sources, pupils or columns again.
  takeOver(RunUncounted(*bronnen_, true));
  takeOver(RunUncounted(*leerlingActies_, false));
  takeOver(RunUncounted(*toetsen_, false));
  return ok;
}

// ---------------------------------------------------------------- TDeleteBronAction

TDeleteBronAction::TDeleteBronAction(TBron* bron) : leerlingActies_(std::make_unique<TLeerlingActionList>()) {
  SetBron(bron);
}

TDeleteBronAction::~TDeleteBronAction() = default;

std::string TDeleteBronAction::GetDescription() const {
  return Format("Bron \"%s\" (%s) verwijderen", Bron()->Omschrijving().c_str(), Bron()->Code().c_str());
}

void TDeleteBronAction::SetSelected(bool value) {
  TSynchronizeAction::SetSelected(value);
  for (int i = 0; i < leerlingActies_->Count(); ++i) leerlingActies_->GetItems(i)->SetSelected(value);
}

bool TDeleteBronAction::Execute() {
  // The source is marked for deletion before its pupil actions run, and is left marked even if one
  // of them fails.
  Bron()->SetObjectState(posDelete);
  TSynchronizeAction* failed = RunUncounted(*leerlingActies_, true);
  // The removal's line and its group's line say why, not just that it failed.
  if (failed != nullptr) SetExecuteError(failed->ExecuteError());
  return failed == nullptr;
}

// ---------------------------------------------------------------- TCreateGroepen

namespace {

void CompleteBronTexts(TBronData& record, const std::vector<TBronData*>& bronnen) {
  // Records that already have a code or description are left alone. Otherwise the last matching
  // entry in bronnen supplies the texts.
  if (!record.Code.empty() || !record.Omschrijving.empty()) return;
  for (auto it = bronnen.rbegin(); it != bronnen.rend(); ++it) {
    if ((*it)->ID == record.ID && (*it)->BronDataType == record.BronDataType) {
      record.Code = (*it)->Code;
      record.Omschrijving = (*it)->Omschrijving;
      return;
    }
  }
  // Example: a klas with ID 7 gets "[7]" and "Klas met ID 7". Other types keep an empty
  // description.
  record.Code = Format("[%d]", record.ID);
  switch (record.BronDataType) {
    case bdtKlas: record.Omschrijving = Format("Klas met ID %d", record.ID); break;
    case bdtKlasGroep: record.Omschrijving = Format("Klasgroep met ID %d", record.ID); break;
    case bdtLesEenheid: record.Omschrijving = Format("Lesgroep met ID %d", record.ID); break;
    default: break;
  }
}

}  // namespace

bool IsBronOf(const TBron& bron, const TBronData& record) {
  // Because bstOnbekend converts to bdtKlas, a source of unknown subtype matches Klas records.
  return bron.BronID() == record.ID && BronSubTypeToBronDataType(bron.BronSubType()) == record.BronDataType;
}

TGroep* TCreateGroepen::Unfinished(const TLesGroep& lesGroep, const std::string& naam,
                                   const std::vector<TGroep*>& taken) const {
  const TBronDataList* records = lesGroep.Bronnen();
  TGroepList* groepen = GNotilo()->Groepen();
  // Skips groups that are being deleted, have a different name, already hold as many sources as
  // there are records, or are already adopted. The last remaining group whose every source is
  // among the records is returned, so a group with no sources also qualifies.
  for (int g = groepen->Count() - 1; g >= 0; --g) {
    TGroep* groep = groepen->GetItems(g);
    TBronList* bronnen = groep->Bronnen();
    if (groep->ObjectState() == posDelete || groep->ObjectState() == posDeleted || groep->Omschrijving() != naam ||
        bronnen->Count() >= records->Length() ||
        std::find(taken.begin(), taken.end(), groep) != taken.end())
      continue;
    bool some = true;
    for (int b = 0; b < bronnen->Count() && some; ++b) {
      bool found = false;
      for (int r = 0; r < records->Length() && !found; ++r) found = IsBronOf(*bronnen->GetItems(b), *records->GetItems(r));
      some = found;
    }
    if (some) return groep;
  }
  return nullptr;
}

bool TCreateGroepen::Covers(TGroep* groep, const TLesGroep& lesGroep) const {
  TBronList* bronnen = groep->Bronnen();
  // Covered means the same number of sources and every record found. Example: records A and B
  // against sources B and A give true.
  if (bronnen->Count() != lesGroep.Bronnen()->Length()) return false;
  for (int r = 0; r < lesGroep.Bronnen()->Length(); ++r) {
    const TBronData* record = lesGroep.Bronnen()->GetItems(r);
    bool found = false;
    for (int b = 0; b < bronnen->Count() && !found; ++b) found = IsBronOf(*bronnen->GetItems(b), *record);
    if (!found) return false;
  }
  return true;
}

void TCreateGroepen::Analyse() {
  // Texts are completed first, so the names chosen below are never empty for lack of a code.
  for (TLesGroep* lesGroep : LesGroepen)
    for (int r = 0; r < lesGroep->Bronnen()->Length(); ++r) CompleteBronTexts(*lesGroep->Bronnen()->GetItems(r), Bronnen);

  TGroepList* groepen = GNotilo()->Groepen();
  // Empty source lists are loaded, so that Covers and Unfinished compare against real sources;
  // this is skipped when there is nothing to analyse.
  for (int g = 0; g < groepen->Count() && !LesGroepen.empty(); ++g)
    if (groepen->GetItems(g)->Bronnen()->Empty()) groepen->GetItems(g)->Bronnen()->Read();

  std::vector<TGroep*> adopted;
  for (size_t i = 0; i < LesGroepen.size(); ++i) {
    TLesGroep* lesGroep = LesGroepen[i];
    bool covered = false;
    for (int g = groepen->Count() - 1; g >= 0 && !covered; --g) covered = Covers(groepen->GetItems(g), *lesGroep);
    if (covered) continue;

    auto action = std::make_unique<TAddGroepAction>();
    action->SetLesGroep(lesGroep);
    TBronDataList* records = lesGroep->Bronnen();
    // Name order: the lesson group's description, then a single record's description, then the
    // codes joined, e.g. "3A/3B", then "Groep " with the index counted from 0.
    if (action->GroepNaam().empty() && records->Length() == 1) action->SetGroepNaam(records->GetItems(0)->Omschrijving);
    if (action->GroepNaam().empty() && records->Length() > 1) {
      std::string name;
      for (int r = 0; r < records->Length(); ++r) name += (r > 0 ? "/" : "") + records->GetItems(r)->Code;
      action->SetGroepNaam(name);
    }
    if (action->GroepNaam().empty()) action->SetGroepNaam("Groep " + std::to_string(i));
    // A group an earlier run left without all its sources is completed, not
    // made a second time.
    TGroep* unfinished = Unfinished(*lesGroep, UTF8Left(action->GroepNaam(), 100), adopted);
    if (unfinished != nullptr) {
      action->Adopt(unfinished);
      // Recording adoptions stops two lesson groups from adopting the same group.
      adopted.push_back(unfinished);
    }
    // Only records missing from the adopted group get an add action.
    for (int r = 0; r < records->Length(); ++r) {
      TBronData* record = records->GetItems(r);
      bool present = false;
      for (int b = 0; unfinished != nullptr && b < unfinished->Bronnen()->Count() && !present; ++b)
        present = IsBronOf(*unfinished->Bronnen()->GetItems(b), *record);
      if (present) continue;
      auto bronAction = std::make_unique<TAddBronAction>();
      bronAction->SetGroep(action.get());
      bronAction->SetBronData(record);
      action->Bronnen()->Add(std::move(bronAction));
    }
    // Every uncovered lesson group gets an action, even one left with no sources to add.
    Actions()->Add(std::move(action));
  }
}

}  // namespace notilo
