#pragma once
// The data a report reads: a data source offers records, one at a time, with
// named fields. The program implements it over its own object lists and binds
// it to the report under a link name ("Main", "HEADER") that bands refer to.
#include <string>
#include <unordered_map>
#include <vector>

#include "report/rptvalue.h"

namespace notilo {

class TReportDataSource {
public:
  virtual ~TReportDataSource() = default;

  virtual std::vector<std::string> FieldNames() const = 0;
  // Moves to the first record; Eof() is then true only when there is none.
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  // The value of field `index` (a position in FieldNames()) of the current record.
  virtual TReportValue FieldValue(int index) const = 0;

  // The position of a field, names compared ignoring ASCII case; -1 when absent.
  int FieldIndex(const std::string& name) const;
  // Call when FieldNames() changes, so FieldIndex looks again.
  void FieldsChanged() { index_.clear(); }

private:
  mutable std::unordered_map<std::string, int> index_;
};

// A data source over rows of values held in memory: the designer's preview
// without program data, and tests.
class TReportTableDataSource : public TReportDataSource {
public:
  explicit TReportTableDataSource(std::vector<std::string> fieldNames) : fieldNames_(std::move(fieldNames)) {}

  void AddRow(std::vector<TReportValue> values);
  int RowCount() const { return static_cast<int>(rows_.size()); }

  std::vector<std::string> FieldNames() const override { return fieldNames_; }
  void First() override { current_ = 0; }
  void Next() override;
  bool Eof() const override { return current_ >= rows_.size(); }
  TReportValue FieldValue(int index) const override;

private:
  std::vector<std::string> fieldNames_;
  std::vector<std::vector<TReportValue>> rows_;
  size_t current_ = 0;
};

}  // namespace notilo
