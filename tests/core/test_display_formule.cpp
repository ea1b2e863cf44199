/*
 * Tests how TDisplayFormuleList turns a calculated test's formula text into editor rows, each a
 * test with a weight, and back again. The fixture adds three input tests and a calculated test the
 * list is bound to. Read takes a snapshot of the rows as (code, plain weight) pairs, so a round
 * trip through GetFormule and SetFormule can be compared directly. Formulas are written as terms
 * "(weight*'code')" joined by "+".
 */
#include <gtest/gtest.h>

#include "base/regional.h"
#include "core/mdldisplay.h"
#include "tests/core/display_fixture.h"

namespace notilo {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;  // (code, weight)

class FormuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    f.AddIngaveToets("A", vtNumerical, TFixed::FromInt(10));
    f.AddIngaveToets("B", vtNumerical, TFixed::FromInt(20));
    // This code holds the formula's own operators and parentheses, so the quoting must keep them
    // inside the code.
    f.AddIngaveToets("X+(Y)*2", vtNumerical, TFixed::FromInt(5));
    list.BerekenToets = f.AddBerekenToets("TOT", "(1*'A')");
  }
  Items Read() const {
    Items result;
    for (int i = 0; i < list.Count(); ++i) {
      result.emplace_back(list.GetItems(i)->GetCode(), list.GetItems(i)->Weight().ToPlainString());
    }
    return result;
  }
  // Looks a test up by code among the fixture group's tests for the fixture vak.
  TBaseToets* Toets(const char* code) const { return f.groep->Toetsen()->FindByCode(f.vak, code, nullptr); }

  TDisplayFixture f;
  TDisplayFormuleList list;
};

TEST_F(FormuleTest, ItemTexts) {
  TDisplayFormuleItem* item = list.AddToets(Toets("B"));
  EXPECT_EQ(TDisplayFixture::PropertyNames(*item),
            (std::vector<std::string>{"Weight", "Toets", "Code", "Maximum", "TypeBeoordeling"}));
  // A test just added gets weight 1.
  EXPECT_EQ(item->Weight(), TFixed::FromInt(1));
  EXPECT_EQ(item->GetCode(), "B");
  EXPECT_EQ(item->GetMaximum(), TFixed::FromInt(20));
  EXPECT_EQ(item->GetTypeBeoordeling(), "Examen");
  EXPECT_EQ(item->Caption(), "Toets B");
  EXPECT_EQ(list.GetToets(0), Toets("B"));
  // An item without a test gives an empty code, a zero maximum and an empty caption instead of
  // failing.
  TDisplayFormuleItem empty;
  EXPECT_EQ(empty.GetCode(), "");
  EXPECT_EQ(empty.GetMaximum(), TFixed());
  EXPECT_EQ(empty.Caption(), "");
}

TEST_F(FormuleTest, ItemsToFormula) {
  struct Case {
    Items items;
    const char* formule;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"A", "2"}, {"B", "1"}}, "(2*'A')+(1*'B')"},
      {{{"A", "2.5"}, {"B", "0"}}, "(2.5*'A')+(0*'B')"},
      {{{"A", "0.1234"}}, "(0.1234*'A')"},
      {{{"X+(Y)*2", "3"}}, "(3*'X+(Y)*2')"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list.
    list.Clear();
    for (const auto& [code, weight] : c.items) list.AddToets(Toets(code.c_str()))->SetWeight(DispFx(weight.c_str()));
    // The regional separator is a comma; formulas always use ".".
    EXPECT_EQ(list.GetFormule(), c.formule);
    // Parsing the produced formula must rebuild the same rows, with weights such as "0" and
    // "0.1234" kept exactly.
    list.SetFormule(c.formule);
    EXPECT_EQ(Read(), c.items) << c.formule;
  }
}

// The cases expect the parser to allow spaces, to match codes regardless of case ('b' finds B) and
// to accept both decimal separators. Terms after a "-" are dropped. An unquoted code with a weight
// ("2*A") is still read, a weight that is not a number ("x") becomes 1, and a bare code or an
// empty "()" is skipped.
TEST_F(FormuleTest, FormulaToItems) {
  struct Case {
    const char* formule;
    Items items;
  };
  const Case cases[] = {
      {"(2*'A')+(1*'B')", {{"A", "2"}, {"B", "1"}}},
      {" ( 2 * 'A' ) + ( 1*'b' ) ", {{"A", "2"}, {"B", "1"}}},
      {"(2*'A')-(1*'B')", {{"A", "2"}}},
      {"2*A", {{"A", "2"}}},
      {"x*'A'", {{"A", "1"}}},
      {"(2,5*'A')", {{"A", "2.5"}}},
      {"(2.5*'A')", {{"A", "2.5"}}},
      {"A+(1*'B')+()", {{"B", "1"}}},
      {"(4*'X+(Y)*2')+(1*'A')", {{"X+(Y)*2", "4"}, {"A", "1"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    list.SetFormule(c.formule);
    EXPECT_EQ(Read(), c.items) << c.formule;
  }
}

// An unknown code throws with a message naming the vak and the code. The rows parsed before it
// stay, and the row for B that existed before the call is gone.
TEST_F(FormuleTest, UnknownCodeKeepsTheItemsBeforeIt) {
  list.AddToets(Toets("B"));
  try {
    list.SetFormule("(2*'A')+(1*'Q')+(1*'B')");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Kon in vak Wiskunde geen toets vinden met de code Q");
  }
  EXPECT_EQ(Read(), (Items{{"A", "2"}}));
}

}  // namespace
}  // namespace notilo
