/*
 * Writes a worksheet as an OpenDocument spreadsheet. BuildOdsContent turns the cell map into
 * content.xml: it walks the cells in map order, groups consecutive cells of the same row, and
 * fills gaps with repeated empty rows and cells. Text cells become paragraphs in which spaces and
 * tabs that XML would collapse are written as elements. BuildOdsArchive zips mimetype, manifest
 * and content into an in-memory libzip buffer and reads the bytes back, and WriteOdsFile passes
 * them to WriteSheetBytes.
 */
#include "sheet/odswriter.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "sheet/sheetfile.h"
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

// A count of 0 appends nothing, 1 appends <text:s/>, and 3 appends <text:s text:c="3"/>.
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
  // Between two words, one space stays a literal character and the rest become an element. At a
  // paragraph's start or end, or next to a tab, all spaces become the element. For example, "a
  // b" gives a, a space, <text:s text:c="2"/>, then b.
  const auto flushSpaces = [&](bool textFollows) {
    if (spaces > 0 && afterText && textFollows) {
      out += ' ';
      --spaces;
    }
    AppendSpaces(out, spaces);
    spaces = 0;
  };
  size_t start = 0;
  // Going one step past the end with a '\n' sentinel flushes the last word and any trailing
  // spaces, and closes the final paragraph.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    if (c != ' ' && c != '\t' && c != '\n') continue;
    // A word lies between the previous separator and this one only if i > start; runs of
    // separators produce no empty text.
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
      // A real line break closes the paragraph and opens the next one, while the sentinel only
      // closes it. Empty text therefore gives "<text:p></text:p>".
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

// Each repeated row holds one empty cell, so a gap of 4 rows becomes one row element with
// number-rows-repeated="4".
void AppendEmptyRows(std::string& out, uint32_t count) {
  if (count == 0) return;
  out += "<table:table-row";
  if (count > 1) out += " table:number-rows-repeated=\"" + std::to_string(count) + "\"";
  out += "><table:table-cell/></table:table-row>\n";
}

void AppendCell(std::string& out, const TCell& cell) {
  if (cell.Kind == TCellKind::ckNumber) {
    // The same shortest round-trip text is used both as the typed value and as the displayed
    // paragraph.
    const std::string value = FormatDouble(cell.Number);
    out += "<table:table-cell office:value-type=\"float\" office:value=\"" + value + "\"><text:p>" + value +
           "</text:p></table:table-cell>";
  } else {
    out += "<table:table-cell office:value-type=\"string\">";
    AppendParagraphs(out, cell.Text);
    out += "</table:table-cell>";
  }
}

[[noreturn]] void RaiseZipError(zip_error_t* error) { throw ESpreadsheetError(zip_error_strerror(error)); }

// A libzip error record of our own, released when it goes out of scope.
struct TZipError {
  // Copying is disabled so that zip_error_fini runs exactly once for this record.
  zip_error_t Error;
  TZipError() { zip_error_init(&Error); }
  ~TZipError() { zip_error_fini(&Error); }
  TZipError(const TZipError&) = delete;
  TZipError& operator=(const TZipError&) = delete;
};

// Adds an entry whose bytes must stay alive until the archive is closed.
void AddEntry(zip_t* archive, const char* name, std::string_view data, bool stored) {
  // With a free flag of 0, libzip only points at `data` and never frees it. That is why the bytes
  // must live until zip_close has read them.
  zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
  if (source == nullptr) RaiseZipError(zip_get_error(archive));
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The add failed, so the archive did not take the source and it must be freed here.
    zip_source_free(source);
    RaiseZipError(zip_get_error(archive));
  }
  // The fastest deflate level: repetitive XML shrinks nearly as well, in a third of the time.
  const zip_uint32_t level = stored ? 0 : 1;
  if (zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, level) < 0)
    RaiseZipError(zip_get_error(archive));
}

// The archive's bytes, built in memory so that libzip needs no file of its own.
std::string BuildOdsArchive(const std::string& content) {
  TZipError error;
  // An empty, growable memory source becomes the archive's target; zip_close writes the finished
  // zip into it.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error.Error);
  if (buffer == nullptr) RaiseZipError(&error.Error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error.Error);
  if (archive == nullptr) {
    // zip_open_from_source failed, so the buffer still belongs to this function.
    zip_source_free(buffer);
    RaiseZipError(&error.Error);
  }
  // The extra reference keeps the buffer alive after zip_close or zip_discard releases the
  // archive's reference. keptBuffer drops this reference on every exit path.
  zip_source_keep(buffer);
  const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> keptBuffer(buffer, zip_source_free);
  try {
    // Readers recognise the format by this first, uncompressed entry.
    AddEntry(archive, "mimetype", kMimeType, true);
    AddEntry(archive, "META-INF/manifest.xml", kManifest, false);
    // `content` is the caller's string and stays alive through zip_close below, as AddEntry
    // requires.
    AddEntry(archive, "content.xml", content, false);
    if (zip_close(archive) < 0) RaiseZipError(zip_get_error(archive));
  } catch (...) {
    // On any failure, including a failed zip_close, the archive is released without being written,
    // and the exception is rethrown.
    zip_discard(archive);
    throw;
  }
  // The buffer is reopened to read the zip that zip_close wrote into it.
  if (zip_source_open(buffer) < 0) RaiseZipError(zip_source_error(buffer));
  std::string bytes;
  // The size comes from seeking to the end. Then the code seeks back to the start and reads every
  // byte; a failed seek or a short read counts as an error.
  bool read = zip_source_seek(buffer, 0, SEEK_END) == 0;
  if (read) {
    bytes.resize(size_t(zip_source_tell(buffer)));
    read = zip_source_seek(buffer, 0, SEEK_SET) == 0 &&
           zip_source_read(buffer, bytes.data(), bytes.size()) == zip_int64_t(bytes.size());
  }
  // The source is closed before any error is raised, so it is closed whether the read succeeded or
  // not.
  zip_source_close(buffer);
  if (!read) RaiseZipError(zip_source_error(buffer));
  return bytes;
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
  // One column definition repeated ColCount times; an empty sheet still declares 1 column.
  out += "\">\n<table:table-column table:number-columns-repeated=\"" + std::to_string(std::max(sheet.ColCount(), 1u)) +
         "\"/>\n";
  uint32_t nextRow = 0;
  const TCellMap& cells = sheet.Cells();
  for (auto it = cells.begin(); it != cells.end();) {
    const uint32_t row = CellRow(it->first);
    // Skipped rows become repeated empty rows. For example, cells in rows 0 and 3 leave nextRow at
    // 1 before row 3, which writes 3 − 1 = 2 empty rows.
    AppendEmptyRows(out, row - nextRow);
    out += "<table:table-row>";
    uint32_t nextCol = 0;
    for (; it != cells.end() && CellRow(it->first) == row; ++it) {
      // Columns restart at 0 in each row, so a first cell in column 2 is preceded by two empty
      // cells.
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
  WriteSheetBytes(path, BuildOdsArchive(BuildOdsContent(sheet)));
}

}  // namespace notilo
