/*
 * Moves sources between "notilobron" rows and the gradebook's source lists. The read visitor
 * fetches the rows of the visited list's owner and puts each row into that list or, for a
 * calculated column, into its still-unread sibling list. Every source read is also entered in the
 * gradebook-wide list. shared_ records each sibling filled this way, so that the sibling is
 * refused when visited and is marked clean in Final. Writers send kind, code, external ID,
 * description and owner, and the finder recognises a created or sent row by subtype, whole-number
 * external ID and code.
 */
#include "server/bron_visitors.h"

#include <limits>

#include "core/mdlnotilo_toets.h"

namespace notilo {

bool TryStrToBronType(const std::string& text, TBronType& value) {
  // The loop walks the enum range by number and compares texts exactly, case included; the first
  // match wins.
  for (int i = btOnbekend; i <= btKlastitularis; ++i) {
    if (text == BronTypeToStr(static_cast<TBronType>(i))) {
      value = static_cast<TBronType>(i);
      return true;
    }
  }
  return false;
}

bool TryStrToBronSubType(const std::string& text, TBronSubType& value) {
  for (int i = bstOnbekend; i <= bstVakOnderdeel; ++i) {
    if (text == BronSubTypeToStr(static_cast<TBronSubType>(i))) {
      value = static_cast<TBronSubType>(i);
      return true;
    }
  }
  return false;
}

TtiObject* BronOwner(const TBron& bron) {
  TtiObject* owner = bron.Owner();
  // A source held in a list has that list as owner, so the list's own owner is returned. An owner
  // that is no list is returned as it is, and null stays null.
  return owner != nullptr && owner->IsList() ? owner->Owner() : owner;
}

namespace {

// The other source list of a calculated column, when it is still unread.
TBronList* UnreadSibling(const TBronList& list) {
  const auto* bereken = dynamic_cast<const TBerekenToets*>(list.Owner());
  if (bereken == nullptr) return nullptr;
  TBronList* other = &list == bereken->PeriodeBronnen() ? bereken->VakOnderdeelBronnen()
                     : &list == bereken->VakOnderdeelBronnen() ? bereken->PeriodeBronnen()
                                                                : nullptr;
  // The sibling is returned only when it is still posEmpty and has no items. A list that already
  // holds sources is never filled by another list's read.
  return other != nullptr && other->ObjectState() == posEmpty && other->Empty() ? other : nullptr;
}

}  // namespace

bool TVisBron_ReadList::AcceptVisitor() {
  const TtiObject* v = Visited();
  const TtiObject* owner = v != nullptr ? v->Owner() : nullptr;
  const bool ownerFits = owner != nullptr && (owner->Is<TGroep>() || owner->Is<TBaseToets>() || owner->Is<TVak>());
  // A list already filled by its sibling's read in this run is refused, so the same request is not
  // sent twice.
  for (const auto& [list, filledBy] : shared_)
    if (list == v) return LogAcceptance(false);
  return ownerFits ? AcceptClassInState<TBronList>({posEmpty}) : LogAcceptance(false);
}

void TVisBron_ReadList::DoExecute(TRESTConnection& connection) {
  auto* list = static_cast<TBronList*>(Visited());
  // sibling_ is set before the select so that MapRowToObject can route rows to it. It is cleared
  // afterwards so that later visits start without one.
  sibling_ = UnreadSibling(*list);
  TRESTVisitorSelect::DoExecute(connection);
  // The pair is recorded only after the read, so Final can mark the sibling clean and
  // AcceptVisitor can refuse it later in the run.
  if (sibling_ != nullptr) shared_.emplace_back(sibling_, list);
  sibling_ = nullptr;
}

void TVisBron_ReadList::Final(TtiObject* obj) {
  TRESTVisitorSelect::Final(obj);
  // The shared request answered for the sibling too.
  for (const auto& [list, filledBy] : shared_)
    if (filledBy == obj) list->SetObjectState(posClean);
}

std::string TVisBron_ReadList::GetQueryParams() {
  // The owner's OID as text selects that owner's sources.
  return NotiloQuery(*this) + "&Source=" + Visited()->Owner()->OID().AsString();
}

void TVisBron_ReadList::MapRowToObject(const TJSONRow& row) {
  auto* list = static_cast<TBronList*>(Visited());
  const int64_t id = RowConvertInt64(row, "ID");
  TBronSubType subType = bstOnbekend;
  // A row no list of this owner allows is left alone: it is not even added to
  // the gradebook-wide list, where it would wait for a save without an owner.
  if (!TryStrToBronSubType(RowString(row, "SubType", "bstOnbekend"), subType)) return;
  // A subtype the visited list refuses goes to the sibling when the sibling allows it. Otherwise
  // the row is dropped.
  if (!list->AllowedSubTypes().Contains(subType)) {
    if (sibling_ == nullptr || !sibling_->AllowedSubTypes().Contains(subType)) return;
    list = sibling_;
  }
  TBronList* global = GNotilo()->Bronnen();
  // The list is searched first, so a source it already holds is updated in place rather than added
  // again.
  TBron* bron = list->FindByID(id);
  if (bron == nullptr) {
    // A source another list holds stays with that list: one source, one owner.
    if (global->FindByID(id) != nullptr) return;
    bron = list->AddBron(false);
    bron->OID().SetAsInt64(id);
  }
  // A source is added to the gradebook-wide list only when absent, so repeated reads add no
  // duplicates.
  if (global->IndexOf(bron) < 0) global->Add(static_cast<TtiObject*>(bron));
  TBronType bronType = btOnbekend;
  // An unknown BronType keeps the row with btOnbekend; an unknown SubType drops it.
  if (!TryStrToBronType(RowString(row, "BronType", "btOnbekend"), bronType)) bronType = btOnbekend;
  bron->SetOmschrijving(RowString(row, "Omschrijving"));
  bron->SetCode(RowString(row, "Code"));
  bron->SetBronID(RowInteger(row, "ExterneID", 0));
  bron->SetBronSubType(subType);
  bron->SetBronType(bronType);
  bron->SetInstellingID(RowInteger(row, "InstellingID", 0));
  // The owner is set to the list's owner, not the list itself; BronOwner returns such an owner as
  // it is.
  bron->SetOwner(list->Owner());
  bron->SetObjectState(posClean);
  // What tells its row from others, as the writers send it (see KeysMayChange).
  bron->KeepConfirmedRow(TJSONData{{"SubType", BronSubTypeToStr(bron->BronSubType())},
                                   {"ExterneID", bron->BronID()},
                                   {"Code", bron->Code()}}
                             .dump());
}

template <TPerObjectState State>
void TVisBron_Writer<State>::MapObjectToRow(TJSONData& row) {
  const auto& bron = *static_cast<const TBron*>(this->Visited());
  row["NotiloID"] = this->GetNotiloID();
  row["BronType"] = BronTypeToStr(bron.BronType());
  row["Code"] = bron.Code();
  row["ExterneID"] = bron.BronID();
  // Only on create does an empty description become the code; an update sends it unchanged.
  row["Omschrijving"] = State == posCreate && bron.Omschrijving().empty() ? bron.Code() : bron.Omschrijving();
  row["SubType"] = BronSubTypeToStr(bron.BronSubType());
  const TtiObject* owner = BronOwner(bron);
  row["Source"] = owner != nullptr ? owner->OID().AsString() : std::string();
  // "InstellingID" is left out of the row unless it is positive.
  if (bron.InstellingID() > 0) row["InstellingID"] = bron.InstellingID();
}

// The template member is defined in this file, so the two writer states used are instantiated
// here.
template class TVisBron_Writer<posUpdate>;
template class TVisBron_Writer<posCreate>;

namespace {

// "ExterneID" holds a whole JSON number: a fraction or a boolean names no record of the administration.
bool TryExterneID(const TJSONData& row, int64_t& id) {
  // The whole int64 range is allowed, but a fraction such as 12.5 is refused, so SameExterneID is
  // then false.
  return TryJSONInteger(TJSONRow(row).Find("ExterneID"), std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max(), TFraction::Refuse, id);
}

bool SameExterneID(const TJSONData& row, int64_t id) {
  int64_t held = 0;
  return TryExterneID(row, held) && held == id;
}

}  // namespace

std::string TVisBron_Finder::CreatedRowQuery() {
  const TtiObject* owner = BronOwner(*static_cast<const TBron*>(Visited()));
  // A source without an owner gives an empty query.
  return owner == nullptr ? std::string() : NotiloQuery(*this) + "&Source=" + owner->OID().AsString();
}

bool TVisBron_Finder::IsCreatedRow(const TJSONData& row) {
  const auto& bron = *static_cast<const TBron*>(Visited());
  return RowString(row, "SubType") == BronSubTypeToStr(bron.BronSubType()) && SameExterneID(row, bron.BronID()) &&
         RowString(row, "Code") == bron.Code();
}

bool TVisBron_Finder::IsSentRow(const TJSONData& row, const TJSONData& sent) {
  int64_t id = 0;
  // The sent row must itself hold a valid "ExterneID"; without one no row counts as the sent one.
  return RowsShareText(row, sent, "SubType") && TryExterneID(sent, id) && SameExterneID(row, id) &&
         RowsShareText(row, sent, "Code");
}

void RegisterBronMappings() {
  TtiClassDBMappingMgr& m = GTIOPFManager().ClassDBMappingMgr();
  // OID and BronID both map to column "ExterneID".
  const char* pairs[][2] = {{"OID", "ExterneID"}, {"BronID", "ExterneID"}, {"BronType", "BronType"},
                            {"BronSubType", "SubType"}, {"Code", "Code"}, {"Omschrijving", "Omschrijving"},
                            {"InstellingID", "InstellingID"}};
  for (const auto& [attr, col] : pairs) m.RegisterMapping<TBron>("notilobron", attr, col);
  m.RegisterCollection<TBronList, TBron>();
  m.RegisterCollection<TGlobalBronList, TBron>();
}

}  // namespace notilo
