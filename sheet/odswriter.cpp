#include "sheet/odswriter.h"

#include <zip.h>

#include <algorithm>
#include <string_view>

#include "base/format.h"
#include "sheet/sheettext.h"

namespace notilo {

namespace {

constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

constexpr std::string_view kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";

void AppendSpaces(std::string& out, size_t count) {
  if (count == 1)
    out += "<text:s/>";
  else if (count > 1)
    out += "<text:s text:c=\"" + std::to_string(count) + "\"/>";
}

// One paragraph per line. OpenDocument collapses white space in text, so
// leading, trailing and repeated spaces and tabs are written as elements.
void AppendParagraphs(std::string& out, std::string_view text) {
  out += "<text:p>";
  size_t spaces = 0;
  bool afterText = false;
  const auto flushSpaces = [&](bool textFollows) {
    if (spaces > 0 && afterText && textFollows) {
      out += ' ';
      --spaces;
    }
    AppendSpaces(out, spaces);
    spaces = 0;
  };
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    if (c != ' ' && c != '\t' && c != '\n') continue;
    if (i > start) {
      flushSpaces(true);
      AppendXmlEscaped(out, text.substr(start, i - start));
      afterText = true;
    }
    start = i + 1;
    if (c == ' ') {
      ++spaces;
    } else if (c == '\t') {
      flushSpaces(false);
      out += "<text:tab/>";
      afterText = false;
    } else {
      flushSpaces(false);
      out += i < text.size() ? "</text:p><text:p>" : "</text:p>";
      afterText = false;
    }
  }
}

void AppendEmptyCells(std::string& out, uint32_t count) {
  if (count == 1)
    out += "<table:table-cell/>";
  else if (count > 1)
    out += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(count) + "\"/>";
}

void AppendEmptyRows(std::string& out, uint32_t count) {
  if (count == 0) return;
  out += "<table:table-row";
  if (count > 1) out += " table:number-rows-repeated=\"" + std::to_string(count) + "\"";
  out += "><table:table-cell/></table:table-row>\n";
}

void AppendCell(std::string& out, const TCell& cell) {
  if (cell.Kind == TCellKind::ckNumber) {
    const std::string value = FormatDouble(cell.Number);
    out += "<table:table-cell office:value-type=\"float\" office:value=\"" + value + "\"><text:p>" + value +
           "</text:p></table:table-cell>";
  } else {
    out += "<table:table-cell office:value-type=\"string\">";
    AppendParagraphs(out, cell.Text);
    out += "</table:table-cell>";
  }
}

[[noreturn]] void RaiseZipError(const std::string& path, const char* detail) {
  throw ESpreadsheetError(Format("Kon het rekenblad \"%s\" niet schrijven: %s", path.c_str(), detail));
}

// Adds an entry whose bytes must stay alive until the archive is closed.
void AddEntry(zip_t* archive, const std::string& path, const char* name, std::string_view data, bool stored) {
  zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
  if (source == nullptr) RaiseZipError(path, zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    RaiseZipError(path, zip_strerror(archive));
  }
  if (zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0)
    RaiseZipError(path, zip_strerror(archive));
}

}  // namespace

std::string BuildOdsContent(const TWorksheet& sheet) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">\n"
      "<office:body><office:spreadsheet>\n<table:table table:name=\"";
  AppendXmlEscaped(out, sheet.Name());
  out += "\">\n<table:table-column table:number-columns-repeated=\"" + std::to_string(std::max(sheet.ColCount(), 1u)) +
         "\"/>\n";
  uint32_t nextRow = 0;
  const TCellMap& cells = sheet.Cells();
  for (auto it = cells.begin(); it != cells.end();) {
    const uint32_t row = CellRow(it->first);
    AppendEmptyRows(out, row - nextRow);
    out += "<table:table-row>";
    uint32_t nextCol = 0;
    for (; it != cells.end() && CellRow(it->first) == row; ++it) {
      AppendEmptyCells(out, CellCol(it->first) - nextCol);
      AppendCell(out, it->second);
      nextCol = CellCol(it->first) + 1;
    }
    out += "</table:table-row>\n";
    nextRow = row + 1;
  }
  // A table needs at least one row.
  if (cells.empty()) AppendEmptyRows(out, 1);
  out += "</table:table>\n</office:spreadsheet></office:body></office:document-content>\n";
  return out;
}

void WriteOdsFile(const std::string& path, const TWorksheet& sheet) {
  const std::string content = BuildOdsContent(sheet);
  int errorCode = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, errorCode);
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    RaiseZipError(path, detail.c_str());
  }
  try {
    // Readers recognise the format by this first, uncompressed entry.
    AddEntry(archive, path, "mimetype", kMimeType, true);
    AddEntry(archive, path, "META-INF/manifest.xml", kManifest, false);
    AddEntry(archive, path, "content.xml", content, false);
  } catch (...) {
    zip_discard(archive);
    throw;
  }
  if (zip_close(archive) < 0) {
    const std::string detail = zip_strerror(archive);
    zip_discard(archive);
    RaiseZipError(path, detail.c_str());
  }
}

}  // namespace notilo
