// Calculated columns: formula bindings, evaluation per pupil, maxima,
// dependencies, the formula check, and the builder of the visible columns.
#include <algorithm>
#include <cmath>

#include "base/textutil.h"
#include "core/mdlnotilo.h"
#include "core/mdlnotilo_internal.h"

namespace notilo {

using namespace detail_model;

namespace {

// Plain counters that are only ever increased here: the first counts each cycle CalculatePunt
// detects, the second each calculation that got past that check; CalculationCyclesMet and
// CalculationsDone read them.
uint64_t gCyclesMet = 0;
uint64_t gCalculations = 0;

// Raised when a calculated column is asked for a value while it is working one
// out: its formula reaches itself through other columns.
class ECalculationCycle : public Exception {
public:
  // The column kept here is the one that found itself already evaluating, so CalculatePunt can
  // tell its own cycle from one raised by another column deeper in the chain.
  explicit ECalculationCycle(const TBerekenToets* column) : Exception("Kringverwijzing in formule"), column_(column) {}
  const TBerekenToets* Column() const { return column_; }

private:
  const TBerekenToets* column_;
};

// Raises the counter for as long as the guard lives and lowers it in the destructor, so the count
// is restored even when an exception leaves the scope; copying is deleted so the count is lowered
// exactly once.
class TEvaluationGuard {
public:
  explicit TEvaluationGuard(int& counter) : counter_(counter) { ++counter_; }
  ~TEvaluationGuard() { --counter_; }
  TEvaluationGuard(const TEvaluationGuard&) = delete;
  TEvaluationGuard& operator=(const TEvaluationGuard&) = delete;

private:
  int& counter_;
};

// value * numerator / denominator on the counts, rounded once, halves to even.
TFixed MulDiv(TFixed value, TFixed numerator, TFixed denominator) {
  using Int128 = __int128;
  // The raw counts are multiplied in 128 bits so the product of two 64-bit counts cannot overflow
  // before the division.
  Int128 num = Int128(value.Raw()) * numerator.Raw();
  Int128 den = denominator.Raw();
  // The denominator is made positive so that the sign of the result rests on num alone.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Division truncates toward zero, so q is the quotient with its magnitude rounded down and r the
  // remainder, whose sign is then dropped.
  Int128 q = num / den;
  Int128 r = num % den;
  if (r < 0) r = -r;
  // Rounds away from zero past the half and to even at the half: num 7, den 2 gives q 3, r 1, 2r
  // equals den and q is odd, so 4; num 5, den 2 keeps the even 2; num -7, den 2 gives q -3 and
  // then -4.
  if (2 * r > den || (2 * r == den && q % 2 != 0)) q += num < 0 ? -1 : 1;
  if (q > INT64_MAX || q < INT64_MIN) throw EConvertError("Fixed-point overflow");
  return TFixed::FromRaw(static_cast<int64_t>(q));
}

template <class TExpr>
std::unique_ptr<TExpr> MakeParsed(TBerekenToets* toets, const std::string& formule) {
  // An expression object is returned even when parsing fails, so callers always get a non-null
  // pointer; they test CachedText for emptiness before evaluating.
  auto expression = std::make_unique<TExpr>(toets);
  try {
    expression->Parse(formule);
  } catch (const Exception&) {
    // A formula that cannot be read gives no value; the column dialog reports it.
  }
  return expression;
}

}  // namespace

uint64_t detail_model::CalculationCyclesMet() { return gCyclesMet; }
uint64_t detail_model::CalculationsDone() { return gCalculations; }

// ---------------------------------------------------------------- variables

TToetsVariable::TToetsVariable(TBaseToets* toets) : TCustomVariable(toets ? toets->Code() : std::string()), toets_(toets) {}

// Yields the referenced column's maximum, or the default TFixed when there is no column.
TFixed TToetsMaxVariable::GetValue() const { return Toets() ? Toets()->Maximum() : TFixed(); }

bool TToetsMaxVariable::IsNull() const { return Toets() == nullptr || Toets()->Maximum() <= TFixed(); }

// Switching pupil drops the cached score and its generation so the previous pupil's score is not
// reused on the next lookup.
void TPuntToetsVariable::SetLeerling(TLeerling* leerling) {
  if (leerling == leerling_) return;
  leerling_ = leerling;
  punt_ = nullptr;
  generation_ = 0;
}

TBasePunt* TPuntToetsVariable::FindPunt() const {
  if (Toets() == nullptr || leerling_ == nullptr || Toets()->Groep() == nullptr) return nullptr;
  return Toets()->Groep()->Punten()->FindPunt(leerling_, Toets());
}

// The score lookup is cached and refreshed whenever PuntKeyGeneration moves on, so repeated
// evaluations for one pupil search the score list only once per generation.
TBasePunt* TPuntToetsVariable::Punt() const {
  if (generation_ != PuntKeyGeneration()) {
    punt_ = FindPunt();
    generation_ = PuntKeyGeneration();
  }
  return punt_;
}

bool TPuntToetsVariable::HasValue() const {
  TBasePunt* punt = Punt();
  return punt != nullptr && !punt->IsEmpty();
}

TFixed TPuntToetsVariable::GetValue() const {
  if (!HasValue()) return TFixed();
  // HasValue has just called Punt, so punt_ is current here.
  return punt_->CurrentValue()->GetAsFloat();
}

bool TPuntToetsVariable::IsNull() const { return !HasValue(); }

TFixed TPuntToetsVariable::Evaluate(bool& isNull) const {
  isNull = !HasValue();
  return isNull ? TFixed() : punt_->CurrentValue()->GetAsFloat();
}

// A column contributes its maximum when the pupil's score is filled in or is a calculated score,
// even an empty calculated one; otherwise it contributes the default value.
TFixed TPuntMaxToetsVariable::GetValue() const {
  TBasePunt* punt = Punt();
  if (punt == nullptr) return TFixed();
  if (punt->IsBerekend() || !punt->IsEmpty()) return Toets()->Maximum();
  return TFixed();
}

TFixed TPuntMaxToetsVariable::Evaluate(bool& isNull) const {
  TBasePunt* punt = Punt();
  // A calculated but empty score reports isNull yet still returns the column maximum.
  isNull = punt == nullptr || punt->IsEmpty();
  if (punt != nullptr && (punt->IsBerekend() || !isNull)) return Toets()->Maximum();
  return TFixed();
}

// ---------------------------------------------------------------- expressions

TBerekenToetsExpression::~TBerekenToetsExpression() {
  ClearTree();
  ClearVariables();
}

void TBerekenToetsExpression::InitVariables() {
  ClearVariables();
  // tableMade_ stays set even after ClearVariables empties the table.
  tableMade_ = true;
}

void TBerekenToetsExpression::ClearVariables() {
  table_.clear();
  variables_.clear();
}

void TBerekenToetsExpression::Parse(const std::string& text) {
  // The cached text is invalidated so CachedText renders the new tree; on a failed parse the
  // variables are cleared and the error passes on to the caller.
  ClearTree();
  textKnown_ = false;
  InitVariables();
  try {
    TExpression::Parse(text);
  } catch (...) {
    ClearVariables();
    throw;
  }
}

TCustomVariable* TBerekenToetsExpression::CreateVariable(const std::string& name) {
  // Names are looked up case-insensitively, so "Toets1" and "toets1" share one variable.
  const std::string key = LowerCase(name);
  if (auto it = table_.find(key); it != table_.end()) return it->second;
  TToetsVariable* result = nullptr;
  if (toets_ != nullptr && toets_->Groep() != nullptr) {
    // Only numerical columns of the same group and subject, other than the column itself, whose
    // code matches the name ignoring case become variables; if several match, each is created and
    // owned by variables_, but the table and the result keep the last one.
    for (TtiObject* item : *toets_->Groep()->Toetsen()) {
      auto* column = static_cast<TBaseToets*>(item);
      if (column == toets_ || column->Vak() != toets_->Vak() || column->GetValueType() != vtNumerical ||
          !SameText(column->Code(), name))
        continue;
      variables_.push_back(CreateToetsVariable(column));
      result = variables_.back().get();
      table_[LowerCase(column->Code())] = result;
    }
  }
  if (result != nullptr) return result;
  // A name that matches no column is left to the base expression.
  return TExpression::CreateVariable(name);
}

const std::string& TBerekenToetsExpression::CachedText() {
  if (!textKnown_) {
    // The rendered text is computed once per parse; a render that throws leaves empty text and
    // sets textFailed_, which callers treat as no formula.
    try {
      text_ = AsString();
      textFailed_ = false;
    } catch (const Exception&) {
      text_.clear();
      textFailed_ = true;
    }
    textKnown_ = true;
  }
  return text_;
}

void TBerekenPuntExpression::SetLeerling(TLeerling* leerling) {
  if (leerling == leerling_) return;
  leerling_ = leerling;
  // Every variable made by CreateToetsVariable in this class is a TPuntToetsVariable, which the
  // cast relies on.
  for (const auto& variable : Variables()) static_cast<TPuntToetsVariable*>(variable.get())->SetLeerling(leerling);
}

std::unique_ptr<TToetsVariable> TBerekenPuntExpression::CreateToetsVariable(TBaseToets* toets) {
  auto variable = std::make_unique<TPuntToetsVariable>(toets);
  // A variable made after a pupil was chosen starts on that pupil instead of waiting for the next
  // pupil change.
  variable->SetLeerling(leerling_);
  return variable;
}

std::unique_ptr<TToetsVariable> TValidateToetsExpression::CreateToetsVariable(TBaseToets* toets) {
  // Validation only needs the names to resolve to columns, so plain variables without values
  // suffice.
  return std::make_unique<TToetsVariable>(toets);
}

std::unique_ptr<TToetsVariable> TBerekenToetsMaxExpression::CreateToetsVariable(TBaseToets* toets) {
  return std::make_unique<TToetsMaxVariable>(toets);
}

std::unique_ptr<TToetsVariable> TBerekenToetsLLMaxExpression::CreateToetsVariable(TBaseToets* toets) {
  auto variable = std::make_unique<TPuntMaxToetsVariable>(toets);
  variable->SetLeerling(leerling_);
  return variable;
}

// ---------------------------------------------------------------- calculated columns

const TtiPropertyTable& TBerekenToets::ClassProperties() {
  using C = TBerekenToets;
  // Built once on first use; the 512 limit on Formule matches the length check in IsValid.
  static const TtiPropertyTable table = tiProperties<C>()
                                            .Boolean("Doorgestuurd", &C::Doorgestuurd, &C::SetDoorgestuurd)
                                            .Text("Formule", &C::Formule, &C::SetFormule, 512)
                                            .ObjectList("PeriodeBronnen", &C::PeriodeBronnen)
                                            .ObjectList("VakOnderdeelBronnen", &C::VakOnderdeelBronnen);
  return table;
}

TBerekenToets::TBerekenToets(TtiObject* owner)
    : TBaseToets(owner),
      periodeBronnen_(std::make_unique<TBronList>(this, true, TBronSubTypes{bstPeriode})),
      vakOnderdeelBronnen_(std::make_unique<TBronList>(this, true, TBronSubTypes{bstVakOnderdeel})) {}

TBerekenToets::~TBerekenToets() = default;

void TBerekenToets::SetDoorgestuurd(bool value) {
  // Bit 1 of the flags holds Doorgestuurd; the other bits are kept.
  SetFlags(value ? (Flags() | 1u) : (Flags() & ~1u));
  // Whether the values went to the report changes none of them.
  MarkDirtyKeepingValues();
}

void TBerekenToets::SetRapportPeriode(std::unique_ptr<TRapportPeriode> periode) {
  if (periode.get() == rapportPeriode_.get()) return;
  rapportPeriode_ = std::move(periode);
  // The column becomes owner of the report period it now holds.
  if (rapportPeriode_) rapportPeriode_->SetOwner(this);
  MarkDirty();
}

void TBerekenToets::DropExpressions() {
  puntExpression_.reset();
  maxExpression_.reset();
  llMaxExpression_.reset();
}

void TBerekenToets::CheckFormuleGeneration() {
  // Without a group the generation is 0; when the group's formula generation differs from the one
  // parsed against, all three expressions are dropped so column names are resolved again on next
  // use.
  const uint64_t generation = Groep() ? Groep()->FormuleGeneration() : 0;
  if (generation == parsedGeneration_) return;
  DropExpressions();
  parsedGeneration_ = generation;
}

TBerekenToetsExpression* TBerekenToets::GetMaxExpression() {
  CheckFormuleGeneration();
  // Parsed lazily; stays null while the formula is empty.
  if (!maxExpression_ && !formule_.empty()) maxExpression_ = MakeParsed<TBerekenToetsMaxExpression>(this, formule_);
  return maxExpression_.get();
}

// Evaluates the formula over the referenced columns' maxima, so "A+B" with maxima 10 and 20 gives
// 30; an empty formula, unrenderable text or any evaluation error gives the default value.
TFixed TBerekenToets::GetFormuleMaximum() {
  TBerekenToetsExpression* expression = GetMaxExpression();
  if (expression == nullptr || expression->CachedText().empty()) return TFixed();
  try {
    bool isNull;
    return expression->Evaluate(isNull);
  } catch (const Exception&) {
    return TFixed();
  }
}

// Like the formula maximum, but only columns where this pupil has a filled or calculated score
// count, so a missing operand lowers the pupil's maximum.
TFixed TBerekenToets::GetLeerlingMaximum(TLeerling* leerling) {
  if (formule_.empty()) return TFixed();
  CheckFormuleGeneration();
  if (!llMaxExpression_) llMaxExpression_ = MakeParsed<TBerekenToetsLLMaxExpression>(this, formule_);
  llMaxExpression_->SetLeerling(leerling);
  if (llMaxExpression_->CachedText().empty()) return TFixed();
  try {
    bool isNull;
    return llMaxExpression_->Evaluate(isNull);
  } catch (const ECalculationCycle&) {
    throw;
  } catch (const Exception&) {
    return TFixed();
  }
}

void TBerekenToets::SetMaximum(TFixed value) {
  // A default value asks for the maximum the formula itself yields.
  if (value == TFixed()) value = GetFormuleMaximum();
  TBaseToets::SetMaximum(value);
}

void TBerekenToets::SetFormule(const std::string& text) {
  if (text == formule_) return;
  // While loading, the formula is stored without recomputing the maximum or marking the column
  // dirty; CountChange still records that its values changed.
  if (loading_) {
    formule_ = text;
    DropExpressions();
    // Unmarked, yet the column's values change.
    CountChange();
    return;
  }
  // The stored maximum follows the formula only when it was unset or equal to the old formula's
  // maximum: old "A+B" at 30 with stored 30 and new "A" at 10 stores 10, while a stored 20 is
  // kept.
  const TFixed oldMaximum = GetFormuleMaximum();
  formule_ = text;
  maxExpression_.reset();
  llMaxExpression_.reset();
  const TFixed newMaximum = GetFormuleMaximum();
  if (Maximum() == TFixed() || Maximum() == oldMaximum) StoreMaximum(newMaximum);
  puntExpression_.reset();
  MarkDirty();
}

bool TBerekenToets::CalculatePunt(std::unique_ptr<TPuntValue>& value, TLeerling* leerling) {
  // Entered again while this column is already being worked out means its formula reached itself,
  // so a cycle is raised instead of recursing without end.
  if (evaluating_ > 0) {
    ++gCyclesMet;
    throw ECalculationCycle(this);
  }
  TEvaluationGuard guard(evaluating_);
  ++gCalculations;
  try {
    return Calculate(value, leerling);
  } catch (const ECalculationCycle& e) {
    // A cycle found by another column passes on until it reaches that column's own CalculatePunt,
    // where it is swallowed and that pupil gets no value.
    if (e.Column() != this) throw;
  } catch (const Exception&) {
    // A missing operand or a division by zero: the pupil has no value.
  }
  value.reset();
  return false;
}

bool TBerekenToets::Calculate(std::unique_ptr<TPuntValue>& value, TLeerling* leerling) {
  CheckFormuleGeneration();
  if (!puntExpression_) puntExpression_ = MakeParsed<TBerekenPuntExpression>(this, formule_);
  const std::string& text = puntExpression_->CachedText();
  // An empty rendering or a formula rendered as "0" counts as no formula and gives the pupil no
  // value.
  const bool present = !text.empty() && text != "0";
  if (present) {
    puntExpression_->SetLeerling(leerling);
    if (!llMaxExpression_) llMaxExpression_ = MakeParsed<TBerekenToetsLLMaxExpression>(this, formule_);
    llMaxExpression_->SetLeerling(leerling);
  }
  bool isNull = true;
  TFixed number;
  if (present) number = puntExpression_->Evaluate(isNull);
  if (isNull) {
    value.reset();
    return false;
  }
  const TFixed own = GetLeerlingMaximum(leerling);
  // Scales the result to the column maximum when the pupil's own maximum differs and is not the
  // default: with "A+B", column maximum 30, and only A scored at 7 of 10, own is 10 and the value
  // becomes 7 × 30 / 10 = 21.
  if (own != Maximum() && own != TFixed()) number = MulDiv(number, Maximum(), own);
  // An existing numerical value object is reused; any other kind is replaced by a new float value.
  if (!value || value->GetValueType() != vtNumerical) value = std::make_unique<TFloatPuntValue>();
  // Working a value out is no change of the model: nothing is marked or told.
  static_cast<TFloatPuntValue*>(value.get())->StoreCalculated(number);
  return true;
}

bool TBerekenToets::DependsOn(const TBaseToets* toets) {
  // The visited list stops the depth-first walk from looping through columns whose formulas refer
  // to each other.
  std::vector<const TBerekenToets*> visited;
  return DependsOnVisiting(toets, visited);
}

bool TBerekenToets::DependsOnVisiting(const TBaseToets* toets, std::vector<const TBerekenToets*>& visited) {
  // A column already visited answers false here; the search goes on through the remaining
  // variables.
  if (std::find(visited.begin(), visited.end(), this) != visited.end()) return false;
  visited.push_back(this);
  // Stale expressions are dropped first so the walk follows the current column names.
  CheckFormuleGeneration();
  TBerekenToetsExpression* expression = nullptr;
  // An expression that already has a variable table is reused before parsing the maximum
  // expression anew.
  if (maxExpression_ && maxExpression_->HasTable()) expression = maxExpression_.get();
  else if (llMaxExpression_ && llMaxExpression_->HasTable()) expression = llMaxExpression_.get();
  else expression = GetMaxExpression();
  if (expression == nullptr) return false;
  const auto& variables = expression->Variables();
  for (auto it = variables.rbegin(); it != variables.rend(); ++it) {
    TBaseToets* column = (*it)->Toets();
    if (column == toets) return true;
    if (auto* bereken = dynamic_cast<TBerekenToets*>(column); bereken && bereken->DependsOnVisiting(toets, visited))
      return true;
  }
  return false;
}

bool TBerekenToets::ValidateFormule(TtiObjectErrors& errors, const std::string& text) const {
  // The cast is needed only because the expression constructor takes a non-const column.
  TValidateToetsExpression expression(const_cast<TBerekenToets*>(this));
  try {
    expression.Parse(text);
    if (expression.HasUnreadText()) throw EExpression(4, "Haakje sluiten zonder haakje openen");
    // Every operation must have its operands, or the formula cannot be worked out.
    expression.AsString();
    return true;
  } catch (const EExpression& e) {
    std::string message = e.Message();
    // For code 6 only the text after " : " is kept and given the message about an unknown or
    // non-numerical grading, so "x : foo" becomes "Onbekende of niet numerieke beoordeling : foo".
    if (e.Code == 6) {
      const size_t at = message.find(" : ");
      message = "Onbekende of niet numerieke beoordeling : " + (at == std::string::npos ? message : message.substr(at + 3));
    }
    errors.AddError("Fout in formule : " + message);
  } catch (const Exception& e) {
    errors.AddError("Fout in formule : " + e.Message());
  }
  return false;
}

bool TBerekenToets::CanDelete(std::string& reason) {
  // A column holding report points refuses deletion before the base class's checks run.
  if (rapportPeriode_) {
    reason = "Een kolom met punten voor het rapport mag niet verwijderd worden.";
    return false;
  }
  return TBaseToets::CanDelete(reason);
}

std::unique_ptr<TBaseToetsMemento> TBerekenToets::MementoClass() const {
  return std::make_unique<TBerekenToetsMemento>();
}

void TBerekenToets::SaveToMemento(TBaseToetsMemento& memento) const {
  TBaseToets::SaveToMemento(memento);
  auto& m = static_cast<TBerekenToetsMemento&>(memento);
  m.Formule = formule_;
  m.RapportPeriode.reset();
  // The report period is copied into a new object so the memento does not share this column's
  // period.
  if (rapportPeriode_) {
    m.RapportPeriode = std::make_unique<TRapportPeriode>();
    m.RapportPeriode->CopyFrom(*rapportPeriode_);
  }
}

void TBerekenToets::RestoreToetsMemento(const TBaseToetsMemento& memento) {
  RestoreBase(memento);
  // A memento of another column kind restores only the base fields; the formula is set directly,
  // so the maximum is not recomputed as SetFormule would do.
  if (auto* m = dynamic_cast<const TBerekenToetsMemento*>(&memento)) {
    formule_ = m->Formule;
    if (m->RapportPeriode) {
      if (!rapportPeriode_) rapportPeriode_ = std::make_unique<TRapportPeriode>(this);
      rapportPeriode_->CopyFrom(*m->RapportPeriode);
    } else {
      rapportPeriode_.reset();
    }
  }
  DropExpressions();
  MarkDirty();
}

bool TBerekenToets::IsValid(TtiObjectErrors& errors) const {
  // All checks run and add their errors to the list; the result is only whether any error was
  // added.
  TBaseToets::IsValid(errors);
  ValidateFormule(errors, formule_);
  if (rapportPeriode_) rapportPeriode_->IsValid(errors);
  else CheckNotEmpty(formule_, "Formule", errors);
  if (!formule_.empty()) CheckMaxLength(formule_, "Formule", errors, 512);
  return errors.Count() == 0;
}

// ---------------------------------------------------------------- visible columns

TDateTime EasterSunday(int year) {
  // Integer arithmetic on the Gregorian calendar; the integer division for the month gives 3 or 4,
  // and the day is the remainder plus one.
  const int a = year % 19;
  const int b = year / 100;
  const int c = year % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int day = (h + l - 7 * m + 114) % 31 + 1;
  return EncodeDate(year, month, day);
}

// From September onward a date is in trimester 0; before September, up to and including Easter
// Sunday of that calendar year it is 1, after it 2.
int TrimesterOf(TDateTime datum) {
  int year, month, day;
  DecodeDate(datum, year, month, day);
  if (month >= 9) return 0;
  int eYear, eMonth, eDay;
  DecodeDate(EasterSunday(year), eYear, eMonth, eDay);
  if (month > eMonth || (month == eMonth && day > eDay)) return 2;
  return 1;
}

// The type filter does not own its types; this list watches the filter so changes to it rebuild
// the visible columns.
TBuildToetsList::TBuildToetsList() : typeFilter_(std::make_unique<TTypeBeoordelingList>(nullptr, false)) {
  typeFilter_->AttachObserver(this);
}

TBuildToetsList::~TBuildToetsList() { typeFilter_->DetachObserver(this); }

// Each setter signals observers only when the value actually changes.
void TBuildToetsList::SetToetsen(TBaseToetsList* toetsen) {
  if (toetsen == toetsen_) return;
  toetsen_ = toetsen;
  SignalChanged();
}

void TBuildToetsList::SetPuntBronFilter(TPuntBronSet filter) {
  if (filter == puntBronFilter_) return;
  puntBronFilter_ = filter;
  SignalChanged();
}

void TBuildToetsList::SetTrimesterFilter(TTrimesterSet filter) {
  if (filter == trimesterFilter_) return;
  trimesterFilter_ = filter;
  SignalChanged();
}

void TBuildToetsList::Update(TtiObject* subject, TNotifyOperation operation) {
  if (subject == typeFilter_.get()) {
    if (operation == noFree) return;
    // The filter holds the types without owning them: each is watched, so a
    // deleted type leaves the filter instead of staying behind as a dangling pointer.
    for (TtiObject* item : *typeFilter_) item->AttachObserver(this);
    SignalChanged();
  } else if (operation == noFree && typeFilter_->IndexOf(subject) >= 0) {
    typeFilter_->Remove(subject);
  }
}

bool TBuildToetsList::Accept(const TBaseToets& toets) const {
  // Only dated columns are filtered by trimester: with an empty trimester filter every dated
  // column is rejected, while undated columns always pass this test.
  if (std::nearbyint(toets.Datum()) != 0) {
    if (trimesterFilter_.Empty()) return false;
    if (!trimesterFilter_.Contains(TrimesterOf(toets.Datum()))) return false;
  }
  // An empty source filter accepts every column.
  if (!puntBronFilter_.Empty() && !puntBronFilter_.Contains(toets.GetPuntBron())) return false;
  // Types are matched by OID, and a column without a type passes the type filter.
  if (typeFilter_->Count() > 0 && toets.TypeBeoordeling() != nullptr) {
    bool found = false;
    for (TtiObject* item : *typeFilter_)
      if (item->OID() == toets.TypeBeoordeling()->OID()) found = true;
    if (!found) return false;
  }
  return true;
}

void TBuildToetsList::Build(TBaseToetsList& target) const {
  // The target is emptied even when there is no source list.
  target.Clear();
  if (toetsen_ == nullptr) return;
  std::vector<std::pair<std::string, TBaseToets*>> keyed;
  for (TtiObject* item : *toetsen_) {
    auto* toets = static_cast<TBaseToets*>(item);
    if (!Accept(*toets)) continue;
    // The key is the date as yyyymmdd followed by the code, lowercased, so columns sort by date
    // and then by code ignoring case.
    keyed.emplace_back(LowerCase(FormatDateTime("yyyymmdd", toets->Datum()) + toets->Code()), toets);
  }
  // stable_sort keeps equal keys in the order of the source list.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : keyed) target.Add(static_cast<TtiObject*>(entry.second));
}

}  // namespace notilo
