/*
 * Converts between a formula text such as (2*'T1')+(1.5*'T2') and a list of items, each pairing a
 * test with a weight. GetFormule writes one term per item. SetFormule removes blanks outside
 * quotes and splits on unquoted '+'. ParseTerm then looks up each code among the tests of
 * BerekenToets's group and subject. Inside single quotes, codes are kept exactly.
 */
#include "base/format.h"
#include "base/regional.h"
#include "core/mdldisplay.h"

namespace notilo {

namespace {

// Positions of `c` in `text` that lie outside single-quoted codes.
std::vector<size_t> FindUnquoted(const std::string& text, char c) {
  std::vector<size_t> result;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each quote toggles the state, and quote characters themselves are never reported.
    if (text[i] == '\'') quoted = !quoted;
    else if (!quoted && text[i] == c) result.push_back(i);
  }
  return result;
}

std::string RemoveUnquotedBlanks(const std::string& text) {
  std::string result;
  bool quoted = false;
  for (char c : text) {
    if (c == '\'') quoted = !quoted;
    // Quote characters and blanks inside quotes are kept.
    if (quoted || c != ' ') result += c;
  }
  return result;
}

}  // namespace

// ---- TDisplayFormuleItem

const TtiPropertyTable& TDisplayFormuleItem::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TDisplayFormuleItem>()
          .Fixed("Weight", &TDisplayFormuleItem::Weight, &TDisplayFormuleItem::SetWeight)
          .Object("Toets", &TDisplayFormuleItem::Toets, &TDisplayFormuleItem::SetToets)
          .Text("Code", &TDisplayFormuleItem::GetCode)
          .Fixed("Maximum", &TDisplayFormuleItem::GetMaximum)
          .Text("TypeBeoordeling", &TDisplayFormuleItem::GetTypeBeoordeling);
  return table;
}

void TDisplayFormuleItem::SetWeight(TFixed value) {
  // Observers are notified only on a real change.
  if (value == weight_) return;
  weight_ = value;
  NotifyObservers();
}

void TDisplayFormuleItem::SetToets(TBaseToets* toets) {
  if (toets == toets_) return;
  toets_ = toets;
  NotifyObservers();
}

std::string TDisplayFormuleItem::GetCode() const { return toets_ ? toets_->Code() : std::string(); }
TFixed TDisplayFormuleItem::GetMaximum() const { return toets_ ? toets_->Maximum() : TFixed(); }
std::string TDisplayFormuleItem::GetTypeBeoordeling() const {
  return toets_ && toets_->TypeBeoordeling() ? toets_->TypeBeoordeling()->Omschrijving() : std::string();
}
std::string TDisplayFormuleItem::GetCaption() const { return toets_ ? toets_->Omschrijving() : std::string(); }

// ---- TDisplayFormuleList

TDisplayFormuleItem* TDisplayFormuleList::GetItems(int index) const { return ItemAs<TDisplayFormuleItem>(index); }

TBaseToets* TDisplayFormuleList::GetToets(int index) const { return GetItems(index)->Toets(); }

TDisplayFormuleItem* TDisplayFormuleList::AddToets(TBaseToets* toets) {
  auto item = std::make_unique<TDisplayFormuleItem>();
  item->SetToets(toets);
  TDisplayFormuleItem* result = item.get();
  Add(std::move(item));
  return result;
}

std::string TDisplayFormuleList::GetFormule() const {
  // Weights are written with "." whatever the regional separator: the
  // formula reader knows only that one.
  std::string result;
  for (int i = 0; i < Count(); ++i) {
    const TDisplayFormuleItem* item = GetItems(i);
    const std::string term =
        Format("(%s*'%s')", item->Weight().ToPlainString().c_str(), item->GetCode().c_str());
    // Terms are joined by "+" without blanks, so weight 2 on T1 and 3 on T2 give
    // (2*'T1')+(3*'T2'). No items give empty text.
    result = i == 0 ? term : result + "+" + term;
  }
  return result;
}

void TDisplayFormuleList::SetFormule(const std::string& formule) {
  // The list is cleared before parsing. If a later term throws, the terms parsed before it stay in
  // the list.
  Clear();
  const std::string text = RemoveUnquotedBlanks(formule);
  size_t start = 0;
  for (size_t plus : FindUnquoted(text, '+')) {
    ParseTerm(text.substr(start, plus - start));
    start = plus + 1;
  }
  // This is the text after the last unquoted '+', or the whole text when there is none.
  ParseTerm(text.substr(start));
}

void TDisplayFormuleList::ParseTerm(const std::string& source) {
  // Terms of two characters or fewer are skipped silently.
  if (source.size() <= 2) return;
  std::string term = source;
  if (term.back() == ')') term.pop_back();
  if (!term.empty() && term.front() == '(') term.erase(0, 1);
  const std::vector<size_t> stars = FindUnquoted(term, '*');
  // A term without an unquoted '*' is skipped without an error.
  if (stars.empty()) return;
  const std::string weightText = term.substr(0, stars.front());
  std::string rest = term.substr(stars.front() + 1);
  std::string code;
  if (!rest.empty() && rest.front() == '\'') {
    // The code is the text between the opening quote and the next quote; without a leading quote
    // the rest is taken as it is.
    const size_t close = rest.find('\'', 1);
    code = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    code = rest;
  }
  TVak* vak = BerekenToets ? BerekenToets->Vak() : nullptr;
  TGroep* groep = BerekenToets ? BerekenToets->Groep() : nullptr;
  // Without BerekenToets or its group there is no test, and the exception below is thrown.
  TBaseToets* toets = groep ? groep->Toetsen()->FindByCode(vak, code, nullptr) : nullptr;
  if (!toets) {
    throw Exception(Format("Kon in vak %s geen toets vinden met de code %s", vak ? vak->Naam().c_str() : "",
                           code.c_str()));
  }
  TDisplayFormuleItem* item = AddToets(toets);
  TFixed weight;
  // An unparsable weight leaves the item with the weight it was created with.
  if (TFixed::TryParse(weightText, weight, RegionalSettings().DecimalSeparator)) item->SetWeight(weight);
}

}  // namespace notilo
