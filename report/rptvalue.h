#pragma once
// Values that report expressions compute with, and the errors of the report
// engine. Data sources hand their field values over as such values.
#include <string>

#include "base/exceptions.h"

namespace notilo {

// Any failure of the report engine: loading, saving, preparing, printing.
NOTILO_DECLARE_EXCEPTION(EReport, Exception);
// An expression that cannot be read or evaluated.
NOTILO_DECLARE_EXCEPTION(EReportExpression, EReport);
// A template file that cannot be read or written.
NOTILO_DECLARE_EXCEPTION(EReportTemplate, EReport);

class TReportValue {
public:
  enum class TKind { Null, Number, Text, Boolean };

  TReportValue() = default;
  static TReportValue Number(double value);
  static TReportValue Text(std::string value);
  static TReportValue Boolean(bool value);

  TKind Kind() const { return kind_; }
  bool IsNull() const { return kind_ == TKind::Null; }
  bool IsNumber() const { return kind_ == TKind::Number; }
  bool IsText() const { return kind_ == TKind::Text; }
  bool IsBoolean() const { return kind_ == TKind::Boolean; }

  // Text as shown in a report: numbers with the regional decimal separator,
  // booleans as "True" or "False", null as empty text.
  std::string AsText() const;
  // Raises EReportExpression for a text that is no number; null and empty text are 0.
  double AsNumber() const;
  // Raises EReportExpression for a text that is no truth value.
  bool AsBoolean() const;
  // A number, a boolean, or a text that reads as a number.
  bool TryAsNumber(double& value) const;

  bool operator==(const TReportValue& other) const = default;

private:
  TKind kind_ = TKind::Null;
  double number_ = 0;
  bool boolean_ = false;
  std::string text_;
};

// Reads a decimal number written with "." or the regional decimal separator,
// optional sign and surrounding blanks; false for anything else.
bool TryReadReportNumber(const std::string& text, double& value);
// Shows a number the way FormatFloat does with the pattern "0.##############".
std::string ReportNumberToText(double value);
// Delphi-style number pattern: "0", "#", ".", "," and literal text around them;
// halves are rounded away from zero on the decimal digits. The regional decimal
// separator is shown; thousands are grouped with "." when that is ",", else ",".
std::string FormatReportFloat(const std::string& pattern, double value);

}  // namespace notilo
