/*
 * Builds the pupil part of the synchronisation. For each group of the gradebook,
 * TUpdateLeerlingen::Analyse compares the pupil lists held in BronWithLeerlingen with the group's
 * memberships and fills one TUpdateGroepAction. AnalyseLeden proposes admitting new pupils,
 * fetching unknown ones from the server, or changing the dates of existing memberships; several
 * sources of one pupil are merged into a single action. AnalyseBronnen proposes ending memberships
 * that came through a source no longer in Bronnen. When run, the actions only change TLid records
 * in memory; a date of 1 September or 30 June becomes 0, the open start or end of the school year.
 */
#include <cmath>
#include <unordered_set>

#include "base/cp1252.h"
#include "base/format.h"
#include "base/regional.h"
#include "opf/log.h"
#include "opf/tipersistence.h"
#include "server/mdlsynchro.h"

namespace notilo {

namespace {

// Uses the regional short date pattern; the result appears only in descriptions and debug logs.
std::string ShortDate(TDateTime date) { return FormatDateTime(RegionalSettings().ShortDateFormat, date); }

// A career start on 1 September is the open start (0).
TDateTime OpenVan(const TDateTimeRemotable* van) {
  // A missing remotable and a zero date both give 0; any other date loses its time of day through
  // floor.
  const TDateTime date = van != nullptr ? van->AsDate() : 0;
  if (date == 0) return 0;
  int y, m, d;
  DecodeDate(date, y, m, d);
  // Example: 1 September of any year gives 0, while 2 September at 14:00 gives 2 September at
  // midnight.
  return m == 9 && d == 1 ? 0 : std::floor(date);
}

// A career end on 30 June is the open end (0).
TDateTime OpenTot(const TDateTimeRemotable* tot) {
  const TDateTime date = tot != nullptr ? tot->AsDate() : 0;
  if (date == 0) return 0;
  int y, m, d;
  DecodeDate(date, y, m, d);
  // Example: 30 June of any year gives 0, while 29 June keeps its day with the time stripped.
  return m == 6 && d == 30 ? 0 : std::floor(date);
}

// The earlier of two starts; 0 (open) always wins.
void TakeEarlierVan(TDateTime& current, TDateTime candidate) {
  // Because 0 is below every real date, an open candidate always replaces a fixed start. Example:
  // current 15 October with candidate 3 October becomes 3 October, and current 0 stays 0.
  if (current > candidate) current = candidate;
}

// The later of two ends; 0 (open) always wins. True when the end was replaced.
bool TakeLaterTot(TDateTime& current, TDateTime candidate) {
  // An open candidate reopens a fixed end. Example: current 15 March with candidate 0 becomes 0
  // and returns true.
  if (candidate == 0) {
    if (current == 0) return false;
    current = 0;
    return true;
  }
  // An open current end is never narrowed; only a fixed end moves later. Example: 15 March with
  // candidate 20 May becomes 20 May. A true result tells the caller to take the record of that
  // source.
  if (current != 0 && current < candidate) {
    current = candidate;
    return true;
  }
  return false;
}

// A null pupil gives null, so callers treat it the same as a pupil outside the group.
TLid* LidInGroep(TLeerling* leerling, TGroep* groep) {
  return leerling != nullptr ? leerling->Leden()->FindByGroep(groep) : nullptr;
}

}  // namespace

// Searching from the end lets a later entry with the same ID and kind shadow earlier ones.
TBronWithLeerlingen* TBronWithLeerlingenList::Find(int id, TBronDataType dataType) const {
  for (int i = Count() - 1; i >= 0; --i) {
    TBronWithLeerlingen* entry = GetItems(i);
    if (entry->BronData != nullptr && entry->BronData->ID == id && entry->BronData->BronDataType == dataType) return entry;
  }
  return nullptr;
}

// ---------------------------------------------------------------- pupil actions

std::string TLeerlingInGroepAction::GetDescription() const {
  std::string pattern = "Leerling %s %s in groep opnemen";
  // Only a fixed start is named; an open start (0) leaves the sentence without a date.
  if (InGroep > 0) pattern += " op datum " + ShortDate(InGroep);
  pattern += ".";
  return Format(pattern.c_str(), VoornaamOf().c_str(), NaamOf().c_str());
}

bool TLeerlingInGroepAction::Execute() {
  try {
    // AddToGroep makes the membership, which is then looked up again so the administration's
    // fields can be written onto it. Any exception in these steps becomes ExecuteError and a false
    // result instead of escaping.
    Leerling()->AddToGroep(Groep, InGroep);
    TLid* lid = LidInGroep(Leerling(), Groep);
    if (lid == nullptr) RaiseNotiloError("Leerling zit niet in deze groep");
    if (BronLeerling() != nullptr) {
      lid->SetLB_ID(BronLeerling()->LBID);
      // The class code is cut to its first 10 characters by UTF8Left; the update action below
      // stores it uncut.
      lid->SetKlas(UTF8Left(BronLeerling()->KlasCode, 10));
      lid->SetKlasNummer(BronLeerling()->KlasNummer);
      lid->SetKL_ID(BronLeerling()->KlasID);
    }
    lid->SetInstellingID(InstellingID);
    // Open dates (0) are not written, so the membership keeps whatever dates AddToGroep gave it.
    if (InGroep != 0) lid->SetVan(InGroep);
    if (UitGroep != 0) lid->SetTot(UitGroep);
    return true;
  } catch (const std::exception& e) {
    SetExecuteError(ExceptionErrorText(e));
    return false;
  }
}

std::string TLeerlingUpdateDatumsAction::GetDescription() const {
  // Unlike Execute, a missing membership raises here instead of failing quietly.
  TLid* lid = LidInGroep(Leerling(), Groep);
  if (lid == nullptr)
    RaiseNotiloError(Format("Leerling %s %s zit niet in groep \"%s\"", VoornaamOf().c_str(), NaamOf().c_str(),
                            Groep != nullptr ? Groep->Omschrijving().c_str() : ""));
  std::string text = Format("Leerling %s %s aanpassing", VoornaamOf().c_str(), NaamOf().c_str());
  // Only dates that differ from the membership's are listed, with 0 read as the begin or end of
  // the school year. When both match, the text is just the name followed by "aanpassing".
  if (Van != lid->Van()) text += " in groep op " + (Van == 0 ? std::string("begin schooljaar") : ShortDate(Van));
  if (Tot != lid->Tot()) text += " uit groep op " + (Tot == 0 ? std::string("einde schooljaar") : ShortDate(Tot));
  return text;
}

bool TLeerlingUpdateDatumsAction::Execute() {
  TLid* lid = LidInGroep(Leerling(), Groep);
  if (lid == nullptr) {
    SetExecuteError("Leerling zit niet in deze groep");
    return false;
  }
  // Both dates are written even when 0, so an open merged date makes a fixed membership date open.
  // InstellingID is always overwritten; the class fields only when a record is attached.
  lid->SetTot(Tot);
  lid->SetVan(Van);
  if (BronLeerling() != nullptr) {
    lid->SetKlas(BronLeerling()->KlasCode);
    lid->SetKlasNummer(BronLeerling()->KlasNummer);
    lid->SetLB_ID(BronLeerling()->LBID);
    lid->SetKL_ID(BronLeerling()->KlasID);
  }
  lid->SetInstellingID(InstellingID);
  return true;
}

std::string TLeerlingUitGroepAction::GetDescription() const {
  return Format("Leerling %s %s uit groep op %s", VoornaamOf().c_str(), NaamOf().c_str(), ShortDate(Datum).c_str());
}

bool TLeerlingUitGroepAction::Execute() {
  TLid* lid = LidInGroep(Leerling(), Groep);
  if (lid == nullptr) {
    SetExecuteError("Leerling zit niet in deze groep");
    return false;
  }
  // Only the end date changes; the start and the class fields stay as they are.
  lid->SetTot(Datum);
  return true;
}

// ---------------------------------------------------------------- TUpdateLeerlingen

TUpdateLeerlingen::TUpdateLeerlingen()
    : bronWithLeerlingen_(std::make_unique<TBronWithLeerlingenList>()),
      idSearch_(std::make_unique<TIDSearch>(GNotilo() != nullptr ? GNotilo()->Leerlingen() : nullptr, "LL_ID")) {}

TUpdateLeerlingen::~TUpdateLeerlingen() = default;

// Exposes BronWithLeerlingen as an object-list property; the table is built on the first call.
const TtiPropertyTable& TUpdateLeerlingen::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TUpdateLeerlingen>().ObjectList("BronWithLeerlingen", &TUpdateLeerlingen::BronWithLeerlingen);
  return table;
}

TLeerling* TUpdateLeerlingen::FindLeerling(int llId) {
  // fetched_ is checked first because pupils added by FindOrFetchLeerling during this analysis are
  // in the gradebook but not in the ID search's index.
  if (auto it = fetched_.find(llId); it != fetched_.end()) return it->second;
  return static_cast<TLeerling*>(idSearch_->Find(llId));
}

TLeerling* TUpdateLeerlingen::FindOrFetchLeerling(int llId) {
  if (TLeerling* leerling = FindLeerling(llId)) return leerling;
  // A probe keyed by LL_ID in state posPK is loaded by the SearchLeerlingID visitor; any state
  // other than posClean afterwards counts as not found. When it raises, the unique_ptr frees the
  // probe, so nothing is added to the gradebook.
  auto leerling = std::make_unique<TLeerling>();
  leerling->SetLL_ID(llId);
  leerling->SetObjectState(posPK);
  GTIOPFManager().VisitorExecute("SearchLeerlingID", leerling.get());
  if (leerling->ObjectState() != posClean)
    RaiseNotiloError(Format("Kon leerling met ID %d niet vinden in de databank. Kijk na in administratie of het geen "
                            "dubbele leerling is, of wacht totdat de synchronisatie met de notilodatabank is uitgevoerd.",
                            llId));
  TLeerling* raw = leerling.get();
  // The gradebook's pupil list takes ownership. fetched_ lets later calls for the same ID return
  // this pupil without another server query.
  GNotilo()->Leerlingen()->Add(std::move(leerling));
  fetched_[llId] = raw;
  return raw;
}

bool TUpdateLeerlingen::InBronnen(const TBron& bron) const {
  // A source counts as offered when some record has its ID and the kind that its subtype converts
  // to.
  const TBronDataType dataType = BronSubTypeToBronDataType(bron.BronSubType());
  for (auto it = Bronnen.rbegin(); it != Bronnen.rend(); ++it)
    if ((*it)->ID == bron.BronID() && (*it)->BronDataType == dataType) return true;
  return false;
}

void TUpdateLeerlingen::Analyse() {
  TGroepList* groepen = GNotilo()->Groepen();
  for (int g = 0; g < groepen->Count(); ++g) {
    TGroep* groep = groepen->GetItems(g);
    auto action = std::make_unique<TUpdateGroepAction>(groep);
    // AnalyseLeden runs first because it reads the group's sources and memberships when they are
    // empty; AnalyseBronnen walks those same lists.
    AnalyseLeden(groep, action.get());
    AnalyseBronnen(groep, action.get());
    // A group with nothing to do is dropped, and its action is destroyed with the unique_ptr.
    if (!action->Bronnen()->Empty() || !action->LeerlingActies()->Empty()) Actions()->Add(std::move(action));
  }
}

void TUpdateLeerlingen::AnalyseLeden(TGroep* groep, TUpdateGroepAction* groepAction) {
  Log("Groep " + groep->OID().AsString() + ":", lsDebug);
  Log("Aantal leerlingen : " + std::to_string(GNotilo()->Leerlingen()->Count()), lsDebug);
  // Only empty lists are read, so lists already filled are used as they stand.
  if (groep->Bronnen()->Empty()) groep->Bronnen()->Read();
  if (groep->Leden()->Empty()) groep->Leden()->Read();

  // The group's memberships by administration ID (the last one wins, as a
  // search from the end would find it), and the actions made so far by pupil.
  std::unordered_map<int, TLid*> leden;
  for (int i = 0; i < groep->Leden()->Count(); ++i) {
    TLid* lid = groep->Leden()->GetItems(i);
    if (lid->Leerling() != nullptr) leden[lid->Leerling()->LL_ID()] = lid;
  }
  std::unordered_map<int, TLeerlingUpdateDatumsAction*> updates;
  std::unordered_map<int, TLeerlingInGroepAction*> inserts;

  for (int b = 0; b < groep->Bronnen()->Count(); ++b) {
    TBron* bron = groep->Bronnen()->GetItems(b);
    // A source of unknown subtype has no record to match and contributes no pupils.
    TBronWithLeerlingen* entry = bron->BronSubType() == bstOnbekend
                                     ? nullptr
                                     : bronWithLeerlingen_->Find(bron->BronID(), BronSubTypeToBronDataType(bron->BronSubType()));
    LogFmt(lsDebug, "  Adding bron ID %d type %d", bron->BronID(), static_cast<int>(bron->BronType()));
    if (entry == nullptr || entry->LeerlingData == nullptr) continue;
    TBronLeerlingList* records = entry->LeerlingData;
    for (int p = 0; p < records->Length(); ++p) {
      TBronLeerling* record = records->GetItems(p);
      LogFmt(lsDebug, "    Leerling: LL %d, IU %d, LB %d", record->LLID, record->IUID, record->LBID);
      const TDateTime van = OpenVan(record->Van());
      const TDateTime tot = OpenTot(record->Tot());

      // A pupil already seen through an earlier source of this group is merged into that action
      // instead of getting a second one. InstellingID follows the last source seen.
      if (auto it = updates.find(record->LLID); it != updates.end()) {
        TLeerlingUpdateDatumsAction* action = it->second;
        TakeEarlierVan(action->Van, van);
        action->InstellingID = bron->InstellingID();
        // Example: source A lists the pupil from 1 September (0) to 15 March, then source B from 1
        // January to 30 June (0). Van stays 0, Tot becomes 0 and B's record replaces A's.
        if (TakeLaterTot(action->Tot, tot)) action->SetBronLeerling(record);
        LogFmt(lsDebug, "     --> Updating voor LB %d: van %s tot %s", action->BronLeerling()->LBID, ShortDate(action->Van).c_str(),
               ShortDate(action->Tot).c_str());
        continue;
      }
      if (auto it = inserts.find(record->LLID); it != inserts.end()) {
        TLeerlingInGroepAction* action = it->second;
        action->InstellingID = bron->InstellingID();
        TakeEarlierVan(action->InGroep, van);
        if (TakeLaterTot(action->UitGroep, tot)) action->SetBronLeerling(record);
        LogFmt(lsDebug, "     --> aanpassing LIG voor LB %d: ingroep %s uitgroep %s", action->BronLeerling()->LBID,
               ShortDate(action->InGroep).c_str(), ShortDate(action->UitGroep).c_str());
        continue;
      }
      // A pupil who is already a member gets a date update; later sources of the group can still
      // widen its dates.
      if (auto it = leden.find(record->LLID); it != leden.end()) {
        auto action = std::make_unique<TLeerlingUpdateDatumsAction>(it->second->Leerling(), it->second->Groep());
        action->Tot = tot;
        action->Van = van;
        action->SetBronLeerling(record);
        action->InstellingID = bron->InstellingID();
        LogFmt(lsDebug, "     --> Nieuwe LUG voor LB %d: van %s tot %s", record->LBID, ShortDate(van).c_str(), ShortDate(tot).c_str());
        updates[record->LLID] = action.get();
        groepAction->LeerlingActies()->Add(std::move(action));
        continue;
      }
      // Otherwise the pupil is admitted. An ID found neither in the gradebook nor on the server
      // raises out of Analyse and stops the whole analysis.
      TLeerling* leerling = FindOrFetchLeerling(record->LLID);
      auto action = std::make_unique<TLeerlingInGroepAction>(leerling);
      action->InGroep = van;
      action->Groep = groep;
      action->SetBronLeerling(record);
      action->UitGroep = tot;
      action->InstellingID = bron->InstellingID();
      LogFmt(lsDebug, "     --> nieuwe LIG %s, voor LB %d: ingroep %s uitgroep %s",
             Format("Leerling LL_ID: %d, Bronleerling LLID: %d", leerling->LL_ID(), record->LLID).c_str(), record->LBID,
             ShortDate(van).c_str(), ShortDate(tot).c_str());
      inserts[record->LLID] = action.get();
      groepAction->LeerlingActies()->Add(std::move(action));
    }
  }

  // Updates that would change nothing go.
  TLeerlingActionList* actions = groepAction->LeerlingActies();
  // Walking from the end lets Delete remove entries without skipping the next one. An update is
  // dropped only when the membership exists and its start, end and class code all equal the merged
  // values; an update without a membership stays, and its Execute reports the missing membership.
  for (int i = actions->Count() - 1; i >= 0; --i) {
    auto* update = dynamic_cast<TLeerlingUpdateDatumsAction*>(actions->GetItems(i));
    if (update == nullptr) continue;
    TLid* lid = LidInGroep(update->Leerling(), update->Groep);
    if (lid != nullptr && lid->Van() == update->Van && lid->Tot() == update->Tot && update->BronLeerling() != nullptr &&
        lid->Klas() == update->BronLeerling()->KlasCode)
      actions->Delete(i);
  }
}

void TUpdateLeerlingen::AnalyseBronnen(TGroep* groep, TUpdateGroepAction* groepAction) {
  // Example: with UitGroepDatum unset and today being 10 March, the memberships end on 9 March.
  const TDateTime datum = UitGroepDatum != 0 ? UitGroepDatum : Today() - 1;
  // Pupils that a source the group keeps still lists stay in the group.
  std::unordered_set<int> kept;
  // keptKnown turns false when a kept source has no pupil list. Kept would then be incomplete, so
  // the membership scan below is not used.
  bool keptKnown = true;
  std::vector<TBron*> removed;
  for (int b = 0; b < groep->Bronnen()->Count(); ++b) {
    TBron* bron = groep->Bronnen()->GetItems(b);
    // A source of unknown subtype is neither kept nor removed.
    if (bron->BronSubType() == bstOnbekend) continue;
    if (!InBronnen(*bron)) {
      removed.push_back(bron);
      continue;
    }
    TBronWithLeerlingen* entry = bronWithLeerlingen_->Find(bron->BronID(), BronSubTypeToBronDataType(bron->BronSubType()));
    if (entry == nullptr || entry->LeerlingData == nullptr) {
      keptKnown = false;
      continue;
    }
    for (int p = 0; p < entry->LeerlingData->Length(); ++p) kept.insert(entry->LeerlingData->GetItems(p)->LLID);
  }

  std::unordered_set<int> ended;
  for (TBron* bron : removed) {
    auto deleteAction = std::make_unique<TDeleteBronAction>(bron);
    auto endMembership = [&](TLeerling* leerling, bool cameThrough(const TLid&, const TBron&)) {
      // Skips a null pupil, a pupil that a kept source lists, and a pupil without a membership.
      // Example with datum 9 March: a membership ending on 5 March is skipped, while one ending on
      // 20 March or open is ended.
      if (leerling == nullptr || kept.count(leerling->LL_ID()) > 0) return;
      TLid* lid = LidInGroep(leerling, groep);
      if (lid == nullptr || (lid->Tot() != 0 && lid->Tot() <= datum) || !cameThrough(*lid, *bron)) return;
      // Only the first removed source that reaches a pupil ends that pupil's membership.
      if (!ended.insert(leerling->LL_ID()).second) return;
      deleteAction->LeerlingActies()->Add(std::make_unique<TLeerlingUitGroepAction>(leerling, datum, groep));
    };
    TBronWithLeerlingen* entry = bronWithLeerlingen_->Find(bron->BronID(), BronSubTypeToBronDataType(bron->BronSubType()));
    if (entry != nullptr && entry->LeerlingData != nullptr) {
      // The removed source's pupils are looked up only in the gradebook, without a server fetch; a
      // pupil missing there gives null and is skipped.
      for (int p = 0; p < entry->LeerlingData->Length(); ++p)
        endMembership(FindLeerling(entry->LeerlingData->GetItems(p)->LLID), [](const TLid&, const TBron&) { return true; });
    } else if (keptKnown) {
      // Without the removed source's own pupil list, only a membership that the
      // administration made (it has a career) and no kept source lists can have
      // come through it; a class source names the pupil's class as well. A
      // pupil placed in the group by hand keeps the membership.
      for (int i = 0; i < groep->Leden()->Count(); ++i)
        endMembership(groep->Leden()->GetItems(i)->Leerling(), [](const TLid& lid, const TBron& source) {
          return lid.LB_ID() > 0 && (source.BronSubType() != bstKlas || lid.KL_ID() == source.BronID());
        });
    }
    // Every removed source gets a delete action. When neither its own list nor all of the kept
    // lists are known, that action carries no pupil actions.
    groepAction->Bronnen()->Add(std::move(deleteAction));
  }
}

}  // namespace notilo
