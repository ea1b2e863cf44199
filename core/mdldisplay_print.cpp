/*
 * Turns the test-report row and header objects into the text the report datasets print. Each class
 * publishes its fields through a property table built once on first use. The tables bind report
 * field names to getters, with numbered fields per test column. Every getter returns an empty
 * string when the membership, pupil, point or column it needs is missing, so a sparse row or
 * header still prints. Point values go through BeoordelingText and FormatPrintValue, which round a
 * fixed-point value to the report's decimals.
 */
#include <cstdlib>

#include "base/format.h"
#include "base/regional.h"
#include "core/mdldisplay.h"

namespace notilo {

// Works on the raw integer with a divisor of 10^(4 - places), rounding half away from zero. For
// example, raw 123456 with one decimal gives divisor 1000 and (123456 + 500) / 1000 = 123, printed
// as "12" + separator + "3". Any decimals other than 0 or 1, negative ones included, give two
// places.
std::string FormatPrintValue(TFixed value, int decimals) {
  const int places = decimals == 0 ? 0 : (decimals == 1 ? 1 : 2);
  int64_t divisor = 1;
  for (int i = places; i < 4; ++i) divisor *= 10;
  const int64_t raw = value.Raw();
  const int64_t magnitude = (std::llabs(raw) + divisor / 2) / divisor;
  std::string digits = std::to_string(magnitude);
  if (places > 0) {
    // Pads so a digit stays before the separator. For example, magnitude 5 with two places becomes
    // "005", then "0" + separator + "05".
    if (digits.size() <= static_cast<size_t>(places)) digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(places), 1, RegionalSettings().DecimalSeparator);
  }
  // A value that rounds to zero prints without a minus sign, so a tiny negative raw value shows
  // "0", not "-0".
  return (raw < 0 && magnitude != 0 ? "-" : "") + digits;
}

namespace {

// The printed text of a point's value; empty for an empty point.
std::string BeoordelingText(TBasePunt& punt, int decimals) {
  if (punt.IsEmpty()) return std::string();
  TPuntValue* value = punt.GetValue();
  // Only numerical points are rounded to the report's decimals; character and symbol values print
  // as stored.
  if (punt.GetValueType() == vtNumerical) return FormatPrintValue(value->GetAsFloat(), decimals);
  return value->GetAsString();
}

}  // namespace

// ---- TDisplayPrintLidRow

std::string TDisplayPrintLidRow::GetGeboortedatum() const {
  return leerling() ? DatumToStr(leerling()->Geboortedatum()) : std::string();
}
std::string TDisplayPrintLidRow::GetStamboeknummer() const {
  return leerling() ? leerling()->StamboekNummer() : std::string();
}
std::string TDisplayPrintLidRow::GetSortKlasNummer() const { return lid_ ? KlasNummerSortKey(*lid_) : std::string(); }
std::string TDisplayPrintLidRow::GetSortNaam() const { return leerling() ? NaamSortKey(*leerling()) : std::string(); }

// ---- TDisplayPrintPunt

const TtiPropertyTable& TDisplayPrintPunt::ClassProperties() {
  // Built once per run. The Geboortedatum, Stamboeknummer and sort fields are bound to the shared
  // base-class getters.
  static const TtiPropertyTable table = tiProperties<TDisplayPrintPunt>()
                                            .Text("Naam", &TDisplayPrintPunt::GetNaam)
                                            .Text("Voornaam", &TDisplayPrintPunt::GetVoornaam)
                                            .Text("KlasCode", &TDisplayPrintPunt::GetKlasCode)
                                            .Text("KlasNummer", &TDisplayPrintPunt::GetKlasNummer)
                                            .Text("Beoordeling", &TDisplayPrintPunt::GetBeoordeling)
                                            .Text("Afwezigheidscode", &TDisplayPrintPunt::GetAfwezigheidscode)
                                            .Text("Commentaar", &TDisplayPrintPunt::GetCommentaar)
                                            .Text("Geboortedatum", &TDisplayPrintLidRow::GetGeboortedatum)
                                            .Text("Stamboeknummer", &TDisplayPrintLidRow::GetStamboeknummer)
                                            .Text("SortKlasNummer", &TDisplayPrintLidRow::GetSortKlasNummer)
                                            .Text("SortNaam", &TDisplayPrintLidRow::GetSortNaam);
  return table;
}

std::string TDisplayPrintPunt::GetNaam() const { return leerling() ? leerling()->Naam() : std::string(); }
std::string TDisplayPrintPunt::GetVoornaam() const { return leerling() ? leerling()->Voornaam() : std::string(); }
std::string TDisplayPrintPunt::GetKlasCode() const { return lid_ ? lid_->Klas() : std::string(); }
std::string TDisplayPrintPunt::GetKlasNummer() const {
  // Reads lid_ only after leerling() is non-null, which already implies lid_ is set.
  return leerling() ? IntToStrOrEmpty(lid_->KlasNummer()) : std::string();
}
std::string TDisplayPrintPunt::GetBeoordeling() const {
  return lid_ && punt_ ? BeoordelingText(*punt_, Decimals) : std::string();
}
std::string TDisplayPrintPunt::GetAfwezigheidscode() const {
  return lid_ && punt_ ? punt_->AfwezigheidsCode() : std::string();
}
std::string TDisplayPrintPunt::GetCommentaar() const { return lid_ && punt_ ? punt_->Commentaar() : std::string(); }

// ---- TDisplayPrintPunten

const TtiPropertyTable& TDisplayPrintPunten::ClassProperties() {
  static const TtiPropertyTable table = [] {
    // Fields Beoordeling1 to Beoordeling15 are added between the name fields and the sort keys.
    // Each lambda captures its own k.
    auto builder = tiProperties<TDisplayPrintPunten>()
                       .Text("Naam", &TDisplayPrintPunten::GetNaam)
                       .Text("Voornaam", &TDisplayPrintPunten::GetVoornaam)
                       .Text("KlasCode", &TDisplayPrintPunten::GetKlasCode)
                       .Text("KlasNummer", &TDisplayPrintPunten::GetKlasNummer)
                       .Text("Geboortedatum", &TDisplayPrintLidRow::GetGeboortedatum)
                       .Text("Stamboeknummer", &TDisplayPrintLidRow::GetStamboeknummer);
    for (int k = 1; k <= kPrintKolommen; ++k) {
      builder.Text("Beoordeling" + std::to_string(k),
                   [k](const TDisplayPrintPunten& row) { return row.GetBeoordeling(k); });
    }
    builder.Text("SortKlasNummer", &TDisplayPrintLidRow::GetSortKlasNummer)
        .Text("SortNaam", &TDisplayPrintLidRow::GetSortNaam);
    return TtiPropertyTable(builder);
  }();
  return table;
}

// A Tot of 0 means there is no end date, so the membership still counts as current. This
// dereferences lid_, so callers check leerling() first.
bool TDisplayPrintPunten::uitKlas() const { return lid_->Tot() != 0 && lid_->Tot() < Now(); }

std::string TDisplayPrintPunten::GetNaam() const {
  if (!leerling()) return std::string();
  // For a pupil who has left, the name field carries the full name in parentheses. The first-name
  // field is then used for the leaving date.
  if (uitKlas()) return "(" + leerling()->Naam() + " " + leerling()->Voornaam() + ")";
  return leerling()->Naam();
}

std::string TDisplayPrintPunten::GetVoornaam() const {
  if (!leerling()) return std::string();
  if (uitKlas()) {
    const std::string sep(1, RegionalDateSeparator());
    // The leading line break places the leaving date under the name in the same cell, with a full
    // dd/mm/yyyy date.
    return "\r\nuit klas op " + FormatDateTime("dd" + sep + "mm" + sep + "yyyy", lid_->Tot());
  }
  return leerling()->Voornaam();
}

std::string TDisplayPrintPunten::GetKlasCode() const { return leerling() ? lid_->Klas() : std::string(); }

std::string TDisplayPrintPunten::GetKlasNummer() const {
  if (!leerling() || lid_->KlasNummer() == 0) return std::string();
  // Class number 0 prints nothing. Numbers below 10 get a leading space, so 7 becomes " 7" and 12
  // stays "12".
  return Format(lid_->KlasNummer() < 10 ? " %d" : "%d", lid_->KlasNummer());
}


std::string TDisplayPrintPunten::GetBeoordeling(int k) const {
  // Punt uses at(), so a k outside 1..kPrintKolommen throws instead of returning null.
  TBasePunt* punt = Punt(k);
  if (!lid_ || !punt) return std::string();
  // An empty point shows its absence code in the column. The single-test row gives that code a
  // field of its own.
  if (punt->IsEmpty()) return punt->AfwezigheidsCode();
  return BeoordelingText(*punt, Decimals);
}


// ---- TDisplayPrintToetsheader

const TtiPropertyTable& TDisplayPrintToetsheader::ClassProperties() {
  static const TtiPropertyTable table = [] {
    // For each column k there are six fields named with k as suffix, for example Code3 and
    // Average3. Groep and Vak come once, after them.
    auto builder = tiProperties<TDisplayPrintToetsheader>();
    for (int k = 1; k <= kPrintKolommen; ++k) {
      const std::string n = std::to_string(k);
      builder.Text("Code" + n, [k](const TDisplayPrintToetsheader& h) { return h.GetCode(k); })
          .Text("Datum" + n, [k](const TDisplayPrintToetsheader& h) { return h.GetDatum(k); })
          .Text("Omschrijving" + n, [k](const TDisplayPrintToetsheader& h) { return h.GetOmschrijving(k); })
          .Text("Maximum" + n, [k](const TDisplayPrintToetsheader& h) { return h.GetMaximum(k); })
          .Text("Genormeerd" + n, [k](const TDisplayPrintToetsheader& h) { return h.GetGenormeerd(k); })
          .Text("Average" + n, [k](const TDisplayPrintToetsheader& h) { return h.GetAverage(k); });
    }
    builder.Text("Groep", &TDisplayPrintToetsheader::GetGroep).Text("Vak", &TDisplayPrintToetsheader::GetVak);
    return TtiPropertyTable(builder);
  }();
  return table;
}

TBaseToets* TDisplayPrintToetsheader::Toets(int k) const {
  if (!toetsen_ || k < 1 || k > toetsen_->Count()) return nullptr;
  // Columns are counted from 1 for the report fields, while the list is indexed from 0.
  return toetsen_->GetItems(k - 1);
}

std::string TDisplayPrintToetsheader::GetCode(int k) const { return Toets(k) ? Toets(k)->Code() : std::string(); }
std::string TDisplayPrintToetsheader::GetDatum(int k) const {
  if (!Toets(k)) return std::string();
  // The header shows only day and month, unlike the full date of the leaving notice.
  return FormatDateTime("dd" + std::string(1, RegionalDateSeparator()) + "mm", Toets(k)->Datum());
}
std::string TDisplayPrintToetsheader::GetOmschrijving(int k) const {
  return Toets(k) ? Toets(k)->Omschrijving() : std::string();
}
std::string TDisplayPrintToetsheader::GetMaximum(int k) const {
  if (!Toets(k)) return std::string();
  // The maximum the points are out of: a maximum that is not whole keeps its decimals.
  const TFixed maximum = Toets(k)->Maximum();
  // For example, a maximum of 20 prints "20", and 7.5 goes through FormatPunt to keep its
  // decimals.
  if (maximum != TFixed::FromInt(maximum.Round())) return FormatPunt(maximum);
  return IntToStrOrEmpty(maximum.Round());
}
std::string TDisplayPrintToetsheader::GetGenormeerd(int k) const {
  return Toets(k) ? BoolToJaNee(Toets(k)->Genormeerd()) : std::string();
}
std::string TDisplayPrintToetsheader::GetAverage(int k) const {
  if (!Toets(k)) return std::string();
  if (Decimals < 0) return Toets(k)->GetGemiddelde();
  TFixed average;
  // When Gemiddelde reports no average, the column shows nothing rather than a zero.
  return Toets(k)->Gemiddelde(average, false) ? FormatPrintValue(average, Decimals) : std::string();
}
std::string TDisplayPrintToetsheader::GetGroep() const {
  // Group and subject are read from the first column only; an empty list leaves both blank.
  TBaseToets* first = Toets(1);
  return first && first->Groep() ? first->Groep()->Omschrijving() : std::string();
}
std::string TDisplayPrintToetsheader::GetVak() const {
  TBaseToets* first = Toets(1);
  return first && first->Vak() ? first->Vak()->Naam() : std::string();
}

}  // namespace notilo
