#pragma once
// A report as the program uses it: a template loaded from a file, its
// variables, the data sources bound under link names, a begin-page handler,
// and preparation into pages for preview, printer or PDF.
#include <memory>
#include <string>
#include <vector>

#include "report/rptlayout.h"

namespace notilo {

class TReport {
public:
  TReport();

  TReportTemplate& Template() { return *template_; }
  const TReportTemplate& Template() const { return *template_; }
  void SetTemplate(std::unique_ptr<TReportTemplate> reportTemplate);
  // Raises EReportTemplate; the report keeps its template then.
  void LoadFromFile(const std::string& path);
  // Raises EReportTemplate; the file is replaced only when written whole.
  void SaveToFile(const std::string& path);
  // The file last loaded or saved; empty for a new template.
  const std::string& FileName() const { return fileName_; }
  // An empty template with one page of the default size.
  void Clear();

  bool HasVariable(const std::string& name) const { return template_->HasVariable(name); }
  // `value` is an expression text: "1", "'00'", "[PAGE#] + 1".
  void SetVariable(const std::string& name, const std::string& value) { template_->SetVariable(name, value); }

  // Binds a data source (not owned) to a link name; nullptr unbinds it.
  void SetDataSource(const std::string& link, TReportDataSource* source);
  TReportDataSource* DataSource(const std::string& link) const;
  const TReportDataLinks& DataLinks() const { return links_; }

  TBeginPageHandler OnBeginPage;

  // Raises EReport when the pages cannot be laid out.
  std::unique_ptr<TPreparedReport> Prepare();

private:
  std::unique_ptr<TReportTemplate> template_;
  TReportDataLinks links_;
  std::string fileName_;
};

}  // namespace notilo
