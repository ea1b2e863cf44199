/*
 * Deep-copies the records that own dates or a nested list, and keeps one registry of the record
 * type names. Assign copies each date's value into the object the record already owns, so pointers
 * from Van, Tot, GeboorteDatum or Datum stay valid, and TLesGroep copies its sources item by item
 * through CopyBronnen. RegisterSynchroTypes fills the registry on its first call, and
 * RegisteredSynchroTypes reads it.
 */
#include "core/notilosynchro.h"

namespace notilo {

namespace {

const char* const kSynchroNamespace = "urn:notilosynchro";

std::vector<std::pair<std::string, std::string>>& TypeRegistry() {
  // A function-local static is built on first use, so it exists whenever RegisterSynchroTypes
  // runs, whatever order globals are set up in.
  static std::vector<std::pair<std::string, std::string>> registry;
  return registry;
}

void CopyBronnen(const TBronDataList& from, TBronDataList& to) {
  // Sizing first frees extra records or makes fresh ones, so every index copied below exists in
  // the target.
  to.SetLength(from.Length());
  for (int i = 0; i < from.Length(); ++i) to.GetItems(i)->Assign(*from.GetItems(i));
}

}  // namespace

TBronLeerling::TBronLeerling()
    : van_(std::make_unique<TDateTimeRemotable>()),
      tot_(std::make_unique<TDateTimeRemotable>()),
      geboorteDatum_(std::make_unique<TDateTimeRemotable>()) {}

void TBronLeerling::Assign(const TBronLeerling& source) {
  LLID = source.LLID;
  LBID = source.LBID;
  IUID = source.IUID;
  Naam = source.Naam;
  Voornaam = source.Voornaam;
  *van_ = *source.van_;
  *tot_ = *source.tot_;
  *geboorteDatum_ = *source.geboorteDatum_;
  StamboekNummer = source.StamboekNummer;
  Geslacht = source.Geslacht;
  KlasCode = source.KlasCode;
  KlasNummer = source.KlasNummer;
  KlasID = source.KlasID;
  KlasgroepCode = source.KlasgroepCode;
}

TRapportPeriodeData::TRapportPeriodeData() : datum_(std::make_unique<TDateTimeRemotable>()) {}

void TRapportPeriodeData::Assign(const TRapportPeriodeData& source) {
  ID = source.ID;
  Code = source.Code;
  Omschrijving = source.Omschrijving;
  InstellingID = source.InstellingID;
  Maximum = source.Maximum;
  *datum_ = *source.datum_;
}

TLesGroep::TLesGroep() : bronnen_(std::make_unique<TBronDataList>()) {}

void TLesGroep::Assign(const TLesGroep& source) {
  Omschrijving = source.Omschrijving;
  CopyBronnen(*source.bronnen_, *bronnen_);
  LesgroepType = source.LesgroepType;
}

void RegisterSynchroTypes() {
  auto& registry = TypeRegistry();
  // A non-empty registry was filled already, so repeated calls add no duplicates.
  if (!registry.empty()) return;
  for (const char* name :
       {"TBronDataType", "TGeslacht", "TLesgroepType", "TBronData", "TBronLeerling", "TLesGroep",
        "TRapportPeriodeData", "TVakOnderdeelData", "TPuntData", "TGroepVak", "TBronDataList", "TLesGroepList",
        "TBronLeerlingList", "TRapportPeriodeDataList", "TVakOnderDeelDataList", "TGroepVakList", "TPuntDataList"})
    registry.emplace_back(kSynchroNamespace, name);
}

const std::vector<std::pair<std::string, std::string>>& RegisteredSynchroTypes() { return TypeRegistry(); }

}  // namespace notilo
