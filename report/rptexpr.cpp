/*
 * Compiles report expressions into trees of nodes and evaluates them against a TExprContext,
 * splits template text into literals and bracketed expressions, and keeps the table of named
 * functions that expressions may call. TParser reads tokens by recursive descent, with precedence
 * rising from OR through AND, NOT, comparison, addition and multiplication to signs and primaries.
 * It builds TExprNode subclasses that each record their own depth. TReportExpression owns one such
 * tree and the names it references, and TReportText holds a list of literal and expression pairs.
 * Function calls are bound at parse time by looking names up in the single registry returned by
 * ReportFunctions, which registers the built-ins when first used.
 */
#include "report/rptexpr.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include "base/textutil.h"

namespace notilo {

// Base of every parsed node; Evaluate computes a fresh value from the context on each call, so a
// tree built once can be evaluated again for each context.
class TExprNode {
public:
  virtual ~TExprNode() = default;
  virtual TReportValue Evaluate(TExprContext& context) const = 0;
  // Levels of nodes from this one down; evaluating and freeing recurse that deep.
  int Depth = 1;
};

namespace {

using TNodePtr = std::unique_ptr<TExprNode>;

// Holds a literal from the text (a number, quoted text, TRUE or FALSE) and returns it unchanged
// every time.
class TConstantNode : public TExprNode {
public:
  explicit TConstantNode(TReportValue value) : value_(std::move(value)) {}
  TReportValue Evaluate(TExprContext&) const override { return value_; }

private:
  TReportValue value_;
};

// A bare name not followed by '('; only the context decides at evaluation time what value it
// stands for.
class TNameNode : public TExprNode {
public:
  explicit TNameNode(std::string name) : name_(std::move(name)) {}
  TReportValue Evaluate(TExprContext& context) const override { return context.ResolveName(name_); }

private:
  std::string name_;
};

enum class TOp { Add, Subtract, Multiply, Divide, Mod, Div, Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, And, Or };

// Numbers compare as numbers when one side is a number or boolean and both
// read as numbers; everything else compares as text.
int CompareValues(const TReportValue& a, const TReportValue& b) {
  double x = 0;
  double y = 0;
  // For '10' against 9 the number side makes the comparison numeric and 10 > 9; for '10' against
  // '9' both are text and compare character by character, so '10' sorts first.
  bool numeric = a.IsNumber() || a.IsBoolean() || b.IsNumber() || b.IsBoolean();
  if (numeric && a.TryAsNumber(x) && b.TryAsNumber(y)) return x < y ? -1 : (x > y ? 1 : 0);
  return a.AsText().compare(b.AsText());
}

// Depth comes from the deeper operand, so a chain like 1+1+...+1 grows one level per operator even
// though the parser builds it in a loop.
class TBinaryNode : public TExprNode {
public:
  TBinaryNode(TOp op, TNodePtr left, TNodePtr right) : op_(op), left_(std::move(left)), right_(std::move(right)) {
    Depth = 1 + std::max(left_->Depth, right_->Depth);
  }

  TReportValue Evaluate(TExprContext& context) const override {
    // AND and OR return before both sides are evaluated, and && and || skip the right side when
    // the left decides the result, so 'x <> 0 AND 10 / x > 1' does not divide when x is 0.
    if (op_ == TOp::And) {
      return TReportValue::Boolean(left_->Evaluate(context).AsBoolean() && right_->Evaluate(context).AsBoolean());
    }
    if (op_ == TOp::Or) {
      return TReportValue::Boolean(left_->Evaluate(context).AsBoolean() || right_->Evaluate(context).AsBoolean());
    }
    TReportValue a = left_->Evaluate(context);
    TReportValue b = right_->Evaluate(context);
    switch (op_) {
      case TOp::Add:
        // Plus joins the two texts when either side is text and adds numbers otherwise.
        if (a.IsText() || b.IsText()) return TReportValue::Text(a.AsText() + b.AsText());
        return TReportValue::Number(a.AsNumber() + b.AsNumber());
      case TOp::Subtract: return TReportValue::Number(a.AsNumber() - b.AsNumber());
      case TOp::Multiply: return TReportValue::Number(a.AsNumber() * b.AsNumber());
      case TOp::Divide: {
        double divisor = b.AsNumber();
        if (divisor == 0) throw EReportExpression("Division by zero");
        return TReportValue::Number(a.AsNumber() / divisor);
      }
      case TOp::Mod:
      // Both operands are truncated first; MOD keeps the sign of the left side through fmod, and
      // DIV truncates toward zero: 7 MOD 2 is 1, -7 MOD 2 is -1, 7.9 DIV 2 is 3, and a divisor of
      // 0.5 truncates to 0 and is refused.
      case TOp::Div: {
        double x = std::trunc(a.AsNumber());
        double y = std::trunc(b.AsNumber());
        if (y == 0) throw EReportExpression("Division by zero");
        return TReportValue::Number(op_ == TOp::Mod ? std::fmod(x, y) : std::trunc(x / y));
      }
      case TOp::Equal: return TReportValue::Boolean(CompareValues(a, b) == 0);
      case TOp::NotEqual: return TReportValue::Boolean(CompareValues(a, b) != 0);
      case TOp::Less: return TReportValue::Boolean(CompareValues(a, b) < 0);
      case TOp::Greater: return TReportValue::Boolean(CompareValues(a, b) > 0);
      case TOp::LessEqual: return TReportValue::Boolean(CompareValues(a, b) <= 0);
      case TOp::GreaterEqual: return TReportValue::Boolean(CompareValues(a, b) >= 0);
      default: break;
    }
    return {};
  }

private:
  TOp op_;
  TNodePtr left_;
  TNodePtr right_;
};

class TNegateNode : public TExprNode {
public:
  explicit TNegateNode(TNodePtr operand) : operand_(std::move(operand)) { Depth = 1 + operand_->Depth; }
  TReportValue Evaluate(TExprContext& context) const override {
    return TReportValue::Number(-operand_->Evaluate(context).AsNumber());
  }

private:
  TNodePtr operand_;
};

class TNotNode : public TExprNode {
public:
  explicit TNotNode(TNodePtr operand) : operand_(std::move(operand)) { Depth = 1 + operand_->Depth; }
  TReportValue Evaluate(TExprContext& context) const override {
    return TReportValue::Boolean(!operand_->Evaluate(context).AsBoolean());
  }

private:
  TNodePtr operand_;
};

// IF evaluates only the branch it takes, so the other may hold what would fail.
class TIfNode : public TExprNode {
public:
  TIfNode(TNodePtr condition, TNodePtr then, TNodePtr otherwise)
      : condition_(std::move(condition)), then_(std::move(then)), otherwise_(std::move(otherwise)) {
    Depth = 1 + std::max({condition_->Depth, then_->Depth, otherwise_->Depth});
  }
  TReportValue Evaluate(TExprContext& context) const override {
    return condition_->Evaluate(context).AsBoolean() ? then_->Evaluate(context) : otherwise_->Evaluate(context);
  }

private:
  TNodePtr condition_;
  TNodePtr then_;
  TNodePtr otherwise_;
};

// Every argument is evaluated in order before the call, unlike IF, so an argument that throws
// fails the whole call.
class TCallNode : public TExprNode {
public:
  TCallNode(const TReportFunction* function, std::vector<TNodePtr> args) : function_(function), args_(std::move(args)) {
    // With no arguments Depth stays 1; otherwise it is one more than the deepest argument.
    for (const TNodePtr& arg : args_) Depth = std::max(Depth, 1 + arg->Depth);
  }
  TReportValue Evaluate(TExprContext& context) const override {
    std::vector<TReportValue> values;
    values.reserve(args_.size());
    for (const TNodePtr& arg : args_) values.push_back(arg->Evaluate(context));
    // Register on an existing name assigns into the same entry, so a node already parsed then
    // calls the replacement.
    return function_->Call(values);
  }

private:
  const TReportFunction* function_;
  std::vector<TNodePtr> args_;
};

enum class TTokenKind { End, Number, String, Name, Operator, LeftParen, RightParen, LeftBracket, RightBracket, Comma };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text;
  double Number = 0;
};

// Bytes at or above 0x80 count as letters, so names may carry UTF-8 encoded letters byte by byte.
bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Dots and '#' may follow the first character, so a qualified name such as Orders.Total is one
// Name token.
bool IsNameChar(char c) {
  return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '#';
}

// Deeper expressions are refused: parsing, evaluating and freeing them recurse
// once per level, and a hostile template must not exhaust the stack.
constexpr int kMaxExpressionDepth = 200;

class TParser {
public:
  // Reads the first token at once, so every parse function starts with token_ holding the next
  // unread token.
  TParser(const std::string& text, std::vector<std::string>& names) : text_(text), names_(names) { Advance(); }

  // A complete expression must use up the text: '1 2' stops after 1 and fails on "2", and 'a < b <
  // c' stops after one comparison and fails on the second '<'.
  TNodePtr ParseAll() {
    TNodePtr node = ParseOr();
    if (token_.Kind != TTokenKind::End) Fail("Unexpected \"" + token_.Text + "\"");
    return node;
  }

private:
  // Every error quotes the whole expression text; unwinding frees any half-built nodes.
  [[noreturn]] void Fail(const std::string& what) const {
    throw EReportExpression(what + " in expression \"" + text_ + "\"");
  }

  void Advance() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // Resetting the token first means that reaching the end leaves an End token with empty text.
    token_ = TToken();
    if (pos_ >= text_.size()) return;
    char c = text_[pos_];
    size_t start = pos_;
    // A run of digits and dots is taken as one token, so '1.2.3' reaches TryReadReportNumber
    // whole; a leading dot as in '.5' does not start a number and is refused by the switch below.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.')) ++pos_;
      token_.Kind = TTokenKind::Number;
      token_.Text = text_.substr(start, pos_ - start);
      if (!TryReadReportNumber(token_.Text, token_.Number)) Fail("Invalid number \"" + token_.Text + "\"");
      return;
    }
    // Text is quoted with single quotes, and a doubled quote stands for one, so 'it''s' gives
    // it's; the code knows no other escape.
    if (c == '\'') {
      std::string value;
      ++pos_;
      while (true) {
        if (pos_ >= text_.size()) Fail("Unclosed text");
        if (text_[pos_] == '\'') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            value += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        value += text_[pos_++];
      }
      token_.Kind = TTokenKind::String;
      token_.Text = value;
      return;
    }
    if (IsNameStart(c)) {
      while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
      token_.Kind = TTokenKind::Name;
      token_.Text = text_.substr(start, pos_ - start);
      return;
    }
    ++pos_;
    token_.Text = std::string(1, c);
    switch (c) {
      case '(': token_.Kind = TTokenKind::LeftParen; return;
      case ')': token_.Kind = TTokenKind::RightParen; return;
      case '[': token_.Kind = TTokenKind::LeftBracket; return;
      case ']': token_.Kind = TTokenKind::RightBracket; return;
      case ',': token_.Kind = TTokenKind::Comma; return;
      case '+': case '-': case '*': case '/': case '=':
        token_.Kind = TTokenKind::Operator;
        return;
      case '<': case '>':
        token_.Kind = TTokenKind::Operator;
        // Only '<=', '<>' and '>=' join into two-character operators; '><' is read as '>' then
        // '<'.
        if (pos_ < text_.size() && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>'))) token_.Text += text_[pos_++];
        return;
      default: Fail("Unexpected \"" + token_.Text + "\"");
    }
  }

  // Counts one level of nesting while a parse function recurses.
  class TNesting {
  public:
    // Counts recursion through ParseOr, NOT and sign prefixes, the only places the parser calls
    // itself; parentheses, brackets and function arguments all pass through ParseOr. The
    // destructor undoes the count even when Fail throws.
    explicit TNesting(TParser& parser) : parser_(parser) {
      if (++parser_.nesting_ > kMaxExpressionDepth) parser_.Fail("Expression nested too deeply");
    }
    ~TNesting() { --parser_.nesting_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

  private:
    TParser& parser_;
  };

  // The loops in ParseAnd, ParseAdditive and ParseTerm do not recurse, so TNesting cannot see
  // their chains; Checked rejects the built node instead. With constants at depth 1, 200 plus
  // signs give depth 201 and fail.
  TNodePtr Checked(TNodePtr node) const {
    if (node->Depth > kMaxExpressionDepth) Fail("Expression nested too deeply");
    return node;
  }

  // Keywords are Name tokens compared in capitals, so 'and', 'And' and 'AND' all match.
  bool IsKeyword(const char* word) const {
    return token_.Kind == TTokenKind::Name && UpperCase(token_.Text) == word;
  }

  TNodePtr ParseOr() {
    TNesting nesting(*this);
    TNodePtr left = ParseAnd();
    while (IsKeyword("OR")) {
      Advance();
      left = Checked(std::make_unique<TBinaryNode>(TOp::Or, std::move(left), ParseAnd()));
    }
    return left;
  }

  TNodePtr ParseAnd() {
    TNodePtr left = ParseNot();
    while (IsKeyword("AND")) {
      Advance();
      left = Checked(std::make_unique<TBinaryNode>(TOp::And, std::move(left), ParseNot()));
    }
    return left;
  }

  // NOT binds more loosely than comparison, so 'NOT a = b' means NOT (a = b).
  TNodePtr ParseNot() {
    if (IsKeyword("NOT")) {
      TNesting nesting(*this);
      Advance();
      return Checked(std::make_unique<TNotNode>(ParseNot()));
    }
    return ParseComparison();
  }

  TNodePtr ParseComparison() {
    TNodePtr left = ParseAdditive();
    // At most one comparison is taken, with no loop.
    if (token_.Kind != TTokenKind::Operator) return left;
    static const std::map<std::string, TOp> comparisons = {
        {"=", TOp::Equal}, {"<>", TOp::NotEqual}, {"<", TOp::Less},
        {">", TOp::Greater}, {"<=", TOp::LessEqual}, {">=", TOp::GreaterEqual}};
    auto it = comparisons.find(token_.Text);
    if (it == comparisons.end()) return left;
    Advance();
    return Checked(std::make_unique<TBinaryNode>(it->second, std::move(left), ParseAdditive()));
  }

  TNodePtr ParseAdditive() {
    TNodePtr left = ParseTerm();
    // Left-associative: '10 - 3 - 2' builds (10 - 3) - 2 and gives 5.
    while (token_.Kind == TTokenKind::Operator && (token_.Text == "+" || token_.Text == "-")) {
      TOp op = token_.Text == "+" ? TOp::Add : TOp::Subtract;
      Advance();
      left = Checked(std::make_unique<TBinaryNode>(op, std::move(left), ParseTerm()));
    }
    return left;
  }

  TNodePtr ParseTerm() {
    TNodePtr left = ParseUnary();
    while (true) {
      TOp op;
      if (token_.Kind == TTokenKind::Operator && token_.Text == "*") {
        op = TOp::Multiply;
      } else if (token_.Kind == TTokenKind::Operator && token_.Text == "/") {
        op = TOp::Divide;
      } else if (IsKeyword("MOD")) {
        op = TOp::Mod;
      } else if (IsKeyword("DIV")) {
        op = TOp::Div;
      } else {
        return left;
      }
      Advance();
      left = Checked(std::make_unique<TBinaryNode>(op, std::move(left), ParseUnary()));
    }
  }

  TNodePtr ParseUnary() {
    // A plus sign adds no node, while '--5' nests two negations and gives 5; each sign is counted
    // by TNesting.
    if (token_.Kind == TTokenKind::Operator && (token_.Text == "-" || token_.Text == "+")) {
      TNesting nesting(*this);
      bool negate = token_.Text == "-";
      Advance();
      TNodePtr operand = ParseUnary();
      return negate ? Checked(std::make_unique<TNegateNode>(std::move(operand))) : std::move(operand);
    }
    return ParsePrimary();
  }

  void Expect(TTokenKind kind, const char* what) {
    if (token_.Kind != kind) Fail(std::string("Expected \"") + what + "\"");
    Advance();
  }

  TNodePtr ParsePrimary() {
    switch (token_.Kind) {
      case TTokenKind::Number: {
        double value = token_.Number;
        Advance();
        return std::make_unique<TConstantNode>(TReportValue::Number(value));
      }
      case TTokenKind::String: {
        std::string value = token_.Text;
        Advance();
        return std::make_unique<TConstantNode>(TReportValue::Text(std::move(value)));
      }
      case TTokenKind::LeftParen: {
        Advance();
        TNodePtr node = ParseOr();
        Expect(TTokenKind::RightParen, ")");
        return node;
      }
      // Square brackets group like parentheses, so a nested '[...]' inside a text placeholder
      // parses as a grouped expression.
      case TTokenKind::LeftBracket: {
        Advance();
        TNodePtr node = ParseOr();
        Expect(TTokenKind::RightBracket, "]");
        return node;
      }
      case TTokenKind::Name: return ParseName();
      case TTokenKind::End: Fail("Unexpected end");
      default: Fail("Unexpected \"" + token_.Text + "\"");
    }
  }

  // A name followed by '(' is a call; otherwise it is TRUE, FALSE or a reference. names_ keeps
  // every reference in order, duplicates included.
  TNodePtr ParseName() {
    std::string name = token_.Text;
    std::string key = UpperCase(name);
    Advance();
    if (token_.Kind != TTokenKind::LeftParen) {
      if (key == "TRUE" || key == "FALSE") return std::make_unique<TConstantNode>(TReportValue::Boolean(key == "TRUE"));
      names_.push_back(name);
      return std::make_unique<TNameNode>(name);
    }
    Advance();
    std::vector<TNodePtr> args;
    // Empty parentheses give no arguments; 'f(,1)' fails because ParsePrimary meets the comma.
    if (token_.Kind != TTokenKind::RightParen) {
      args.push_back(ParseOr());
      while (token_.Kind == TTokenKind::Comma) {
        Advance();
        args.push_back(ParseOr());
      }
    }
    Expect(TTokenKind::RightParen, ")");
    // IF becomes a TIfNode here, before any registry lookup, so only the branch it takes is
    // evaluated.
    if (key == "IF") {
      if (args.size() != 3) Fail("IF needs 3 arguments");
      return Checked(std::make_unique<TIfNode>(std::move(args[0]), std::move(args[1]), std::move(args[2])));
    }
    // The lookup ignores case and happens once, at parse time; an unknown name or an argument
    // count outside MinArgs..MaxArgs refuses the whole expression before it is ever evaluated.
    const TReportFunction* function = ReportFunctions().Find(name);
    if (!function) Fail("Unknown function \"" + name + "\"");
    int count = static_cast<int>(args.size());
    if (count < function->MinArgs || count > function->MaxArgs) {
      Fail("Wrong number of arguments for " + function->Name);
    }
    return Checked(std::make_unique<TCallNode>(function, std::move(args)));
  }

  // References into the caller's storage, which must outlive the parser.
  const std::string& text_;
  std::vector<std::string>& names_;
  size_t pos_ = 0;
  int nesting_ = 0;
  TToken token_;
};

// Both conversions go through UTF-8 in std::string, so the QString functions below act on decoded
// text rather than raw bytes.
QString ToQ(const TReportValue& value) { return QString::fromStdString(value.AsText()); }

TReportValue FromQ(const QString& text) { return TReportValue::Text(text.toStdString()); }

// A position or count within a text of `size` characters, from any number a
// template hands over: negative and not-a-number count as 0, huge ones as `size`.
qsizetype TextCount(double value, qsizetype size) {
  // The negated test also catches NaN, which fails every comparison.
  if (!(value > 0)) return 0;
  return value >= static_cast<double>(size) ? size : static_cast<qsizetype>(value);
}

// Works on the value's text, so a number argument goes through its text form; text that
// TryReadReportNumber refuses raises an error instead of giving 0.
TReportValue ToNumberValue(const TReportValue& value) {
  double number = 0;
  if (!TryReadReportNumber(value.AsText(), number)) {
    throw EReportExpression("\"" + value.AsText() + "\" is not a valid number");
  }
  return TReportValue::Number(number);
}

// Each entry gives the name, category, description, minimum and maximum argument count, and the
// function; the parser enforces the counts, so each lambda indexes its arguments directly.
void RegisterBuiltIns(TReportFunctionRegistry& registry) {
  using TArgs = std::vector<TReportValue>;
  const std::string conversion = "Conversion functions";
  const std::string math = "Math functions";
  const std::string text = "String functions";
  const std::string other = "Other functions";
  registry.Register({"IF", other, "Value of the second argument when the first is true, else of the third", 3, 3,
                     [](const TArgs& a) { return a[0].AsBoolean() ? a[1] : a[2]; }});
  registry.Register({"FormatFloat", conversion, "Number shown with a pattern such as '0.00'", 2, 2,
                     [](const TArgs& a) { return TReportValue::Text(FormatReportFloat(a[0].AsText(), a[1].AsNumber())); }});
  registry.Register({"FloatToStr", conversion, "Number as text", 1, 1,
                     [](const TArgs& a) { return TReportValue::Text(ReportNumberToText(a[0].AsNumber())); }});
  registry.Register({"IntToStr", conversion, "Whole number as text", 1, 1,
                     [](const TArgs& a) { return TReportValue::Text(ReportNumberToText(std::trunc(a[0].AsNumber()))); }});
  registry.Register({"StrToFloat", conversion, "Text read as a number", 1, 1,
                     [](const TArgs& a) { return ToNumberValue(a[0]); }});
  // '4' gives 4, while '3.5' reads as a number but fails the whole-number test.
  registry.Register({"StrToInt", conversion, "Text read as a whole number", 1, 1, [](const TArgs& a) {
                       TReportValue number = ToNumberValue(a[0]);
                       if (number.AsNumber() != std::trunc(number.AsNumber())) {
                         throw EReportExpression("\"" + a[0].AsText() + "\" is not a valid whole number");
                       }
                       return number;
                     }});
  // std::round moves halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  registry.Register({"Round", math, "Number rounded to a whole number, halves away from zero", 1, 1,
                     [](const TArgs& a) { return TReportValue::Number(std::round(a[0].AsNumber())); }});
  registry.Register({"Trunc", math, "Whole part of a number", 1, 1,
                     [](const TArgs& a) { return TReportValue::Number(std::trunc(a[0].AsNumber())); }});
  registry.Register({"Abs", math, "Absolute value", 1, 1,
                     [](const TArgs& a) { return TReportValue::Number(std::fabs(a[0].AsNumber())); }});
  registry.Register({"Min", math, "Smaller of two numbers", 2, 2,
                     [](const TArgs& a) { return TReportValue::Number(std::min(a[0].AsNumber(), a[1].AsNumber())); }});
  registry.Register({"Max", math, "Larger of two numbers", 2, 2,
                     [](const TArgs& a) { return TReportValue::Number(std::max(a[0].AsNumber(), a[1].AsNumber())); }});
  registry.Register({"Length", text, "Number of characters", 1, 1,
                     [](const TArgs& a) { return TReportValue::Number(ToQ(a[0]).size()); }});
  registry.Register({"UpperCase", text, "Text in capitals", 1, 1,
                     [](const TArgs& a) { return FromQ(ToQ(a[0]).toUpper()); }});
  registry.Register({"LowerCase", text, "Text in small letters", 1, 1,
                     [](const TArgs& a) { return FromQ(ToQ(a[0]).toLower()); }});
  registry.Register({"Trim", text, "Text without surrounding blanks", 1, 1,
                     [](const TArgs& a) { return FromQ(ToQ(a[0]).trimmed()); }});
  // Copy('abcdef', 2, 3): the start 2 - 1 = 1 and the count 3 give mid(1, 3) = 'bcd'. A start of 0
  // or below clamps to 0, and a count past the end clamps to the text size, which mid then cuts to
  // what remains.
  registry.Register({"Copy", text, "Part of a text: text, first character (from 1), count", 3, 3, [](const TArgs& a) {
                       QString s = ToQ(a[0]);
                       return FromQ(s.mid(TextCount(a[1].AsNumber() - 1, s.size()), TextCount(a[2].AsNumber(), s.size())));
                     }});
  // indexOf gives -1 when the text is absent, so adding 1 yields 0, and Pos('c', 'abc') gives 3;
  // the text searched is the second argument.
  registry.Register({"Pos", text, "Position (from 1) of the first text in the second, 0 when absent", 2, 2,
                     [](const TArgs& a) { return TReportValue::Number(ToQ(a[1]).indexOf(ToQ(a[0])) + 1); }});
}

}  // namespace

// text_ is set before the body runs, so the parser reads the expression's own copy. names_ fills
// during parsing, and any EReportExpression leaves the constructor, so no half-made expression
// exists.
TReportExpression::TReportExpression(const std::string& text) : text_(text) {
  TParser parser(text_, names_);
  root_ = parser.ParseAll();
}

TReportExpression::~TReportExpression() = default;

// root_ is always set once the constructor has returned, since ParseAll either yields a node or
// throws.
TReportValue TReportExpression::Evaluate(TExprContext& context) const { return root_->Evaluate(context); }

// Each part is the literal before a bracketed expression plus that expression: 'Total: [Sum] EUR'
// yields ('Total: ', Sum) and (' EUR', none).
TReportText::TReportText(const std::string& text) {
  size_t pos = 0;
  std::string literal;
  while (pos < text.size()) {
    // A ']' with no open bracket is kept as literal text.
    if (text[pos] != '[') {
      literal += text[pos++];
      continue;
    }
    size_t start = pos + 1;
    int depth = 1;
    bool quoted = false;
    size_t i = start;
    // Brackets inside single-quoted text do not count, and nested brackets must balance, so
    // "[IF(a, ']', 'x')]" is one placeholder; the loop stops one past the closing ']'.
    for (; i < text.size() && depth > 0; ++i) {
      char c = text[i];
      if (c == '\'') quoted = !quoted;
      if (quoted) continue;
      if (c == '[') ++depth;
      if (c == ']') --depth;
    }
    if (depth > 0) throw EReportExpression("Missing \"]\" in text \"" + text + "\"");
    // i - 1 is the closing bracket, so only the inner text is parsed; an empty '[]' parses as
    // empty text and fails with "Unexpected end".
    parts_.push_back({std::move(literal), std::make_unique<TReportExpression>(text.substr(start, i - 1 - start))});
    literal.clear();
    pos = i;
  }
  // Text after the last placeholder becomes a part with no expression; an empty text yields no
  // parts and evaluates to an empty string.
  if (!literal.empty()) parts_.push_back({std::move(literal), nullptr});
}

TReportText::~TReportText() = default;

std::string TReportText::Evaluate(TExprContext& context) const {
  std::string result;
  for (const TPart& part : parts_) {
    result += part.Literal;
    if (part.Expression) result += part.Expression->Evaluate(context).AsText();
  }
  return result;
}

// Collects the referenced names of all placeholders in text order, duplicates kept.
std::vector<std::string> TReportText::Names() const {
  std::vector<std::string> names;
  for (const TPart& part : parts_) {
    if (part.Expression) names.insert(names.end(), part.Expression->Names().begin(), part.Expression->Names().end());
  }
  return names;
}

TReportFunctionRegistry::TReportFunctionRegistry() { RegisterBuiltIns(*this); }

// Names are keyed in capitals, so registering 'round' replaces the built-in Round by assigning
// into its existing entry.
void TReportFunctionRegistry::Register(TReportFunction function) {
  std::string key = UpperCase(function.Name);
  auto it = functions_.find(key);
  if (it != functions_.end()) {
    it->second = std::move(function);
  } else {
    functions_.emplace(key, std::move(function));
  }
}

const TReportFunction* TReportFunctionRegistry::Find(const std::string& name) const {
  auto it = functions_.find(UpperCase(name));
  return it == functions_.end() ? nullptr : &it->second;
}

// Groups functions by category with a stable sort, which keeps the container's iteration order
// within each group; the pointers refer into the registry.
std::vector<const TReportFunction*> TReportFunctionRegistry::Functions() const {
  std::vector<const TReportFunction*> result;
  for (const auto& entry : functions_) result.push_back(&entry.second);
  std::stable_sort(result.begin(), result.end(), [](const TReportFunction* a, const TReportFunction* b) {
    return a->Category < b->Category;
  });
  return result;
}

// Built on the first call, with the built-ins registered by the constructor; C++ initialises a
// function-local static only once, even when first calls happen at the same time.
TReportFunctionRegistry& ReportFunctions() {
  static TReportFunctionRegistry registry;
  return registry;
}

}  // namespace notilo
