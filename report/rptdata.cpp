/*
 * Field lookup by name for any data source, built once from FieldNames() and cached until
 * FieldsChanged(), plus an in-memory table source whose cursor walks rows that always hold exactly
 * one value per field.
 */
#include "report/rptdata.h"

#include "base/textutil.h"
#include "report/rptexpr.h"

namespace notilo {

int TReportDataSource::FieldIndex(const std::string& name) const {
  if (index_.empty()) {
    std::vector<std::string> names = FieldNames();
    // emplace keeps the first entry, so of two names equal ignoring case the earlier position
    // wins.
    for (size_t i = 0; i < names.size(); ++i) index_.emplace(UpperCase(names[i]), static_cast<int>(i));
  }
  auto it = index_.find(UpperCase(name));
  return it == index_.end() ? -1 : it->second;
}

void TReportTableDataSource::AddRow(std::vector<TReportValue> values) {
  values.resize(fieldNames_.size());
  rows_.push_back(std::move(values));
}

void TReportTableDataSource::Next() {
  if (current_ < rows_.size()) ++current_;
}

TReportValue TReportTableDataSource::FieldValue(int index) const {
  if (Eof() || index < 0 || index >= static_cast<int>(fieldNames_.size())) return {};
  return rows_[current_][index];
}

}  // namespace notilo
