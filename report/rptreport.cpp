/*
 * Keeps the template a report prints, the file it was last loaded from or saved to, and the data
 * sources bound under link names, and hands all of them to PrepareReport. Link names match
 * ignoring case.
 */
#include "report/rptreport.h"

#include "base/textutil.h"
#include "report/rptexpr.h"

namespace notilo {

TReport::TReport() : template_(std::make_unique<TReportTemplate>()) {}

void TReport::SetTemplate(std::unique_ptr<TReportTemplate> reportTemplate) {
  // A null template is swapped for an empty one, so Template() always has an object to return.
  template_ = reportTemplate ? std::move(reportTemplate) : std::make_unique<TReportTemplate>();
}

void TReport::LoadFromFile(const std::string& path) {
  // Assigned only after the load returns, so a failed load keeps both the old template and the old
  // file name.
  template_ = TReportTemplate::LoadFromFile(path);
  fileName_ = path;
}

void TReport::SaveToFile(const std::string& path) {
  template_->SaveToFile(path);
  fileName_ = path;
}

void TReport::Clear() {
  template_ = std::make_unique<TReportTemplate>();
  fileName_.clear();
}

void TReport::SetDataSource(const std::string& link, TReportDataSource* source) {
  // Removes any binding whose name differs only in case before the new one is added, so each link
  // name is bound at most once.
  for (auto it = links_.begin(); it != links_.end(); ++it) {
    if (UpperCase(it->first) == UpperCase(link)) {
      links_.erase(it);
      break;
    }
  }
  if (source) links_.emplace(link, source);
}

TReportDataSource* TReport::DataSource(const std::string& link) const {
  for (const auto& [name, source] : links_) {
    if (UpperCase(name) == UpperCase(link)) return source;
  }
  return nullptr;
}

std::unique_ptr<TPreparedReport> TReport::Prepare() { return PrepareReport(*template_, links_, OnBeginPage); }

}  // namespace notilo
