// Recalculating a whole group's calculated columns, and parsing and
// evaluating formulas.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "core/mdlnotilo.h"
#include "core/qzexpression.h"

namespace notilo {
namespace {

// 30 pupils x 40 columns: 30 entered columns with every point filled, and 10
// calculated columns each adding 8 weighted entered columns.
struct TGroupFixture {
  // Builds everything under a fresh global TNotilo. The raw pointers kept in the fields are valid
  // only while that global lives, and the destructor clears it.
  TGroupFixture() {
    SetGNotilo(std::make_unique<TNotilo>());
    TNotilo* notilo = GNotilo();
    groep = notilo->Groepen()->AddGroep(true);
    TVak* vak = groep->Vakken()->AddVak(true);
    vak->SetCode("WIS");
    std::vector<TIngaveToets*> entered;
    for (int c = 0; c < 30; ++c) {
      auto toets = std::make_unique<TIngaveToets>();
      toets->InitNew();
      TIngaveToets* raw = toets.get();
      groep->Toetsen()->Add(std::move(toets));
      raw->SetGroep(groep);
      raw->SetVak(vak);
      raw->SetCode(Format("T%d", c));
      raw->SetValueType(vtNumerical);
      // The maximum cycles with the column: c=0 gives 10, c=1 gives 15, c=2 gives 20, c=3 gives 10
      // again.
      raw->SetMaximum(TFixed::FromInt(10 + c % 3 * 5));
      entered.push_back(raw);
    }
    for (int c = 0; c < 10; ++c) {
      std::string formule;
      // Weights cycle 1, 2, 3 and column numbers start at 3c, wrapping at 30. For c=9 the formula
      // begins (1*'T27')+(2*'T28')+(3*'T29')+(1*'T0').
      for (int k = 0; k < 8; ++k) formule += Format("%s(%d*'T%d')", k > 0 ? "+" : "", 1 + k % 3, (c * 3 + k) % 30);
      auto toets = std::make_unique<TBerekenToets>();
      toets->InitNew();
      TBerekenToets* raw = toets.get();
      groep->Toetsen()->Add(std::move(toets));
      raw->SetGroep(groep);
      raw->SetVak(vak);
      raw->SetCode(Format("B%d", c));
      raw->SetFormule(formule);
      calculated.push_back(raw);
    }
    for (int p = 0; p < 30; ++p) {
      TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
      leerling->AddToGroep(groep, 0);
      pupils.push_back(leerling);
      // A point is skipped when (p + code length) % 7 is 0. T0..T9 have length 2 and T10..T29
      // length 3, so pupil 5 misses T0..T9 and pupil 4 misses T10..T29.
      for (TIngaveToets* toets : entered) {
        // Some pupils miss some tests, so the scaling to the maximum runs too.
        if ((p + toets->Code().size()) % 7 == 0) continue;
        TBasePunt* punt = notilo->Punten()->AddPunt(toets, true);
        punt->SetLeerling(leerling);
        groep->Punten()->Add(static_cast<TtiObject*>(punt));
        punt->GetValue()->SetAsFloat(TFixed::FromInt(p % 10));
      }
    }
  }
  ~TGroupFixture() { SetGNotilo(nullptr); }

  TGroep* groep = nullptr;
  std::vector<TBerekenToets*> calculated;
  std::vector<TLeerling*> pupils;
};

void BM_RecalculateGroup(benchmark::State& state) {
  TGroupFixture fixture;
  TBasePuntList* punten = fixture.groep->Punten();
  // Each iteration looks up 10 x 30 = 300 calculated points and sums the non-empty ones;
  // DoNotOptimize keeps the sum from being dropped.
  for (auto _ : state) {
    TFixed total;
    for (TBerekenToets* toets : fixture.calculated)
      for (TLeerling* leerling : fixture.pupils) {
        TBasePunt* punt = punten->FindPunt(leerling, toets);
        if (!punt->IsEmpty()) total += punt->GetValue()->GetAsFloat();
      }
    benchmark::DoNotOptimize(total);
  }
  state.SetLabel("30 pupils x 10 calculated columns");
}
BENCHMARK(BM_RecalculateGroup)->Unit(benchmark::kMicrosecond);

// A variable with a fixed value that is never null, handed to the parser by name through
// OnGetVariable.
class TBenchVariable : public TCustomVariable {
public:
  TBenchVariable(std::string name, TFixed value) : TCustomVariable(std::move(name)), value_(value) {}
  TFixed GetValue() const override { return value_; }
  bool IsNull() const override { return false; }

private:
  TFixed value_;
};

void BM_ParseAndEvaluateFormulas(benchmark::State& state) {
  std::map<std::string, std::unique_ptr<TBenchVariable>> variables;
  for (const char* name : {"A", "B", "C", "D", "E", "F"})
    variables[name] = std::make_unique<TBenchVariable>(name, TFixed::FromInt(name[0] - 'A' + 3));
  std::vector<std::string> formulas;
  for (int i = 0; i < 10000; ++i)
    formulas.push_back(Format("(%d*'A')+(2*B)-C/%d+D*0.%d-(E-F)*-2", i % 7 + 1, i % 5 + 1, i % 9 + 1));
  TExpression expression;
  // Unknown names give nullptr; every name in these formulas is one of the six.
  expression.OnGetVariable = [&](TExpression&, const std::string& name) -> TCustomVariable* {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.get();
  };
  for (auto _ : state) {
    TFixed total;
    for (const std::string& formula : formulas) {
      // One TExpression is reused: each Parse replaces the previous formula, and only non-null
      // results are added.
      expression.Parse(formula);
      if (!expression.IsNull()) total += expression.GetValue();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetLabel("10000 formulas");
}
BENCHMARK(BM_ParseAndEvaluateFormulas)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
