#pragma once
// The formula evaluator: a formula text becomes a tree of nodes that is
// evaluated in fixed-point arithmetic. Names in a formula are variables that
// the owner of the formula supplies through a callback.
#include <functional>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "base/fixedpoint.h"

namespace notilo {

class EExpression : public Exception {
public:
  EExpression(int code, std::string message) : Exception(std::move(message)), Code(code) {}
  const char* ClassName() const noexcept override { return "EExpression"; }
  int Code;
};

// Failures of the token reader itself (an unterminated quoted text, a bad number).
NOTILO_DECLARE_EXCEPTION(EParserError, Exception);

class TExpressionNode {
public:
  virtual ~TExpressionNode() = default;
  virtual TFixed GetValue() const = 0;
  virtual void SetValue(TFixed value);
  virtual bool IsTerminal() const { return false; }
  virtual bool IsNull() const = 0;
  virtual std::string AsString() const = 0;
  // The value and the null-ness in one walk; the value of a null node is
  // whatever GetValue would give, or 0 where working it out could fail.
  virtual TFixed Evaluate(bool& isNull) const;
};

class TConstant : public TExpressionNode {
public:
  explicit TConstant(TFixed value) : value_(value) {}
  TFixed GetValue() const override { return value_; }
  void SetValue(TFixed value) override { value_ = value; }
  bool IsTerminal() const override { return true; }
  bool IsNull() const override { return false; }
  std::string AsString() const override;

private:
  TFixed value_;
};

// A name of the formula; value and null-ness come from the subclasses.
class TCustomVariable : public TExpressionNode {
public:
  explicit TCustomVariable(std::string name) : name_(std::move(name)) {}
  bool IsTerminal() const override { return true; }
  std::string AsString() const override { return name_; }
  const std::string& Name() const { return name_; }

private:
  std::string name_;
};

// An operation owns the operands it made; variables belong to whoever supplied
// them, so one variable may stand at several places of a tree.
class TOperandSlot {
public:
  TExpressionNode* Get() const { return node_; }
  void SetOwned(std::unique_ptr<TExpressionNode> node) {
    owned_ = std::move(node);
    node_ = owned_.get();
  }
  void SetShared(TExpressionNode* node) {
    owned_.reset();
    node_ = node;
  }
  std::unique_ptr<TExpressionNode> ReleaseOwned() { node_ = nullptr; return std::move(owned_); }
  void Take(TOperandSlot& other) {
    owned_ = std::move(other.owned_);
    node_ = other.node_;
    other.node_ = nullptr;
  }

private:
  std::unique_ptr<TExpressionNode> owned_;
  TExpressionNode* node_ = nullptr;
};

class TBinaryNode : public TExpressionNode {
public:
  TExpressionNode* Left() const { return left_.Get(); }
  TExpressionNode* Right() const { return right_.Get(); }
  TOperandSlot& LeftSlot() { return left_; }
  TOperandSlot& RightSlot() { return right_; }

protected:
  TOperandSlot left_;
  TOperandSlot right_;
};

class TAdd : public TBinaryNode {
public:
  TFixed GetValue() const override;
  TFixed Evaluate(bool& isNull) const override;
  bool IsNull() const override;
  std::string AsString() const override;

private:
  void Check() const;
};

// Without Left it is a unary minus of Right.
class TSubtract : public TBinaryNode {
public:
  TFixed GetValue() const override;
  TFixed Evaluate(bool& isNull) const override;
  bool IsNull() const override;
  std::string AsString() const override;

private:
  void Check() const;
};

class TMultiply : public TBinaryNode {
public:
  TFixed GetValue() const override;
  TFixed Evaluate(bool& isNull) const override;
  bool IsNull() const override;
  std::string AsString() const override;

private:
  void Check() const;
};

class TDivide : public TBinaryNode {
public:
  TFixed GetValue() const override;
  TFixed Evaluate(bool& isNull) const override;
  bool IsNull() const override;
  std::string AsString() const override;

private:
  void Check() const;
};

class TExpression {
public:
  using TGetVariableEvent = std::function<TCustomVariable*(TExpression& owner, const std::string& name)>;

  TExpression() = default;
  virtual ~TExpression();
  TExpression(const TExpression&) = delete;
  TExpression& operator=(const TExpression&) = delete;

  // Builds the tree from the text; on failure no tree remains and the error passes on.
  virtual void Parse(const std::string& text);
  virtual TCustomVariable* CreateVariable(const std::string& name);

  TFixed GetValue() const;
  bool IsNull() const;
  // GetValue and IsNull together; null without a tree.
  TFixed Evaluate(bool& isNull) const;
  std::string AsString() const;
  TExpressionNode* Root() const { return root_.Get(); }
  // Whether the last parse stopped at a ")" that closes no "(" with text after it.
  bool HasUnreadText() const { return unreadText_; }

  TGetVariableEvent OnGetVariable;

protected:
  void ClearTree();

private:
  TOperandSlot root_;
  bool unreadText_ = false;
};

}  // namespace notilo
