/*
 * Text helpers for the display objects. Zero values give empty text, booleans and gender map to
 * fixed Dutch words, texts compare after folding case and accents with a raw comparison as
 * tie-break, and two functions build sort keys.
 */
#include "core/mdldisplay.h"

#include <cctype>
#include <cmath>

#include "base/cp1252.h"
#include "base/format.h"
#include "base/regional.h"

namespace notilo {

std::string IntToStrOrEmpty(int64_t value) { return value == 0 ? std::string() : std::to_string(value); }

std::string DatumToStr(TDateTime date) {
  // The date is rounded to the nearest whole day; any value that rounds to 0 gives empty text.
  if (std::nearbyint(date) == 0) return std::string();
  return FormatDateTime("dd/mm/yyyy", date);
}

std::string BoolToJaNee(bool value) { return value ? "Ja" : "Nee"; }

std::string GeslachtToStr(TGeslacht geslacht) { return geslacht == vrouw ? "Vrouw" : "Man"; }

std::string CurrToStrOrEmpty(TFixed value) { return value == TFixed() ? std::string() : FormatPunt(value); }

namespace {

// Lower case with accents folded ("É" sorts as "e"); other characters stay.
std::string FoldForSort(const std::string& text) {
  std::string result;
  // Each CP1252 character, lowered, is replaced by the first character of its search key, or kept
  // when that key is empty.
  for (char c : LowerCaseCP1252(UTF8ToCP1252(text))) {
    const std::string letter = MakeSearchKey(std::string(1, c), false);
    result += letter.empty() ? c : letter[0];
  }
  return result;
}

}  // namespace

bool DisplayTextLess(const std::string& a, const std::string& b) {
  const std::string fa = FoldForSort(a);
  const std::string fb = FoldForSort(b);
  // Folded-equal texts such as "é" and "e" fall back to a raw byte comparison, so the order is
  // fixed.
  if (fa != fb) return fa < fb;
  return a < b;
}

char RegionalDateSeparator() {
  for (char c : RegionalSettings().ShortDateFormat) {
    // The first non-letter wins: "dd-mm-yyyy" gives '-'. The fallback is '/'.
    if (!std::isalpha(static_cast<unsigned char>(c))) return c;
  }
  return '/';
}

// %.3d pads to three digits: class 3A with number 7 gives "3A007".
std::string KlasNummerSortKey(const TLid& lid) { return lid.Klas() + Format("%.3d", lid.KlasNummer()); }

// The model's own search key, so the name order and name search agree.
std::string NaamSortKey(const TLeerling& leerling) { return SearchKey(leerling.Naam() + leerling.Voornaam()); }

}  // namespace notilo
