#pragma once
// Report expressions: numbers, texts in single quotes, names of fields
// ("Main.Naam"), variables and page counters, arithmetic, comparisons, text
// concatenation with "+", and calls of built-in and registered functions.
// Memo texts embed expressions between square brackets: "Naam: [Main.Naam]".
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/rptvalue.h"

namespace notilo {

// Gives the value of a name met in an expression.
class TExprContext {
public:
  virtual ~TExprContext() = default;
  // Raises EReportExpression when the name is unknown.
  virtual TReportValue ResolveName(const std::string& name) = 0;
};

class TExprNode;

class TReportExpression {
public:
  // Raises EReportExpression when the text cannot be read.
  explicit TReportExpression(const std::string& text);
  ~TReportExpression();
  TReportExpression(const TReportExpression&) = delete;
  TReportExpression& operator=(const TReportExpression&) = delete;

  TReportValue Evaluate(TExprContext& context) const;
  const std::string& Text() const { return text_; }
  // Every name the expression refers to, as written.
  const std::vector<std::string>& Names() const { return names_; }

private:
  std::string text_;
  std::vector<std::string> names_;
  std::unique_ptr<TExprNode> root_;
};

// A text with embedded expressions between square brackets. Brackets nest, so
// "[IF([Main.Punt] = '', '-', [Main.Punt])]" is one expression.
class TReportText {
public:
  // Raises EReportExpression for an unclosed bracket or an unreadable expression.
  explicit TReportText(const std::string& text);
  ~TReportText();
  TReportText(const TReportText&) = delete;
  TReportText& operator=(const TReportText&) = delete;

  std::string Evaluate(TExprContext& context) const;
  // Every name the embedded expressions refer to, as written.
  std::vector<std::string> Names() const;

private:
  struct TPart {
    std::string Literal;
    std::unique_ptr<TReportExpression> Expression;
  };
  std::vector<TPart> parts_;
};

// A function that templates may call. Arguments arrive evaluated.
struct TReportFunction {
  std::string Name;
  std::string Category;
  std::string Description;
  int MinArgs = 0;
  int MaxArgs = 0;
  std::function<TReportValue(const std::vector<TReportValue>&)> Call;
};

// The functions known to every report: the built-in ones, and those the
// program registers at start-up. Names are compared ignoring case.
class TReportFunctionRegistry {
public:
  TReportFunctionRegistry();
  // A function of the same name is replaced.
  void Register(TReportFunction function);
  const TReportFunction* Find(const std::string& name) const;
  // Sorted by category, then name.
  std::vector<const TReportFunction*> Functions() const;

private:
  std::map<std::string, TReportFunction> functions_;
};

TReportFunctionRegistry& ReportFunctions();

}  // namespace notilo
