/*
 * Turns formula text into a node tree and evaluates it. TTokenReader splits the text into tokens,
 * converts numbers exactly to fixed point, and then marks each minus as unary or binary.
 * TFormulaParser builds the tree by recursive descent, with sums above products above factors, and
 * asks the owning TExpression for each name's variable. Nodes use overflow-checked addition and
 * subtraction and track null-ness: a sum is null only when both addends are, while other
 * operations are null when any operand is. TExpression::Parse clears the old tree, caps the token
 * count, and installs the new root only after the parse returns.
 */
#include "core/qzexpression.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "base/format.h"
#include "base/regional.h"

namespace notilo {

namespace {

TFixed CheckedAdd(TFixed a, TFixed b) {
  int64_t result;
  // An overflow of the raw 64-bit sum becomes an EConvertError, the type EvaluateAddend catches,
  // instead of a wrapped value.
  if (__builtin_add_overflow(a.Raw(), b.Raw(), &result)) throw EConvertError("Fixed-point overflow");
  return TFixed::FromRaw(result);
}

TFixed CheckedSub(TFixed a, TFixed b) {
  int64_t result;
  if (__builtin_sub_overflow(a.Raw(), b.Raw(), &result)) throw EConvertError("Fixed-point overflow");
  return TFixed::FromRaw(result);
}

// When bare is true the node's text is used as is; when it is false the text is wrapped in
// parentheses. Each caller decides by operator which operands can stay bare.
std::string Bracket(const TExpressionNode* node, bool bare) {
  std::string text;
  if (!bare) text.push_back('(');
  text.append(node->AsString());
  if (!bare) text.push_back(')');
  return text;
}

std::string Joined(const std::string& left, const char* op, const std::string& right) {
  std::string text(left);
  text.append(op);
  text.append(right);
  return text;
}

// A null addend is never added, so a failure in working out its value (a
// divisor of 0 somewhere inside it) does not count.
TFixed EvaluateAddend(const TExpressionNode* node, bool& isNull) {
  try {
    return node->Evaluate(isNull);
  } catch (const EConvertError&) {
    // A failure in a non-null addend passes on. Only a null addend swallows the failure, reporting
    // null with value 0.
    if (!node->IsNull()) throw;
    isNull = true;
    return TFixed();
  }
}

bool IsAddOrSubtract(const TExpressionNode* node) {
  return dynamic_cast<const TAdd*>(node) || dynamic_cast<const TSubtract*>(node);
}

// ---- token reader -------------------------------------------------------

enum class TTok { End, Name, Number, LParen, RParen, Plus, Minus, UnaryMinus, Star, Slash, Other };

struct TToken {
  TTok kind = TTok::End;
  std::string name;
  TFixed value;
  bool negative = false;  // a number with its "-" glued to it
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// digits * 10^(exponent + 4), rounded half to even.
TFixed DecimalToFixed(std::string digits, long exponent, const std::string& text) {
  // Dropping leading zeros makes the digit count measure the magnitude, and an all-zero number
  // gives 0 at once.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return TFixed();
  digits.erase(0, first);
  // The raw value is the number times 10^4. Example: "12.5" gives digits "125", exponent -1, shift
  // 3, raw 125000.
  const long shift = exponent + 4;
  using Int128 = __int128;
  const Int128 limit = std::numeric_limits<int64_t>::max();
  auto fail = [&]() -> TFixed { throw EParserError(Format("Getal buiten bereik : %s", text.c_str())); };
  if (shift >= 0) {
    // More than 19 digits cannot fit int64, so this cheap count check runs before the value is
    // built in 128 bits; the exact limit is checked afterwards.
    if (static_cast<long>(digits.size()) + shift > 19) fail();
    Int128 v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    for (long i = 0; i < shift; ++i) v *= 10;
    if (v > limit) fail();
    return TFixed::FromRaw(static_cast<int64_t>(v));
  }
  // With a negative shift, only keep digits survive and the rest are rounded away. Example:
  // "0.123456" gives digits "123456", exponent -6, shift -2, keep 4, v 1234 and rest "56", which
  // is above half, so the raw value becomes 1235.
  const long keep = static_cast<long>(digits.size()) + shift;
  if (keep > 19) fail();
  Int128 v = 0;
  for (long i = 0; i < keep; ++i) v = v * 10 + (digits[i] - '0');
  // keep is 0 or negative when every digit lies below the last kept place. Then v stays 0, and
  // zeros are put in front so that rest[0] is the first dropped position. Example: "0.000001"
  // gives keep -1 and rest "01", which is below half, so the result is 0.
  std::string rest = keep > 0 ? digits.substr(keep) : std::string(static_cast<size_t>(-keep), '0') + digits;
  // Compare the dropped digits with one half.
  int cmp = 0;
  if (rest[0] > '5') cmp = 1;
  else if (rest[0] < '5') cmp = -1;
  else cmp = rest.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
  // An exact half rounds to an even last digit: with rest "5", a v of 1234 stays 1234 and a v of
  // 1235 becomes 1236.
  if (cmp > 0 || (cmp == 0 && v % 2 != 0)) ++v;
  // Rounding up can carry past the int64 maximum, hence this second check.
  if (v > limit) fail();
  return TFixed::FromRaw(static_cast<int64_t>(v));
}

class TTokenReader {
public:
  explicit TTokenReader(const std::string& text) : text_(text) {}

  // Every token is read first, including the End token, so the fix-up loop can judge each minus by
  // the token before it.
  std::vector<TToken> ReadAll() {
    std::vector<TToken> raw;
    for (;;) {
      TToken t = Next();
      const bool end = t.kind == TTok::End;
      raw.push_back(std::move(t));
      if (end) break;
    }
    // Decide unary and binary minus from the token before, then drop the
    // tokens the grammar does not know.
    std::vector<TToken> out;
    TTok before = TTok::LParen;  // the start of the text counts as the start of a group
    for (TToken& t : raw) {
      const bool unaryPlace = before == TTok::LParen || before == TTok::Plus || before == TTok::Minus ||
                              before == TTok::UnaryMinus || before == TTok::Star || before == TTok::Slash;
      const TTok kind = t.kind;
      if (kind == TTok::Minus && unaryPlace) {
        t.kind = TTok::UnaryMinus;
        out.push_back(std::move(t));
      } else if (kind == TTok::Number && t.negative && !unaryPlace) {
        TToken op;
        op.kind = TTok::Minus;
        out.push_back(op);
        t.value = -t.value;
        t.negative = false;
        out.push_back(std::move(t));
      } else if (kind != TTok::Other) {
        out.push_back(std::move(t));
      }
      // A converted unary minus must count as UnaryMinus. Every other token counts by its original
      // kind, including dropped Other tokens, and after one of those a minus is binary.
      before = t.kind == TTok::UnaryMinus ? TTok::UnaryMinus : kind;
    }
    return out;
  }

private:
  // Names start with a letter or underscore. A '-' directly followed by a digit is read into the
  // number itself, and ReadAll may split it again.
  TToken Next() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
    TToken t;
    if (pos_ >= text_.size()) return t;
    const char c = text_[pos_];
    if (IsNameStart(c)) {
      const size_t start = pos_;
      while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
      t.kind = TTok::Name;
      t.name = text_.substr(start, pos_ - start);
      return t;
    }
    if (c == '\'') return ReadQuoted();
    if (IsDigit(c)) return ReadNumber(false);
    if (c == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) {
      ++pos_;
      return ReadNumber(true);
    }
    ++pos_;
    switch (c) {
      case '(': t.kind = TTok::LParen; break;
      case ')': t.kind = TTok::RParen; break;
      case '+': t.kind = TTok::Plus; break;
      case '-': t.kind = TTok::Minus; break;
      case '*': t.kind = TTok::Star; break;
      case '/': t.kind = TTok::Slash; break;
      default: t.kind = TTok::Other; break;
    }
    return t;
  }

  // A quoted name may hold any characters, and a doubled quote stands for one quote, so 'it''s'
  // gives it's. Reaching the end before the closing quote throws.
  TToken ReadQuoted() {
    TToken t;
    t.kind = TTok::Name;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) throw EParserError("Tekst tussen aanhalingstekens is niet afgesloten");
      const char c = text_[pos_++];
      if (c == '\'') {
        if (pos_ < text_.size() && text_[pos_] == '\'') {
          t.name += '\'';
          ++pos_;
        } else {
          break;
        }
      } else {
        t.name += c;
      }
    }
    return t;
  }

  // Integer and fraction digits go into one string, each fraction digit lowering the exponent by
  // one, and then the written exponent is added. Example: "1.5e2" gives digits "15" and exponent
  // -1 + 2 = 1.
  TToken ReadNumber(bool negative) {
    const size_t start = pos_;
    std::string digits;
    long exponent = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) digits += text_[pos_++];
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) {
        digits += text_[pos_++];
        --exponent;
      }
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      bool expNegative = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) expNegative = text_[pos_++] == '-';
      if (pos_ >= text_.size() || !IsDigit(text_[pos_]))
        throw EParserError(Format("Ongeldig getal : %s", text_.substr(start, pos_ - start).c_str()));
      long e = 0;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) {
        // e stops growing once it reaches 100000, so it stays below a million and cannot overflow
        // long. DecimalToFixed then rejects a huge value as out of range or rounds a tiny one to
        // 0.
        if (e < 100000) e = e * 10 + (text_[pos_] - '0');
        ++pos_;
      }
      exponent += expNegative ? -e : e;
    }
    TToken t;
    t.kind = TTok::Number;
    t.negative = negative;
    const TFixed magnitude = DecimalToFixed(digits, exponent, text_.substr(start, pos_ - start));
    t.value = negative ? -magnitude : magnitude;
    return t;
  }

  // A reference to the caller's text, which must outlive the reader; Parse keeps it alive for the
  // reader's whole use.
  const std::string& text_;
  size_t pos_ = 0;
};

// ---- parser ---------------------------------------------------------------

class TFormulaParser {
public:
  TFormulaParser(TExpression& owner, std::vector<TToken> tokens) : owner_(owner), tokens_(std::move(tokens)) {}

  // Fills the slot with the formula's tree; answers whether text stays unread
  // after a ")" that closes no "(".
  bool ParseFormula(TOperandSlot& result) {
    ParseSum(result);
    CheckNoOperand(result);
    // A ')' that closes no '(' ends the parse. It counts as unread text only when a token other
    // than End follows it. The list always ends with End, so pos_ + 1 exists here.
    if (Peek() == TTok::RParen) return tokens_[pos_ + 1].kind != TTok::End;
    return false;
  }

private:
  TTok Peek() const { return tokens_[pos_].kind; }
  bool StartsOperand() const { return Peek() == TTok::Number || Peek() == TTok::Name || Peek() == TTok::LParen; }

  // Two operands with no operator between them are an error. The message depends on whether the
  // tree read so far is empty or a single name or number.
  void CheckNoOperand(const TOperandSlot& before) {
    if (!StartsOperand()) return;
    const TExpressionNode* node = before.Get();
    if (node == nullptr || node->IsTerminal()) throw EExpression(4, "Geen bewerking gevonden");
    throw EExpression(4, "Getal/kolomnaam gekregen, maar bewerking verwacht");
  }

  template <typename TNode>
  void Combine(TOperandSlot& left, TOperandSlot& right) {
    auto node = std::make_unique<TNode>();
    node->LeftSlot().Take(left);
    node->RightSlot().Take(right);
    left.SetOwned(std::move(node));
  }

  // Sums call products, which call factors, so * and / bind tighter than + and -.
  void ParseSum(TOperandSlot& result) {
    ParseProduct(result);
    while (Peek() == TTok::Plus || Peek() == TTok::Minus) {
      const bool add = Peek() == TTok::Plus;
      ++pos_;
      TOperandSlot right;
      ParseProduct(right);
      if (add) Combine<TAdd>(result, right);
      else Combine<TSubtract>(result, right);
    }
  }

  void ParseProduct(TOperandSlot& result) {
    ParseFactor(result);
    while (Peek() == TTok::Star || Peek() == TTok::Slash) {
      const bool multiply = Peek() == TTok::Star;
      ++pos_;
      TOperandSlot right;
      ParseFactor(right);
      if (multiply) Combine<TMultiply>(result, right);
      else Combine<TDivide>(result, right);
    }
  }

  void ParseFactor(TOperandSlot& result) {
    switch (Peek()) {
      case TTok::UnaryMinus: {
        ++pos_;
        // A unary minus is a TSubtract without Left and binds to one factor, so -a*b parses as
        // (-a)*b.
        auto node = std::make_unique<TSubtract>();
        ParseFactor(node->RightSlot());
        result.SetOwned(std::move(node));
        return;
      }
      case TTok::Number:
        result.SetOwned(std::make_unique<TConstant>(tokens_[pos_].value));
        ++pos_;
        return;
      case TTok::Name: {
        const std::string name = tokens_[pos_].name;
        ++pos_;
        // Variables come from the owner and are shared, not owned by the tree. An unknown name
        // throws from CreateVariable.
        result.SetShared(owner_.CreateVariable(name));
        return;
      }
      case TTok::LParen: {
        ++pos_;
        ParseSum(result);
        CheckNoOperand(result);
        // A missing ')' is accepted, and the group simply ends at the end of the text.
        if (Peek() == TTok::RParen) ++pos_;
        // Empty parentheses leave the place empty for what follows.
        if (result.Get() == nullptr && StartsOperand()) ParseFactor(result);
        return;
      }
      // Any other token leaves the slot empty. Parsing does not fail here; the node's Check
      // reports the missing operand when the tree is used, as with "a +".
      default:
        return;
    }
  }

  TExpression& owner_;
  std::vector<TToken> tokens_;
  size_t pos_ = 0;
};

}  // namespace

// ---- nodes ----------------------------------------------------------------

void TExpressionNode::SetValue(TFixed) { throw EExpression(1, "Kan niet gezet worden"); }

TFixed TExpressionNode::Evaluate(bool& isNull) const {
  isNull = IsNull();
  return GetValue();
}

std::string TConstant::AsString() const {
  std::string text = value_.ToPlainString();
  for (char& c : text)
    if (c == '.') c = RegionalSettings().DecimalSeparator;
  return text;
}

void TAdd::Check() const {
  if (!Left() || !Right()) throw EExpression(2, "Term is niet toegekend");
}

TFixed TAdd::GetValue() const {
  Check();
  TFixed sum;
  // Null addends are skipped, so a + b with b null gives a.
  if (!Left()->IsNull()) sum = CheckedAdd(sum, Left()->GetValue());
  if (!Right()->IsNull()) sum = CheckedAdd(sum, Right()->GetValue());
  return sum;
}

TFixed TAdd::Evaluate(bool& isNull) const {
  Check();
  bool leftNull, rightNull;
  const TFixed left = EvaluateAddend(Left(), leftNull);
  const TFixed right = EvaluateAddend(Right(), rightNull);
  // A null addend counts as 0, and the sum is null only when both addends are.
  isNull = leftNull && rightNull;
  return CheckedAdd(leftNull ? TFixed() : left, rightNull ? TFixed() : right);
}

bool TAdd::IsNull() const {
  Check();
  return Left()->IsNull() && Right()->IsNull();
}

std::string TAdd::AsString() const {
  Check();
  // Sums and differences inside a sum need no brackets, because + associates; products and
  // quotients are bracketed.
  auto bare = [](const TExpressionNode* n) { return n->IsTerminal() || IsAddOrSubtract(n); };
  return Joined(Bracket(Left(), bare(Left())), " + ", Bracket(Right(), bare(Right())));
}

void TSubtract::Check() const {
  if (!Right()) throw EExpression(2, "Term niet toegekend");
}

TFixed TSubtract::GetValue() const {
  Check();
  // Without Left the node is a unary minus, computed as 0 - Right.
  if (!Left()) return CheckedSub(TFixed(), Right()->GetValue());
  return CheckedSub(Left()->GetValue(), Right()->GetValue());
}

TFixed TSubtract::Evaluate(bool& isNull) const {
  Check();
  bool rightNull;
  const TFixed right = Right()->Evaluate(rightNull);
  if (!Left()) {
    isNull = rightNull;
    return CheckedSub(TFixed(), right);
  }
  bool leftNull;
  const TFixed left = Left()->Evaluate(leftNull);
  // Unlike a sum, any null operand makes the difference null.
  isNull = rightNull || leftNull;
  return CheckedSub(left, right);
}

bool TSubtract::IsNull() const {
  Check();
  return Right()->IsNull() || (Left() && Left()->IsNull());
}

std::string TSubtract::AsString() const {
  Check();
  if (!Left()) return Joined("", "-", Bracket(Right(), Right()->IsTerminal()));
  // A left sum or difference stays bare, but the right operand is bracketed unless it is terminal,
  // since a - (b - c) differs from a - b - c.
  return Joined(Bracket(Left(), Left()->IsTerminal() || IsAddOrSubtract(Left())), " - ",
                Bracket(Right(), Right()->IsTerminal()));
}

void TMultiply::Check() const {
  if (!Left() || !Right()) throw EExpression(3, "Een factor is niet toegekend");
}

TFixed TMultiply::GetValue() const {
  Check();
  return Left()->GetValue() * Right()->GetValue();
}

TFixed TMultiply::Evaluate(bool& isNull) const {
  Check();
  bool leftNull, rightNull;
  const TFixed left = Left()->Evaluate(leftNull);
  const TFixed right = Right()->Evaluate(rightNull);
  isNull = leftNull || rightNull;
  return left * right;
}

bool TMultiply::IsNull() const {
  Check();
  return Left()->IsNull() || Right()->IsNull();
}

std::string TMultiply::AsString() const {
  Check();
  // Only products stay bare inside a product; a quotient or sum inside it is bracketed.
  auto bare = [](const TExpressionNode* n) { return n->IsTerminal() || dynamic_cast<const TMultiply*>(n); };
  return Joined(Bracket(Left(), bare(Left())), " * ", Bracket(Right(), bare(Right())));
}

void TDivide::Check() const {
  if (!Left() || !Right()) throw EExpression(3, "Deeltal en/of deler ontbreekt");
}

TFixed TDivide::GetValue() const {
  Check();
  return Left()->GetValue() / Right()->GetValue();
}

TFixed TDivide::Evaluate(bool& isNull) const {
  Check();
  bool leftNull, rightNull;
  const TFixed left = Left()->Evaluate(leftNull);
  const TFixed right = Right()->Evaluate(rightNull);
  isNull = leftNull || rightNull;
  // A null quotient is never used, so a divisor of 0 there does no harm.
  if (isNull) return TFixed();
  return left / right;
}

bool TDivide::IsNull() const {
  Check();
  return Left()->IsNull() || Right()->IsNull();
}

std::string TDivide::AsString() const {
  Check();
  // Both sides of a quotient are bracketed unless terminal, since neither side associates.
  return Joined(Bracket(Left(), Left()->IsTerminal()), " / ", Bracket(Right(), Right()->IsTerminal()));
}

// ---- expression -------------------------------------------------------------

TExpression::~TExpression() = default;

void TExpression::ClearTree() {
  // Setting a shared null releases any owned tree.
  root_.SetShared(nullptr);
  unreadText_ = false;
}

// Reading, working out and freeing a formula follow its tree recursively; a
// formula from the server far longer than any the dialog allows must not
// exhaust the stack.
constexpr size_t kMaxFormulaTokens = 4096;

void TExpression::Parse(const std::string& text) {
  ClearTree();
  TOperandSlot built;
  TTokenReader reader(text);
  std::vector<TToken> tokens = reader.ReadAll();
  if (tokens.size() > kMaxFormulaTokens)
    throw EParserError(Format("Formule te lang: meer dan %zu delen", kMaxFormulaTokens));
  TFormulaParser parser(*this, std::move(tokens));
  // The tree built so far is moved into root_ only after the parse returns, so a throw leaves
  // root_ empty from ClearTree.
  const bool unread = parser.ParseFormula(built);
  root_.Take(built);
  unreadText_ = unread;
}

TCustomVariable* TExpression::CreateVariable(const std::string& name) {
  // A missing handler or a null answer means the name is unknown, and the error carries code 6.
  TCustomVariable* variable = OnGetVariable ? OnGetVariable(*this, name) : nullptr;
  if (!variable) throw EExpression(6, Format("Ongekende variabele : %s", name.c_str()));
  return variable;
}

// An empty formula has the value 0.
TFixed TExpression::GetValue() const { return root_.Get() ? root_.Get()->GetValue() : TFixed(); }

TFixed TExpression::Evaluate(bool& isNull) const {
  if (!root_.Get()) {
    isNull = true;
    return TFixed();
  }
  return root_.Get()->Evaluate(isNull);
}

bool TExpression::IsNull() const { return root_.Get() ? root_.Get()->IsNull() : true; }

std::string TExpression::AsString() const { return root_.Get() ? root_.Get()->AsString() : std::string(); }

}  // namespace notilo
