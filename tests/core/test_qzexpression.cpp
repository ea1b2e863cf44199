/*
 * Tests the formula parser TExpression against a fixed table of variables. The fixture's
 * OnGetVariable callback counts each lookup and returns the named TTableVariable, or nullptr so
 * that Parse reports the name as unknown. Parse builds a tree or throws; GetValue, IsNull,
 * Evaluate and AsString then read that tree. Values are TFixed with four decimals, and printed
 * constants use the regional decimal separator, which SetUp sets to a point.
 */
#include "core/qzexpression.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "base/regional.h"

namespace notilo {
namespace {

// Variables with fixed values; a missing value is null.
class TTableVariable : public TCustomVariable {
public:
  // A variable without a value reports null and gives a default TFixed.
  TTableVariable(std::string name, std::optional<double> value) : TCustomVariable(std::move(name)), value_(value) {}
  TFixed GetValue() const override { return value_ ? TFixed::FromDouble(*value_) : TFixed(); }
  bool IsNull() const override { return !value_.has_value(); }

private:
  std::optional<double> value_;
};

class ExpressionTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegionalSettings().DecimalSeparator = '.';
    Add("a", 6);
    Add("b", 2);
    Add("c", 3);
    Add("d", 4);
    Add("n", std::nullopt);
    Add("Toets 1", 5);
    Add("it's", 7);
    // Parse calls this for each occurrence of a name; nullptr marks the name as unknown.
    expr.OnGetVariable = [this](TExpression&, const std::string& name) -> TCustomVariable* {
      ++calls;
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.get();
    };
  }
  void Add(const std::string& name, std::optional<double> value) {
    vars[name] = std::make_unique<TTableVariable>(name, value);
  }

  std::map<std::string, std::unique_ptr<TTableVariable>> vars;
  TExpression expr;
  int calls = 0;
};

// A formula, its expected value, and its expected printed form.
struct ValueCase {
  const char* text;
  const char* value;  // four decimals, "." separator; nullptr when null
  const char* asString;
};

TEST_F(ExpressionTest, FormulasGiveTheirExactValueAndText) {
  // Values keep four decimals: 2/3 gives 0.6667, 0.0003*0.5 gives 0.0002, 0.0001*0.5 gives 0, and
  // the constant 0.00015 already prints as 0.0002. A null operand is dropped from a sum, so n+b is
  // 2, but -, *, / and negation with null give null; in n*(a/(b-b))+c the null product does not
  // fail on the zero divisor and the result is c = 3. Printing brackets products inside sums, and
  // unbalanced brackets are tolerated: "(a+b" reads as a+b and "a)+b" stops at the stray bracket.
  const ValueCase cases[] = {
      {"0", "0", "0"},
      {"0.0", "0", "0"},
      {"1/3", "0.3333", "1 / 3"},
      {"2/3", "0.6667", "2 / 3"},
      {"1/8", "0.125", "1 / 8"},
      {"0.0001 * 0.5", "0", "0.0001 * 0.5"},
      {"0.0003 * 0.5", "0.0002", "0.0003 * 0.5"},
      {"0.00005", "0", "0"},
      {"0.00015", "0.0002", "0.0002"},
      {"2.5e1", "25", "25"},
      {"25E-1", "2.5", "2.5"},
      {"a - 5", "1", "a - 5"},
      {"a -5", "1", "a - 5"},
      {"a-5", "1", "a - 5"},
      {"2*-5", "-10", "2 * -5"},
      {"-5+a", "1", "-5 + a"},
      {"- a", "-6", "-a"},
      {"-(a+b)", "-8", "-(a + b)"},
      {"a*b+c*d", "24", "(a * b) + (c * d)"},
      {"a+b*c*d", "30", "a + (b * c * d)"},
      {"a-b-c", "1", "a - b - c"},
      {"a-(b-c)", "7", "a - (b - c)"},
      {"a*-b+c", "-9", "(a * (-b)) + c"},
      {"a/(b*c)", "1", "a / (b * c)"},
      {"(a+b", "8", "a + b"},
      {"a)+b", "6", "a"},
      {"'Toets 1'+'it''s'", "12", "Toets 1 + it's"},
      {"a , + b", "8", "a + b"},
      {"n+b", "2", "n + b"},
      {"n*(a/(b-b))+c", "3", "(n * (a / (b - b))) + c"},
      {"b-n", nullptr, "b - n"},
      {"n-b", nullptr, "n - b"},
      {"n*b", nullptr, "n * b"},
      {"b/n", nullptr, "b / n"},
      {"n+n", nullptr, "n + n"},
      {"-n", nullptr, "-n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expr.Parse(c.text);
    EXPECT_EQ(expr.AsString(), c.asString);
    bool isNull = false;
    // Evaluate reports null through its argument, which must agree with IsNull.
    const TFixed evaluated = expr.Evaluate(isNull);
    if (c.value) {
      EXPECT_FALSE(expr.IsNull());
      EXPECT_EQ(expr.GetValue().ToPlainString(), c.value);
      EXPECT_FALSE(isNull);
      EXPECT_EQ(evaluated.ToPlainString(), c.value);
    } else {
      EXPECT_TRUE(expr.IsNull());
      EXPECT_TRUE(isNull);
    }
  }
}

TEST_F(ExpressionTest, EmptyTextGivesNoTree) {
  // Blank or whitespace-only text leaves no tree, and the reads then give a default value, null
  // and empty text without throwing.
  for (const char* text : {"", "   ", "\t\r\n"}) {
    expr.Parse(text);
    EXPECT_EQ(expr.Root(), nullptr);
    EXPECT_EQ(expr.GetValue(), TFixed());
    EXPECT_TRUE(expr.IsNull());
    EXPECT_EQ(expr.AsString(), "");
  }
}

TEST_F(ExpressionTest, ConstantTextUsesTheRegionalSeparator) {
  RegionalSettings().DecimalSeparator = ',';
  // The formula written with a point still parses after the separator becomes a comma, and the
  // printed constant uses the comma.
  expr.Parse("a*0.25");
  EXPECT_EQ(expr.AsString(), "a * 0,25");
}

struct ErrorCase {
  const char* text;
  int code;
  const char* message;
  bool atParse;  // refused by the parse, else by the evaluation
};

TEST_F(ExpressionTest, ErrorsCarryTheirCodeAndMessage) {
  // A missing operand parses and fails at evaluation, with code 2 for terms (worded differently
  // after + and -) and 3 for factors; two operands with no operator between them are refused by
  // Parse with code 4, and an unknown name with code 6.
  const ErrorCase cases[] = {
      {"a+", 2, "Term is niet toegekend", false},
      {"+a", 2, "Term is niet toegekend", false},
      {"a-", 2, "Term niet toegekend", false},
      {"-()", 2, "Term niet toegekend", false},
      {"*a", 3, "Een factor is niet toegekend", false},
      {"a**b", 3, "Een factor is niet toegekend", false},
      {"a/", 3, "Deeltal en/of deler ontbreekt", false},
      {"a+()", 2, "Term is niet toegekend", false},
      {"()+a", 2, "Term is niet toegekend", false},
      {"a b", 4, "Geen bewerking gevonden", true},
      {"(a)(b)", 4, "Geen bewerking gevonden", true},
      {"a(b*c)", 4, "Geen bewerking gevonden", true},
      {"a()", 4, "Geen bewerking gevonden", true},
      {"a+b c", 4, "Getal/kolomnaam gekregen, maar bewerking verwacht", true},
      {"a+b(c)", 4, "Getal/kolomnaam gekregen, maar bewerking verwacht", true},
      {"(a*b)(c*d)", 4, "Getal/kolomnaam gekregen, maar bewerking verwacht", true},
      {"a+b()", 4, "Getal/kolomnaam gekregen, maar bewerking verwacht", true},
      {"a+onbekend", 6, "Ongekende variabele : onbekend", true},
      {"'Nieuw vak'", 6, "Ongekende variabele : Nieuw vak", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      expr.Parse(c.text);
      ASSERT_FALSE(c.atParse) << "parse passed";
      // Each of the three reads must throw the same error, so a read that throws does not clear
      // the fault for the next.
      for (int step = 0; step < 3; ++step) {
        try {
          if (step == 0) expr.GetValue();
          if (step == 1) expr.IsNull();
          if (step == 2) expr.AsString();
          ADD_FAILURE() << "no error at step " << step;
        } catch (const EExpression& e) {
          EXPECT_EQ(e.Code, c.code);
          EXPECT_EQ(e.Message(), c.message);
        }
      }
    } catch (const EExpression& e) {
      EXPECT_TRUE(c.atParse);
      EXPECT_EQ(e.Code, c.code);
      EXPECT_EQ(e.Message(), c.message);
      // A refused parse leaves no tree.
      EXPECT_EQ(expr.Root(), nullptr);
    }
  }
}

TEST_F(ExpressionTest, FailedParseDropsTheEarlierTree) {
  expr.Parse("a+b");
  // The failing parse drops the a+b tree rather than keeping it.
  EXPECT_THROW(expr.Parse("a b"), EExpression);
  EXPECT_EQ(expr.Root(), nullptr);
  EXPECT_TRUE(expr.IsNull());
}

TEST_F(ExpressionTest, TokenReaderErrorsPassOn) {
  // Token errors such as an unclosed quote, an exponent without digits and a number too large pass
  // out as EParserError and leave no tree.
  EXPECT_THROW(expr.Parse("'open"), EParserError);
  EXPECT_THROW(expr.Parse("1e+"), EParserError);
  EXPECT_THROW(expr.Parse("99999999999999999"), EParserError);
  EXPECT_EQ(expr.Root(), nullptr);
}

// A formula of the longest kind the dialog allows still reads; one far longer
// (as a server could send) is refused instead of exhausting the stack.
TEST_F(ExpressionTest, OverlongFormulasAreRefusedNotOverflowed) {
  std::string allowed = "a";
  while (allowed.size() + 2 <= 512) allowed += "+a";
  // 2000 nested brackets still parse.
  EXPECT_NO_THROW(expr.Parse(allowed));
  EXPECT_NO_THROW(expr.Parse(std::string(2000, '(') + "a" + std::string(2000, ')')));

  std::string chain = "a";
  for (int i = 0; i < 100000; ++i) chain += "+a";
  EXPECT_THROW(expr.Parse(chain), EParserError);
  EXPECT_THROW(expr.Parse(std::string(100000, '(') + "a" + std::string(100000, ')')), EParserError);
  EXPECT_EQ(expr.Root(), nullptr);
}

TEST_F(ExpressionTest, EveryOccurrenceOfANameAsksTheCallback) {
  // The quoted 'a' is a name too, giving three lookups, and the value is 6 + 6 * 6 = 42.
  expr.Parse("a+a*'a'");
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(expr.GetValue().ToPlainString(), "42");
}

TEST_F(ExpressionTest, UnreadTextAfterAnUnmatchedParenthesisIsReported) {
  // Only text after an unmatched closing bracket counts as unread; a bracket at the end or a
  // missing closing bracket leaves nothing unread.
  expr.Parse("a)+b");
  EXPECT_TRUE(expr.HasUnreadText());
  expr.Parse("a)");
  EXPECT_FALSE(expr.HasUnreadText());
  expr.Parse("(a+b");
  EXPECT_FALSE(expr.HasUnreadText());
}

TEST_F(ExpressionTest, OnlyConstantsCanBeSet) {
  TConstant constant(TFixed::FromInt(1));
  constant.SetValue(TFixed::FromInt(3));
  EXPECT_EQ(constant.GetValue(), TFixed::FromInt(3));
  try {
    // A variable refuses SetValue with code 1.
    vars["a"]->SetValue(TFixed::FromInt(3));
    ADD_FAILURE();
  } catch (const EExpression& e) {
    EXPECT_EQ(e.Code, 1);
    EXPECT_EQ(e.Message(), "Kan niet gezet worden");
  }
}

TEST_F(ExpressionTest, DivisionByZeroFails) {
  // Parsing succeeds; the zero divisor throws only when the value is read.
  expr.Parse("a/(b-b)");
  EXPECT_THROW(expr.GetValue(), Exception);
}

TEST(ExpressionWithoutCallback, UnknownNameIsRefused) {
  TExpression expr;
  try {
    // Without a callback every name is unknown, so Parse throws code 6.
    expr.Parse("x");
    ADD_FAILURE();
  } catch (const EExpression& e) {
    EXPECT_EQ(e.Code, 6);
    EXPECT_EQ(e.Message(), "Ongekende variabele : x");
  }
}

}  // namespace
}  // namespace notilo
