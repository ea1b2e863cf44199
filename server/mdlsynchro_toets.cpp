/*
 * Plans and carries out the adding of report-period columns and subjects to a group from the
 * service's data. TUpdateToetsPeriodes::Analyse merges the period codes of all entries without
 * regard to case and looks each up among the subject's columns. For a code with no column, or with
 * a column left half stored, it queues a TAddToetsAction under one TUpdateGroepAction; a code
 * already held by another kind of column goes to the duplicate codes instead.
 * TAddToetsAction::Execute makes the column when it has none, adds a period source per distinct
 * record ID, fills in its date and evaluation type, and saves. TUpdateGroepVakken queues a
 * TAddVakAction for each code the group lacks and gives clashing names their code.
 */
#include <algorithm>
#include <map>
#include <unordered_set>

#include "base/cp1252.h"
#include "base/format.h"
#include "base/textutil.h"
#include "core/config.h"
#include "server/mdlsynchro.h"

namespace notilo {

namespace {

// Sorted without regard to ASCII case; the first spelling met is kept.
struct TLessText {
  // Each comparison lower-cases both texts, so "Wisk" and "WISK" are one key.
  bool operator()(const std::string& a, const std::string& b) const { return LowerCase(a) < LowerCase(b); }
};
using TTextSet = std::map<std::string, bool, TLessText>;

}  // namespace

// A code that starts with a digit gets a "P" in front: "1" becomes "P1", while "T1" and an empty
// code stay as they are. Execute names new columns this way and Analyse looks them up the same
// way, so a rerun finds what an earlier run made.
std::string PeriodeToetsCode(const std::string& periodeCode) {
  if (!periodeCode.empty() && periodeCode[0] >= '0' && periodeCode[0] <= '9') return "P" + periodeCode;
  return periodeCode;
}

// ---------------------------------------------------------------- TAddToetsAction

std::string TAddToetsAction::GetDescription() const {
  // With no period records, code and text are both left empty in the description.
  const TRapportPeriodeData* first = Periodes().empty() ? nullptr : Periodes().front();
  return Format("Rapport punt toevoegen voor periode %s: %s", first != nullptr ? first->Code.c_str() : "",
                first != nullptr ? first->Omschrijving.c_str() : "");
}

// True while the column itself is still marked for creation, or while any of its period sources
// is.
bool UnfinishedPeriodeToets(const TBerekenToets& toets) {
  if (toets.ObjectState() == posCreate) return true;
  // The column reached the server but none of its period sources did: a
  // column made here always has one, so its making was cut off.
  const TBronList* bronnen = toets.PeriodeBronnen();
  if (bronnen->ObjectState() == posClean && bronnen->Empty()) return true;
  for (int i = 0; i < bronnen->Count(); ++i)
    if (bronnen->GetItems(i)->ObjectState() == posCreate) return true;
  return false;
}

// False when the action has no column or its column is no TBerekenToets.
bool TAddToetsAction::Stored() const {
  const auto* toets = dynamic_cast<const TBerekenToets*>(Toets());
  return toets != nullptr && !UnfinishedPeriodeToets(*toets);
}

// The first period record supplies a new column's code, text and maximum. Every record adds a
// source at most once. Any std::exception ends the work with false and its text as the execute
// error.
bool TAddToetsAction::Execute() {
  // A run that succeeds reports no failure left over from an earlier one.
  failure_ = nullptr;
  try {
    const TRapportPeriodeData* first = Periodes().front();
    auto* toets = dynamic_cast<TBerekenToets*>(Toets());
    if (toets == nullptr) {
      TGroep* groep = Groep()->Groep();
      auto owned = std::make_unique<TBerekenToets>();
      owned->InitNew();
      toets = owned.get();
      toets->SetGroep(groep);
      toets->SetVak(Vak);
      if (GEnvironment() != nullptr) toets->SetAangemaaktDoor(GEnvironment()->SyncUserID());
      // Example: period "1" gives the column code "P1", and its text is cut to 50 by UTF8Left.
      toets->SetCode(PeriodeToetsCode(first->Code));
      toets->SetOmschrijving(UTF8Left(first->Omschrijving, 50));
      toets->SetMaximum(TFixed::FromInt(first->Maximum));

      auto periode = std::make_unique<TRapportPeriode>();
      periode->SetCode(UTF8Left(first->Code, 10));
      periode->SetOmschrijving(UTF8Left(first->Omschrijving, 50));
      toets->SetRapportPeriode(std::move(periode));
      // The action keeps only a pointer; the group's list takes ownership in the next step.
      SetToets(toets);
      // In its group before it is saved: a failed save leaves it there, marked
      // for the next save, rather than forgetting a column the server may hold.
      groep->Toetsen()->Add(std::move(owned));
    }

    // Source IDs the column already holds. For a half-stored column with source 7 and records 7
    // and 9, only 9 is added; a record ID seen twice among the records is also added once.
    std::unordered_set<int> bronIDs;
    for (int i = 0; i < toets->PeriodeBronnen()->Count(); ++i)
      bronIDs.insert(toets->PeriodeBronnen()->GetItems(i)->BronID());
    for (const TRapportPeriodeData* record : Periodes()) {
      if (!bronIDs.insert(record->ID).second) continue;
      TBron* bron = toets->PeriodeBronnen()->AddBron(true);
      bron->SetBronID(record->ID);
      bron->SetBronSubType(bstPeriode);
      bron->SetBronType(btRapport);
      bron->SetInstellingID(record->InstellingID);
      bron->SetCode(record->Code);
      bron->SetOmschrijving(record->Omschrijving);
      // The first record that has a date sets the column's date, and only while the column has
      // none.
      if (toets->Datum() == 0 && record->Datum() != nullptr) toets->SetDatum(record->Datum()->AsDate());
    }
    // With no dated record, the first of September of the configured school year is used.
    if (toets->Datum() == 0) toets->SetDatum(EncodeDate(GNotilo()->Schooljaar(), 9, 1));

    if (toets->TypeBeoordeling() == nullptr) {
      TTypeBeoordelingList* types = GNotilo()->Configuratie()->TypeBeoordelingen();
      // The "TOTAAL" type, else the first type; with no types at all the column keeps none.
      auto* type = static_cast<TTypeBeoordeling*>(types->FindByCode("TOTAAL"));
      if (type == nullptr && types->Count() > 0) type = types->GetTypeItems(0);
      toets->SetTypeBeoordeling(type);
    }

    // The column is saved only when new or changed. Its sources are saved in any case, so sources
    // added to a column already stored still go to the server.
    if (toets->ObjectState() == posCreate || toets->ObjectState() == posUpdate) toets->Save();
    toets->PeriodeBronnen()->Save();
    return true;
  } catch (const std::exception& e) {
    // The exception itself is kept besides its text.
    failure_ = std::current_exception();
    SetExecuteError(ExceptionErrorText(e));
    return false;
  }
}

// ---------------------------------------------------------------- TUpdateToetsPeriodes

TUpdateToetsPeriodes::TUpdateToetsPeriodes() : periodeData_(std::make_unique<TBronWithPeriodeList>()) {}
TUpdateToetsPeriodes::~TUpdateToetsPeriodes() = default;

const TtiPropertyTable& TUpdateToetsPeriodes::ClassProperties() {
  // Built once on the first call; the names given here are how the four members are reached.
  static const TtiPropertyTable table = tiProperties<TUpdateToetsPeriodes>()
                                            .Object("Groep", [](const TUpdateToetsPeriodes& m) { return m.Groep; })
                                            .Object("Vak", [](const TUpdateToetsPeriodes& m) { return m.Vak; })
                                            .ObjectList("PeriodeData", &TUpdateToetsPeriodes::PeriodeData)
                                            .TextList("DubbeleCodes", &TUpdateToetsPeriodes::DubbeleCodes);
  return table;
}

// Gathers every record whose code matches without regard to case, over all entries, each record ID
// once.
std::unique_ptr<TAddToetsAction> TUpdateToetsPeriodes::NewAction(TUpdateGroepAction* groepAction,
                                                                  const std::string& code) const {
  auto action = std::make_unique<TAddToetsAction>();
  action->SetGroep(groepAction);
  action->Vak = Vak;
  std::unordered_set<int> ids;
  for (int e = 0; e < periodeData_->Count(); ++e) {
    TRapportPeriodeDataList* periodes = periodeData_->GetItems(e)->Periode;
    // An entry without a period list is skipped.
    for (int p = 0; periodes != nullptr && p < periodes->Length(); ++p) {
      TRapportPeriodeData* record = periodes->GetItems(p);
      if (SameText(record->Code, code) && ids.insert(record->ID).second) action->Periodes().push_back(record);
    }
  }
  return action;
}

void TUpdateToetsPeriodes::Analyse() {
  TBaseToetsList toetsen(nullptr, false);
  toetsen.AddVakToetsen(Groep, Vak);

  TTextSet codes;
  for (int e = 0; e < periodeData_->Count(); ++e) {
    const TRapportPeriodeDataList* periodes = periodeData_->GetItems(e)->Periode;
    for (int p = 0; periodes != nullptr && p < periodes->Length(); ++p) codes.emplace(periodes->GetItems(p)->Code, true);
  }

  // All column actions of one run share this group action. It joins the plan only when it holds at
  // least one.
  auto groepAction = std::make_unique<TUpdateGroepAction>(Groep);
  for (const auto& [code, unused] : codes) {
    (void)unused;
    const std::string toetsCode = PeriodeToetsCode(code);
    // Looked up under the column code, so period "1" finds column "P1".
    TBaseToets* found = toetsen.FindByCode(Vak, toetsCode, nullptr);
    if (found == nullptr) {
      groepAction->Toetsen()->Add(NewAction(groepAction.get(), code));
      continue;
    }
    auto* bereken = dynamic_cast<TBerekenToets*>(found);
    // The code is taken by a column that is no calculated period column: it is reported and
    // nothing is added.
    if (bereken == nullptr || !bereken->HasRapportPeriode()) {
      dubbeleCodes_.push_back(toetsCode);
      continue;
    }
    // A column of an earlier run whose save failed is proposed again, so that
    // running the dialog again stores exactly what was not stored.
    if (UnfinishedPeriodeToets(*bereken)) {
      auto action = NewAction(groepAction.get(), code);
      action->Finish(bereken);
      groepAction->Toetsen()->Add(std::move(action));
    }
  }
  if (!groepAction->Toetsen()->Empty()) Actions()->Add(std::move(groepAction));
}

// ---------------------------------------------------------------- subject import

bool TAddVakAction::Execute() {
  // Without sources no subject is made.
  if (Sources.empty()) return false;
  TVak* vak = Groep()->Vakken()->AddVak(true);
  vak->SetCode(Sources.front()->Code);
  vak->SetNaam(Sources.front()->Omschrijving);
  vak->SetIV_ID(-1);
  vak->SetGroep(Groep());
  // One source per gathered source, each of type btLesverdeling and subtype bstIngerichtVak.
  for (const TVakSource* source : Sources) {
    TBron* bron = vak->Bronnen()->AddBron(true);
    bron->SetBronID(source->ID);
    bron->SetCode(source->Code);
    bron->SetOmschrijving(source->Omschrijving);
    bron->SetInstellingID(source->InstellingID);
    bron->SetBronType(btLesverdeling);
    bron->SetBronSubType(bstIngerichtVak);
  }
  vak_ = vak;
  return true;
}

// Each call appends copies of the records, so sources from several lists add up.
void TUpdateGroepVakken::AddGroepVakken(const TGroepVakList& list) {
  for (int i = 0; i < list.Length(); ++i) {
    const TGroepVak* record = list.GetItems(i);
    auto source = std::make_unique<TVakSource>();
    source->ID = record->ID;
    source->Code = record->Code;
    source->Omschrijving = record->Omschrijving;
    source->InstellingID = record->InstellingID;
    vakSources_.push_back(std::move(source));
  }
}

void TUpdateGroepVakken::Analyse() {
  // With no group or no sources, nothing is planned.
  if (Groep == nullptr || vakSources_.empty()) return;
  TTextSet codes;
  for (const auto& source : vakSources_) codes.emplace(source->Code, true);

  std::vector<TAddVakAction*> added;
  for (const auto& [code, unused] : codes) {
    (void)unused;
    // A code the group already has is left alone.
    if (Groep->Vakken()->FindByCode(code) != nullptr) continue;
    auto action = std::make_unique<TAddVakAction>(Groep);
    std::unordered_set<int> ids;
    for (const auto& source : vakSources_)
      if (SameText(source->Code, code) && ids.insert(source->ID).second) action->Sources.push_back(source.get());
    // Raw pointers stay valid because Actions() now owns each action.
    added.push_back(action.get());
    Actions()->Add(std::move(action));
  }

  // Subjects that would share a name get their code after it.
  for (size_t i = 0; i < added.size(); ++i) {
    if (added[i]->Sources.empty()) continue;
    TVakSource* first = added[i]->Sources.front();
    // Taken as a copy, since the source's own text is rewritten after the inner loop.
    const std::string text = first->Omschrijving;
    bool clash = false;
    for (size_t j = i + 1; j < added.size(); ++j) {
      if (added[j]->Sources.empty()) continue;
      TVakSource* other = added[j]->Sources.front();
      // Only exact, case-sensitive equal names clash; a renamed later source no longer matches its
      // own text.
      if (other->Omschrijving != text) continue;
      other->Omschrijving = Format("%s (%s)", other->Omschrijving.c_str(), other->Code.c_str());
      clash = true;
    }
    // Example: two subjects named "Wiskunde" with codes WI1 and WI2 become "Wiskunde (WI1)" and
    // "Wiskunde (WI2)". The renaming changes the shared source, so Execute later uses the new
    // name.
    if (clash) first->Omschrijving = Format("%s (%s)", text.c_str(), first->Code.c_str());
  }
}

}  // namespace notilo
