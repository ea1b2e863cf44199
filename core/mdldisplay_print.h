#pragma once
// Rows and header of the test reports: the fields of the report datasets.
#include <array>
#include <string>
#include <vector>

#include "base/fixedpoint.h"
#include "core/baseopf.h"
#include "core/mdlnotilo.h"

namespace notilo {

// The number of test columns of the several-tests report.
inline constexpr int kPrintKolommen = 15;

// A point value with the report's decimals: "##0" for 0, "#0.0" for 1,
// "#0.00" otherwise, with the regional decimal separator.
std::string FormatPrintValue(TFixed value, int decimals);

// What the two report rows share: the membership, its pupil and the sort keys.
class TDisplayPrintLidRow : public TBaseObject {
  NOTILO_TI_CLASS(TDisplayPrintLidRow, TBaseObject)

public:
  explicit TDisplayPrintLidRow(TLid* lid) : lid_(lid) {}
  TLid* Lid() const { return lid_; }

  std::string GetGeboortedatum() const;
  std::string GetStamboeknummer() const;
  std::string GetSortKlasNummer() const;
  std::string GetSortNaam() const;

protected:
  TLeerling* leerling() const { return lid_ ? lid_->Leerling() : nullptr; }

  TLid* lid_;
};

// One row of the single-test report.
class TDisplayPrintPunt : public TDisplayPrintLidRow {
  NOTILO_TI_CLASS_PROPS(TDisplayPrintPunt, TDisplayPrintLidRow)

public:
  TDisplayPrintPunt(TBasePunt* punt, TLid* lid) : TDisplayPrintLidRow(lid), punt_(punt) {}

  int Decimals = 2;
  TBasePunt* Punt() const { return punt_; }

  std::string GetNaam() const;
  std::string GetVoornaam() const;
  std::string GetKlasCode() const;
  std::string GetKlasNummer() const;
  std::string GetBeoordeling() const;
  std::string GetAfwezigheidscode() const;
  std::string GetCommentaar() const;

private:
  TBasePunt* punt_;
};

using TPrintPunten = std::array<TBasePunt*, kPrintKolommen>;

// One row of the several-tests report: column k holds the point of the k-th test.
class TDisplayPrintPunten : public TDisplayPrintLidRow {
  NOTILO_TI_CLASS_PROPS(TDisplayPrintPunten, TDisplayPrintLidRow)

public:
  TDisplayPrintPunten(TLid* lid, const TPrintPunten& punten) : TDisplayPrintLidRow(lid), punten_(punten) {}

  int Decimals = 0;
  // Column k counted from 1.
  TBasePunt* Punt(int k) const { return punten_.at(static_cast<size_t>(k - 1)); }

  std::string GetNaam() const;
  std::string GetVoornaam() const;
  std::string GetKlasCode() const;
  std::string GetKlasNummer() const;
  std::string GetBeoordeling(int k) const;

private:
  // The membership has an end date that lies before now.
  bool uitKlas() const;

  TPrintPunten punten_;
};

// The header record of the several-tests report.
class TDisplayPrintToetsheader : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDisplayPrintToetsheader, TBaseObject)

public:
  explicit TDisplayPrintToetsheader(const TBaseToetsList* toetsen) : toetsen_(toetsen) {}

  // With 0 or more, Average k shows the average with that many decimals, as
  // the rows show their points, and nothing under a column without numbers;
  // below 0 it is the column's own average text.
  int Decimals = -1;

  // Column k counted from 1; null beyond the list.
  TBaseToets* Toets(int k) const;
  std::string GetCode(int k) const;
  std::string GetDatum(int k) const;
  std::string GetOmschrijving(int k) const;
  std::string GetMaximum(int k) const;
  std::string GetGenormeerd(int k) const;
  std::string GetAverage(int k) const;
  std::string GetGroep() const;
  std::string GetVak() const;

private:
  const TBaseToetsList* toetsen_;
};

}  // namespace notilo
