/*
 * Declares the exchange records, the owning lists that hold them, and the type registry. Records
 * with only values copy by plain assignment in Assign. Records with dates or a nested list own
 * them through unique_ptr and hand out raw pointers, so the record must outlive those pointers.
 * The list template owns its items, checks bounds on every lookup, and names its item type through
 * GetItemClass, and those names match entries that RegisterSynchroTypes records.
 */
#pragma once
// Plain records of the school administration's data (candidate sources,
// lesson groups, pupils of a source, report periods, subject parts, subjects)
// and of the report points sent back. They hold data only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "base/exceptions.h"

namespace notilo {

enum TBronDataType { bdtKlas, bdtKlasGroep, bdtLesEenheid, bdtPeriode, bdtIngerichtVak, bdtVakOnderdeel };
enum TLesgroepType { ltLesverdeling, ltRapport, ltMijnLeerlingen, ltKlasTitularis };

namespace synchro {
// The administration's sex of a pupil; the model has its own TGeslacht.
enum TGeslacht { gMan, gVrouw };
}  // namespace synchro

// A date held as an object, as the records exchange them.
class TDateTimeRemotable {
public:
  TDateTime AsDate() const { return date_; }
  void SetAsDate(TDateTime value) { date_ = value; }

private:
  // A fresh record's dates hold 0 until SetAsDate is called.
  TDateTime date_ = 0;
};

class TBaseComplexRemotable {
public:
  virtual ~TBaseComplexRemotable() = default;
};

class TBronData : public TBaseComplexRemotable {
public:
  // The record owns nothing, so member-wise assignment is already a full copy.
  void Assign(const TBronData& source) { *this = source; }

  int ID = 0;
  TBronDataType BronDataType = bdtKlas;
  TLesgroepType LesgroepType = ltLesverdeling;
  std::string Code;
  std::string Omschrijving;
  int InstellingID = 0;
};

class TGroepVak : public TBaseComplexRemotable {
public:
  void Assign(const TGroepVak& source) { *this = source; }

  int ID = 0;
  std::string Code;
  std::string Omschrijving;
  int InstellingID = 0;
};

class TBronLeerling : public TBaseComplexRemotable {
public:
  TBronLeerling();
  void Assign(const TBronLeerling& source);

  int LLID = 0;
  int LBID = 0;
  int IUID = 0;
  std::string Naam;
  std::string Voornaam;
  // The pointed-to object stays the same across Assign, which overwrites its value instead of
  // replacing it.
  TDateTimeRemotable* Van() const { return van_.get(); }
  TDateTimeRemotable* Tot() const { return tot_.get(); }
  TDateTimeRemotable* GeboorteDatum() const { return geboorteDatum_.get(); }
  std::string StamboekNummer;
  synchro::TGeslacht Geslacht = synchro::gMan;
  std::string KlasCode;
  int KlasNummer = 0;
  int KlasID = 0;
  std::string KlasgroepCode;

private:
  // Made in the constructor, so the accessors return a live object for any record that has not
  // been moved from.
  std::unique_ptr<TDateTimeRemotable> van_;
  std::unique_ptr<TDateTimeRemotable> tot_;
  std::unique_ptr<TDateTimeRemotable> geboorteDatum_;
};

class TRapportPeriodeData : public TBaseComplexRemotable {
public:
  TRapportPeriodeData();
  void Assign(const TRapportPeriodeData& source);

  int ID = 0;
  std::string Code;
  std::string Omschrijving;
  int InstellingID = 0;
  int Maximum = 0;
  TDateTimeRemotable* Datum() const { return datum_.get(); }

private:
  std::unique_ptr<TDateTimeRemotable> datum_;
};

class TVakOnderdeelData : public TBaseComplexRemotable {
public:
  void Assign(const TVakOnderdeelData& source) { *this = source; }

  int ID = 0;
  int KlasID = 0;
  int InstellingID = 0;
  std::string Code;
  std::string Omschrijving;
  std::string VakCode;
  std::string VakOmschrijving;
};

class TPuntData : public TBaseComplexRemotable {
public:
  void Assign(const TPuntData& source) { *this = source; }

  int PeriodeID = 0;
  int VakonderdeelID = 0;
  int LeerlingID = 0;
  int LoopbaanID = 0;
  double Punt = 0;
  std::string Commentaar;
};

// An owning array of records: setting the length makes fresh records up to
// it or frees those beyond it.
template <typename TItem>
class TBaseObjectArrayRemotable {
public:
  int Length() const { return static_cast<int>(items_.size()); }
  // Negative lengths count as 0. Shrinking destroys the records past the new end, so pointers to
  // them dangle. Growing keeps the existing records and appends default ones. Example: length 3 on
  // a list of 5 frees items 3 and 4, and length 5 on a list of 3 adds two fresh records.
  void SetLength(int length) {
    if (length < 0) length = 0;
    const size_t n = static_cast<size_t>(length);
    if (n < items_.size()) {
      items_.resize(n);
      return;
    }
    // Only pointers are stored, so the records themselves never move when the vector reallocates.
    items_.reserve(n);
    while (items_.size() < n) items_.push_back(std::make_unique<TItem>());
  }
  TItem* GetItems(int index) const {
    // An out-of-range index throws instead of returning null, so a caller gets either a non-null
    // pointer or an exception.
    if (index < 0 || index >= Length()) throw Exception("Invalid list index : " + std::to_string(index));
    return items_[static_cast<size_t>(index)].get();
  }
  TItem* operator[](int index) const { return GetItems(index); }
  // Appends a fresh record and returns it.
  TItem* AddItem() {
    items_.push_back(std::make_unique<TItem>());
    return items_.back().get();
  }

private:
  std::vector<std::unique_ptr<TItem>> items_;
};

class TBronDataList : public TBaseObjectArrayRemotable<TBronData> {
public:
  // The item's type name, the same text as that item's entry in the registry.
  static const char* GetItemClass() { return "TBronData"; }
};

class TLesGroep : public TBaseComplexRemotable {
public:
  TLesGroep();
  void Assign(const TLesGroep& source);

  std::string Omschrijving;
  // Owned by the group. Assign refills this same list, so the pointer stays valid across copies.
  TBronDataList* Bronnen() const { return bronnen_.get(); }
  TLesgroepType LesgroepType = ltLesverdeling;

private:
  std::unique_ptr<TBronDataList> bronnen_;
};

class TLesGroepList : public TBaseObjectArrayRemotable<TLesGroep> {
public:
  static const char* GetItemClass() { return "TLesGroep"; }
};
class TBronLeerlingList : public TBaseObjectArrayRemotable<TBronLeerling> {
public:
  static const char* GetItemClass() { return "TBronLeerling"; }
};
class TRapportPeriodeDataList : public TBaseObjectArrayRemotable<TRapportPeriodeData> {
public:
  static const char* GetItemClass() { return "TRapportPeriodeData"; }
};
class TVakOnderDeelDataList : public TBaseObjectArrayRemotable<TVakOnderdeelData> {
public:
  static const char* GetItemClass() { return "TVakOnderdeelData"; }
};
class TGroepVakList : public TBaseObjectArrayRemotable<TGroepVak> {
public:
  static const char* GetItemClass() { return "TGroepVak"; }
};
class TPuntDataList : public TBaseObjectArrayRemotable<TPuntData> {
public:
  static const char* GetItemClass() { return "TPuntData"; }
};

// The record types by name, registered once (namespace, type name).
void RegisterSynchroTypes();
// Empty until RegisterSynchroTypes has run.
const std::vector<std::pair<std::string, std::string>>& RegisteredSynchroTypes();

}  // namespace notilo
