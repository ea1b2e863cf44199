// Expressions evaluated the way reports evaluate them: as a memo text laid
// out with a data source and the template's variables.
#include <gtest/gtest.h>

#include "base/format.h"
#include "base/regional.h"

#include "report/rptexpr.h"
#include "report/rptlayout.h"
#include "tests/report/report_fixture.h"

namespace notilo {
namespace {

// One row: Naam is the text "Jan", Punt is the text "7,5" (not a number), and Leeg is empty. Cases
// can therefore test text-to-number conversion.
class ExpressionTest : public testing::Test {
protected:
  void SetUp() override {
    // The comma separator is why "10 / 4" shows "2,5" and why the text "7,5" reads as 7.5.
    RegionalSettings().DecimalSeparator = ',';
    rows_ = std::make_unique<TReportTableDataSource>(std::vector<std::string>{"Naam", "Punt", "Leeg"});
    rows_->AddRow({TReportValue::Text("Jan"), TReportValue::Text("7,5"), TReportValue::Text("")});
  }

  // The text a memo holding "[expression]" shows.
  std::string Eval(const std::string& expression, std::vector<TReportVariable> variables = {}) {
    TReportTemplate t;
    t.Variables = std::move(variables);
    TReportBand* band = t.AddBand(TBandType::ReportTitle);
    test::AddMemo(*band, "Memo1", "[" + expression + "]", 0, 0, 180, 6)->WordWrap = false;
    auto prepared = PrepareReport(t, {{"Main", rows_.get()}}, {});
    // .at throws if the prepared report has no page or no line.
    return test::PageLines(prepared->Pages.at(0)).at(0);
  }

  std::unique_ptr<TReportTableDataSource> rows_;
};

struct TCase {
  const char* Expression;
  const char* Expected;
};

// Each expression becomes a memo "[expression]". The cases cover precedence, text versus number
// comparison ('2' < '10' is False as text), IF evaluating only the taken branch (1 / 0 is never
// reached), FormatFloat rounding halves away from zero, and limits in Copy.
TEST_F(ExpressionTest, EvaluatesOperatorsFunctionsAndFields) {
  const TCase cases[] = {
      // precedence and arithmetic
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"10 - 4 - 3", "3"},
      {"10 / 4", "2,5"},
      {"-2 * -3", "6"},
      {"7 mod 3", "1"},
      {"7 div 2", "3"},
      {"2 + 3 = 5", "True"},
      // comparisons: numbers as numbers, texts as texts
      {"2 < 10", "True"},
      {"'2' < '10'", "False"},
      {"'abc' <> 'abd'", "True"},
      {"3 >= 3", "True"},
      {"Main.Punt > 7", "True"},
      {"Main.Leeg = ''", "True"},
      {"not (1 > 2)", "True"},
      {"1 < 2 and 2 < 1", "False"},
      {"1 > 2 or 2 > 1", "True"},
      // concatenation
      {"'Jan' + ' ' + 'Jansen'", "Jan Jansen"},
      {"'Nr ' + 5", "Nr 5"},
      {"Main.Naam + '!'", "Jan!"},
      {"'it''s'", "it's"},
      // fields by name, ignoring case, also in brackets
      {"main.NAAM", "Jan"},
      {"[MAIN.naam]", "Jan"},
      // IF evaluates only the branch it takes
      {"IF(1 > 2, 'ja', 'nee')", "nee"},
      {"IF(Main.Leeg = '', '-', Main.Leeg)", "-"},
      {"IF(1 = 1, 'ok', 1 / 0)", "ok"},
      {"if([Main.Punt] >= 5.5, 'voldoende', 'onvoldoende')", "voldoende"},
      // FormatFloat rounds halves away from zero on the decimal digits
      {"FormatFloat('0.00', 7.125)", "7,13"},
      {"FormatFloat('0.00', 2.675)", "2,68"},
      {"FormatFloat('##0.##', 7.5)", "7,5"},
      {"FormatFloat('##0.##', 0)", "0"},
      {"FormatFloat('#,##0.0', 1234567.25)", "1.234.567,3"},
      {"FormatFloat('0', 2.5)", "3"},
      {"FormatFloat('0.00', -0.001)", "0,00"},
      {"FormatFloat('0.0', -1.25)", "-1,3"},
      {"FormatFloat('0.00', StrToFloat(Main.Punt))", "7,50"},
      // other built-ins
      {"StrToFloat('7,5') + 1", "8,5"},
      {"UpperCase('abc') + LowerCase('DEF')", "ABCdef"},
      {"Copy('Notiloje', 1, 4)", "Noti"},
      {"Copy('abc', 2, 99999999999999999999)", "bc"},
      {"Copy('abc', 99999999999999999999, 1)", ""},
      {"Copy('abc', -5, 2)", "ab"},
      {"Length('één')", "3"},
      {"Pos('lo', 'Notiloje')", "5"},
      {"Trim('  x  ')", "x"},
      {"Round(2.5) + Trunc(2.7) + Abs(-1)", "6"},
      {"Max(3, 4) - Min(3, 4)", "1"},
      {"IntToStr(12.9)", "12"},
      {"0.1 + 0.2", "0,3"},
      // page and line counters
      {"PAGE#", "1"},
      {"TOTALPAGES", "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expression);
    EXPECT_EQ(Eval(c.Expression), c.Expected);
  }
}

TEST_F(ExpressionTest, VariablesHoldExpressions) {
  std::vector<TReportVariable> variables = {
      {"Basis", "21"}, {"Dubbel", "[Basis] * 2"}, {"PuntDecimals", "'00'"}, {"Leeg", ""}, {"HideKlas", "1"}};
  // Dubbel is itself an expression over Basis: 21 * 2 gives 42. "DUBBEL + basis" gives 42 + 21 =
  // 63, with names matched regardless of case.
  EXPECT_EQ(Eval("Dubbel", variables), "42");
  EXPECT_EQ(Eval("DUBBEL + basis", variables), "63");
  // PuntDecimals holds the text '00', so the format becomes '0.00' and 6 shows as "6,00".
  EXPECT_EQ(Eval("FormatFloat('0.' + PuntDecimals, 6)", variables), "6,00");
  EXPECT_EQ(Eval("'<' + Leeg + '>'", variables), "<>");
  EXPECT_EQ(Eval("IF(HideKlas = 1, 'verborgen', 'getoond')", variables), "verborgen");
  // HideKlas holds 1: it equals the number 1 above, and the bracketed form here also equals the
  // text '1'.
  EXPECT_EQ(Eval("IF([HideKlas] = '1', 'ja', 'nee')", variables), "ja");
}

TEST_F(ExpressionTest, RegisteredFunctionsAreCalledAndListed) {
  ReportFunctions().Register({"IsNumerical", "Conversion functions", "Is the argument numerical", 1, 1,
                              [](const std::vector<TReportValue>& args) {
                                double value = 0;
                                return TReportValue::Boolean(TryReadReportNumber(args[0].AsText(), value));
                              }});
  // True because of the comma separator set in SetUp.
  EXPECT_EQ(Eval("IsNumerical('7,5')"), "True");
  EXPECT_EQ(Eval("ISNUMERICAL(Main.Naam)"), "False");
  // Main.Punt is the text "7,5": IsNumerical is true, so it is converted and formatted as "7,5".
  EXPECT_EQ(Eval("IF(IsNumerical(Main.Punt), FormatFloat('0.0', StrToFloat(Main.Punt)), Main.Punt)"), "7,5");
  // Found with a lower-case name that differs from the registered one.
  const TReportFunction* found = ReportFunctions().Find("isnumerical");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Category, "Conversion functions");
  EXPECT_EQ(found->Description, "Is the argument numerical");
  bool listed = false;
  for (const TReportFunction* f : ReportFunctions().Functions()) listed = listed || f == found;
  EXPECT_TRUE(listed);
}

// Each message must name its cause and also the memo "Memo1", so errors can be traced to the
// template object.
TEST_F(ExpressionTest, FailuresNameTheirCause) {
  const TCase cases[] = {
      {"Main.Onbekend", "Unknown field \"Main.Onbekend\""},
      {"Onbekend", "Unknown name \"Onbekend\""},
      {"Andere.Naam", "Unknown name \"Andere.Naam\""},
      {"1 +", "Unexpected end"},
      {"(1 + 2", "Expected \")\""},
      {"'open", "Missing \"]\""},
      {"1 / 0", "Division by zero"},
      {"Foo(1)", "Unknown function \"Foo\""},
      {"Copy('a')", "Wrong number of arguments for Copy"},
      {"'abc' * 2", "\"abc\" is not a number"},
      {"Zelf", "Variable \"Zelf\" refers to itself"},
      {"1 ? 2", "Unexpected \"?\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expression);
    try {
      // Every case gets the self-referring variable Zelf; only the "Zelf" case evaluates it.
      Eval(c.Expression, {{"Zelf", "[Zelf] + 1"}});
      ADD_FAILURE() << "no error";
    } catch (const EReportExpression& e) {
      EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("Memo1"), std::string::npos) << e.Message();
    }
  }
}

// A hostile template must get an error, not exhaust the stack while the
// expression is read, evaluated or freed.
TEST_F(ExpressionTest, ExpressionsNestedTooDeeplyAreRefused) {
  // 100000 levels each of parentheses, brackets, unary minus, not and nested calls, plus a flat
  // chain of 100000 additions. Each one must be refused with "nested too deeply".
  const int n = 100000;
  std::string chain = "1";
  for (int i = 0; i < n; ++i) chain += " + 1";
  const std::string cases[] = {
      std::string(n, '(') + "1" + std::string(n, ')'),
      std::string(n, '[') + "1" + std::string(n, ']'),
      std::string(n, '-') + "1",
      [&] {
        std::string nots;
        for (int i = 0; i < n; ++i) nots += "not ";
        return nots + "True";
      }(),
      [&] {
        std::string calls;
        for (int i = 0; i < n; ++i) calls += "Abs(";
        return calls + "1" + std::string(n, ')');
      }(),
      chain,
  };
  for (const std::string& expression : cases) {
    SCOPED_TRACE(expression.substr(0, 20));
    try {
      Eval(expression);
      ADD_FAILURE() << "no error";
    } catch (const EReportExpression& e) {
      EXPECT_NE(e.Message().find("nested too deeply"), std::string::npos) << e.Message().substr(0, 200);
    }
  }
  // Fifty levels plus two more additions are accepted, giving 1 + 1 + 1 = 3.
  EXPECT_EQ(Eval(std::string(50, '(') + "1" + std::string(50, ')') + " + 1 + 1"), "3");

  std::vector<TReportVariable> variables;
  // V0 refers to V1, which refers to V2, and so on up to V20000 = 7. Starting from V0 takes 20000
  // hops and is refused; starting from V19950 takes only 50 and yields 7.
  for (int i = 0; i < 20000; ++i) variables.push_back({Format("V%d", i), Format("[V%d]", i + 1)});
  variables.push_back({"V20000", "7"});
  try {
    Eval("V0", variables);
    ADD_FAILURE() << "no error";
  } catch (const EReportExpression& e) {
    EXPECT_NE(e.Message().find("nested too deeply"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Eval("V19950", variables), "7");
}

TEST(ReportTextTest, SplitsTextAndNestedExpressions) {
  TReportText text("Punt: [IF([Main.Punt] = '', '-', '[' + Main.Punt + ']')] van [Max]");
  // Names lists each referenced name in order, repeats included. The brackets inside the string
  // literals '[' and ']' are not read as names.
  EXPECT_EQ(text.Names(), (std::vector<std::string>{"Main.Punt", "Main.Punt", "Max"}));
  EXPECT_THROW(TReportText("Naam: [Main.Naam"), EReportExpression);
  EXPECT_THROW(TReportExpression("'open"), EReportExpression);
}

// Accepts a comma or a point as separator, with surrounding spaces. Rejects empty text, letters,
// several separators, an inner space, a lone minus and exponent notation.
TEST(ReportValueTest, ReadsNumbersInEitherNotation) {
  RegionalSettings().DecimalSeparator = ',';
  double value = 0;
  EXPECT_TRUE(TryReadReportNumber(" 7,5 ", value));
  EXPECT_DOUBLE_EQ(value, 7.5);
  EXPECT_TRUE(TryReadReportNumber("-3.25", value));
  EXPECT_DOUBLE_EQ(value, -3.25);
  for (const char* bad : {"", "abc", "1,2,3", "7 5", "-", "1e5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TryReadReportNumber(bad, value));
  }
}

}  // namespace
}  // namespace notilo
