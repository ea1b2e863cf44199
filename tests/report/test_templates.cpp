// Template files: saving and loading give back the same template and text;
// bad files are refused with a message that names the fault.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "report/rptreport.h"
#include "tests/report/report_fixture.h"

namespace notilo {
namespace {

std::string ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // Gives an empty string when the file cannot be opened.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

void WriteFile(const std::string& path, const std::string& content) {
  QFile file(QString::fromStdString(path));
  // A failing ASSERT here only leaves this helper; the calling test runs on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content.data(), static_cast<qint64>(content.size()));
}

class TemplateFileTest : public testing::Test {
protected:
  std::string PathOf(const char* name) { return dir_.filePath(name).toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(TemplateFileTest, RoundTripKeepsEverything) {
  auto original = test::MakeListTemplate();
  original->Page.Orientation = TPageOrientation::Landscape;
  original->Page.MarginLeft = 12.5;
  original->Page.Paper = "Letter";
  // The C++ literal yields 'Zeg "hoi"' + '\\', so both kinds of quote and a backslash must survive
  // escaping.
  original->Variables.push_back({"Quote", "'Zeg \"hoi\"' + '\\\\'"});
  TReportObject* memo = original->Memos().front();
  // The newline, the accented letters and the tab check that the text is kept as it is.
  memo->Text = "Twee\nregels met é, ü en \t tab";
  memo->Font = {"DejaVu Serif", 11.5, true, true, true};
  memo->VAlign = TVertAlign::Bottom;
  memo->Stretch = true;
  memo->WordWrap = false;
  memo->Frame = {true, false, true, false, 0.35};
  auto rectangle = std::make_unique<TReportObject>();
  rectangle->Kind = TReportObjectKind::Rectangle;
  rectangle->Name = "Kader";
  rectangle->LineWidth = 0.7;
  original->Bands.back()->Objects.push_back(std::move(rectangle));
  original->Bands[2]->ReprintOnNewPage = true;

  std::string first = PathOf("lijst.lrf");
  original->SaveToFile(first);
  auto loaded = TReportTemplate::LoadFromFile(first);
  EXPECT_TRUE(SameTemplate(*original, *loaded));
  std::string second = PathOf("kopie.lrf");
  loaded->SaveToFile(second);
  // Saving a loaded copy gives a byte-identical file, and that file equals ToText.
  EXPECT_EQ(ReadFile(first), ReadFile(second));
  EXPECT_EQ(ReadFile(first), original->ToText());
}

TEST_F(TemplateFileTest, ReportKnowsVariablesOfTheLoadedTemplate) {
  std::string path = PathOf("toets.lrf");
  test::MakeListTemplate()->SaveToFile(path);
  TReport report;
  report.LoadFromFile(path);
  EXPECT_EQ(report.FileName(), path);
  // Variable names are matched regardless of case; HideKlas is not one of the template's
  // variables.
  EXPECT_TRUE(report.HasVariable("pageoffset"));
  EXPECT_FALSE(report.HasVariable("HideKlas"));
  report.SetVariable("PAGEOFFSET", "4");
  EXPECT_EQ(report.Template().FindVariable("PageOffset")->Value, "4");
  // Setting a variable under another case updates the existing entry instead of adding one, so the
  // count stays 2.
  EXPECT_EQ(report.Template().Variables.size(), 2u);
}

TEST_F(TemplateFileTest, BadFilesAreRefusedWithTheirFault) {
  std::string good = test::MakeListTemplate()->ToText();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    // Each edit changes the first occurrence of the fragment in the saved good template; the check
    // below makes sure that the fragment exists.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct TCase {
    std::string Content;
    const char* Message;
  };
  const TCase cases[] = {
      {"", "not a report template"},
      {"{ \"format\": ", "not a report template"},
      {"[1, 2]", "not a report template"},
      {replaced("Notiloje report template", "Something else"), "not a report template"},
      {replaced("\"version\": 1", "\"version\": 2"), "template version 2 is not supported"},
      {replaced("\"type\": \"ReportTitle\"", "\"type\": \"Summary\""), "bands[0].type: unknown value \"Summary\""},
      {replaced("\"height\": 12", "\"height\": \"12\""), "bands[0].height: number expected"},
      {replaced("\"height\": 12", "\"height\": -12"), "bands[0].height: length out of range"},
      {replaced("\"wordWrap\": true", "\"wordWrap\": 1"), "bands[0].objects[0].wordWrap: true or false expected"},
      {replaced("\"size\": 16", "\"size\": 0"), "bands[0].objects[0].font.size: out of range"},
      {replaced("\"marginTop\": 10,", ""), "page.marginTop: missing"},
  };
  // Every case writes over the same file, one after another.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    std::string path = PathOf("fout.lrf");
    WriteFile(path, c.Content);
    try {
      TReportTemplate::LoadFromFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const EReportTemplate& e) {
      // Each message names the file in quotes as well as the fault.
      EXPECT_NE(e.Message().find("Invalid report template \"" + path + "\""), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
}

TEST_F(TemplateFileTest, FailedLoadOrSaveKeepsWhatWasThere) {
  TReport report;
  std::string path = PathOf("groep.lrf");
  test::MakeListTemplate()->SaveToFile(path);
  report.LoadFromFile(path);
  // A failed load keeps the earlier file name and the six bands of the loaded template.
  EXPECT_THROW(report.LoadFromFile(PathOf("bestaat-niet.lrf")), EReportTemplate);
  EXPECT_EQ(report.FileName(), path);
  EXPECT_EQ(report.Template().Bands.size(), 6u);

  std::string missingFolder = PathOf("geen-map/groep.lrf");
  EXPECT_THROW(report.SaveToFile(missingFolder), EReportTemplate);
  // A failed save creates no file and does not change FileName; the folder still holds only the
  // first file.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(missingFolder)));
  EXPECT_EQ(report.FileName(), path);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 1);
}

}  // namespace
}  // namespace notilo
