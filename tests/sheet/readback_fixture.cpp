/*
 * Runs an external Python reader on a written spreadsheet and turns its JSON answer into a map of
 * cells keyed by (row, column). It also gives each test its own temporary folder. kFormats ties
 * each format to the reader name that readback.py takes and to a file extension. ReadBack passes
 * the reader name and path to the script, and CellsOf reduces the script's output to cells.
 */
#include "readback_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace notilo::testing {

namespace fs = std::filesystem;

const std::vector<TFormatInfo> kFormats = {
    {TSpreadsheetFormat::sfExcel5, "Excel5", "xls", ".xls"},
    {TSpreadsheetFormat::sfExcel8, "Excel8", "xls", ".xls"},
    {TSpreadsheetFormat::sfOpenDocument, "OpenDocument", "ods", ".ods"},
    {TSpreadsheetFormat::sfOOXML, "OOXML", "xlsx", ".xlsx"},
};

// A format missing from kFormats throws std::logic_error instead of falling back to some default
// entry.
const TFormatInfo& FormatInfo(TSpreadsheetFormat format) {
  for (const TFormatInfo& info : kFormats)
    if (info.Kind == format) return info;
  throw std::logic_error("unknown format");
}

// GoogleTest calls this when a TReadCell comparison fails. The byte count exposes text differences
// that are hard to see, such as a cut after 255 characters.
void PrintTo(const TReadCell& cell, std::ostream* os) {
  *os << cell.Kind << ":";
  if (cell.Kind == "number")
    *os << cell.Number;
  else
    *os << "\"" << cell.Text << "\" (" << cell.Text.size() << " bytes)";
}

TReadCell Text(std::string text) { return {"text", std::move(text), 0}; }
TReadCell Number(double value) { return {"number", "", value}; }

namespace {

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string ReaderScript() {
  const char* source = std::getenv("NOTILO_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/tests/sheet/readback.py";
}

}  // namespace

nlohmann::json ReadBack(const TFormatInfo& format, const std::string& path) {
  // stderr joins the pipe, so a failing reader's messages end up in the exception thrown below.
  const std::string command =
      "/usr/bin/python3 " + Quoted(ReaderScript()) + " " + format.Reader + " " + Quoted(path) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start the reader");
  std::string output;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error("the reader failed: " + output);
  return nlohmann::json::parse(output);
}

TReadCells CellsOf(const nlohmann::json& read) {
  TReadCells cells;
  for (const auto& cell : read.at("cells")) {
    // Each cell is an array [row, column, kind, value]. The value is read as a double only when
    // kind is number, and as a string otherwise.
    TReadCell value{cell[2].get<std::string>(), "", 0};
    if (value.Kind == "number")
      value.Number = cell[3].get<double>();
    else
      value.Text = cell[3].get<std::string>();
    cells[{cell[0].get<uint32_t>(), cell[1].get<uint32_t>()}] = value;
  }
  return cells;
}

TScratchFolder::TScratchFolder() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a mutable string passed
  // by data().
  std::string pattern = (fs::temp_directory_path() / "notilo-sheet-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
  path_ = pattern;
}

TScratchFolder::~TScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TScratchFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace notilo::testing
