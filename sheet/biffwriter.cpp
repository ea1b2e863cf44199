/*
 * Builds a BIFF5 or BIFF8 workbook stream for one worksheet and wraps it as the single stream of
 * an OLE2 file. TBiffBody assembles little-endian record bodies, and TBiffStreamBuilder appends
 * them as records to one string. For BIFF8 it first collects the distinct cell texts, then writes
 * the globals substream (BOF, codepage, window, fonts, XFs, styles, BOUNDSHEET, SST, EOF), then
 * the sheet substream with one record per cell. BOUNDSHEET's offset field is written as zero and
 * patched once the sheet's start is known, so WriteGlobals must run before that patch and
 * WriteSheet after it.
 */
#include "sheet/biffwriter.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <vector>

#include "base/cp1252.h"
#include "sheet/olestorage.h"
#include "sheet/sheetfile.h"
#include "sheet/sheettext.h"

namespace notilo {

namespace {

enum : uint16_t {
  rtEOF = 0x000A,
  rtDATEMODE = 0x0022,
  rtFONT = 0x0031,
  rtCONTINUE = 0x003C,
  rtWINDOW1 = 0x003D,
  rtCODEPAGE = 0x0042,
  rtBOUNDSHEET = 0x0085,
  rtXF = 0x00E0,
  rtSST = 0x00FC,
  rtLABELSST = 0x00FD,
  rtEXTSST = 0x00FF,
  rtDIMENSIONS = 0x0200,
  rtNUMBER = 0x0203,
  rtLABEL = 0x0204,
  rtWINDOW2 = 0x023E,
  rtSTYLE = 0x0293,
  rtBOF = 0x0809,
};

// Excel's layout of the default formats: 15 style XFs, the cell XF every cell
// uses, then the styles Comma, Comma [0], Currency, Currency [0] and Percent.
constexpr uint16_t kCellXF = 15;
// 15 style XFs, the one cell XF at index 15, then 5 styles give 15 + 1 + 5 = 21 records.
constexpr int kXFCount = 21;
// EXTSST holds at most this many pointers; buckets grow to stay within it.
constexpr size_t kMaxExtSSTBuckets = 128;
// Excel wants a workbook stream of at least one big OLE2 block.
constexpr size_t kMinStreamSize = 4096;

// Little-endian bytes of one record body.
class TBiffBody {
public:
  // Every wider writer is built on this one, low byte first: U16(0x1234) appends 0x34 then 0x12,
  // and U32 appends its low U16 before its high one.
  TBiffBody& U8(uint8_t v) {
    data_ += static_cast<char>(v);
    return *this;
  }
  TBiffBody& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  TBiffBody& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // bit_cast keeps the IEEE 754 bits as they are, and writing the low 32 bits first makes all 8
  // bytes little-endian.
  TBiffBody& F64(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    return U32(uint32_t(bits & 0xFFFFFFFFu)).U32(uint32_t(bits >> 32));
  }
  TBiffBody& Bytes(std::string_view bytes) {
    data_ += bytes;
    return *this;
  }
  // UTF-16 units, one byte each when `compressed`.
  TBiffBody& Chars(std::u16string_view chars, bool compressed) {
    // A compressed unit keeps only its low byte, so callers must check FitsOneByte before passing
    // true.
    for (const char16_t c : chars) compressed ? U8(uint8_t(c)) : U16(c);
    return *this;
  }
  size_t Size() const { return data_.size(); }
  const std::string& Data() const { return data_; }

private:
  std::string data_;
};

// Also true for an empty view, so an empty text is written with the compressed flag.
bool FitsOneByte(std::u16string_view chars) {
  return std::all_of(chars.begin(), chars.end(), [](char16_t c) { return c < 0x100; });
}

class TBiffStreamBuilder {
public:
  TBiffStreamBuilder(const TWorksheet& sheet, TBiffVersion version) : sheet_(sheet), biff8_(version == TBiffVersion::bvBiff8) {}

  // CollectStrings must run before WriteGlobals, because WriteSST inside it needs the full string
  // table. The padding adds zero bytes after the sheet's EOF record whenever the whole stream is
  // shorter than 4096 bytes.
  std::string Build() {
    if (biff8_) CollectStrings();
    WriteGlobals();
    // The sheet substream starts right after the globals' EOF, so the current size is the offset
    // BOUNDSHEET must hold; the loop stores it in 4 bytes, low byte first.
    const uint32_t sheetOffset = uint32_t(stream_.size());
    for (int i = 0; i < 4; ++i) stream_[sheetOffsetPos_ + i] = char((sheetOffset >> (8 * i)) & 0xFF);
    WriteSheet();
    if (stream_.size() < kMinStreamSize) stream_.resize(kMinStreamSize, '\0');
    return std::move(stream_);
  }

private:
  void Record(uint16_t id, const TBiffBody& body) { Record(id, body.Data()); }
  // Each record has a 4-byte header holding the id and the body length as a 16-bit value. The SST
  // writer therefore keeps each of its bodies within kBiff8MaxRecordData.
  void Record(uint16_t id, std::string_view body) {
    TBiffBody header;
    header.U16(id).U16(uint16_t(body.size()));
    stream_ += header.Data();
    stream_ += body;
  }

  void Bof(uint16_t substream) {
    // Build and year of Excel 97 or of Excel 5.0 (a later year would mark Excel 95).
    TBiffBody body;
    body.U16(biff8_ ? 0x0600 : 0x0500).U16(substream).U16(biff8_ ? 3515 : 3218).U16(biff8_ ? 1996 : 1993);
    if (biff8_) body.U32(0).U32(0x0006);
    Record(rtBOF, body);
  }

  // Sheet and font names: an 8-bit length, then (BIFF8) a flag byte and
  // compressed or UTF-16 characters, or (BIFF5) Windows-1252 bytes.
  void ShortString(TBiffBody& body, std::string_view utf8) {
    if (biff8_) {
      // Both branches cap the length at 255 so that it fits the 8-bit length byte: UTF-16 units in
      // BIFF8 (no surrogate pair is split), Windows-1252 bytes in BIFF5.
      const std::u16string chars = UTF8ToUTF16(utf8, 255);
      const bool compressed = FitsOneByte(chars);
      body.U8(uint8_t(chars.size())).U8(compressed ? 0 : 1).Chars(chars, compressed);
    } else {
      const std::string bytes = UTF8ToCP1252(utf8).substr(0, 255);
      body.U8(uint8_t(bytes.size())).Bytes(bytes);
    }
  }

  void WriteGlobals() {
    Bof(0x0005);
    // BIFF5 text is converted to Windows-1252, which matches code page 1252; BIFF8 declares 1200,
    // the UTF-16 code page.
    Record(rtCODEPAGE, TBiffBody().U16(biff8_ ? 1200 : 1252));
    Record(rtWINDOW1, TBiffBody().U16(0).U16(0).U16(0x4000).U16(0x2000).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258));
    Record(rtDATEMODE, TBiffBody().U16(0));
    // Four identical Arial font records are written; the XFs below refer only to font indices 0, 1
    // and 2.
    for (int i = 0; i < 4; ++i) {
      TBiffBody font;
      font.U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0);
      ShortString(font, "Arial");
      Record(rtFONT, font);
    }
    WriteXFs();
    WriteStyles();
    TBiffBody boundSheet;
    // The BOUNDSHEET offset is the first field of its body, 4 bytes past the record header that
    // will start at the current size.
    sheetOffsetPos_ = stream_.size() + 4;
    boundSheet.U32(0).U16(0);
    ShortString(boundSheet, sheet_.Name());
    Record(rtBOUNDSHEET, boundSheet);
    // Only BIFF8 writes a shared-string table; BIFF5 cells carry their text inline in LABEL
    // records.
    if (biff8_) WriteSST();
    Record(rtEOF, "");
  }

  void WriteXFs() {
    static constexpr uint16_t kStyleFormats[] = {43, 41, 44, 42, 9};
    for (int i = 0; i < kXFCount; ++i) {
      const bool cellXF = i == kCellXF;
      // Worked through: XFs 1, 2 and 16–20 use font 1, XFs 3 and 4 use font 2, and XF 0, XFs 5–14
      // and the cell XF use font 0.
      const uint16_t font = (i == 1 || i == 2 || i > kCellXF) ? 1 : (i == 3 || i == 4) ? 2 : 0;
      // The five styles after the cell XF take kStyleFormats in order: XF 16 gets 43 and XF 20
      // gets 9. All other XFs get format 0.
      const uint16_t format = i > kCellXF ? kStyleFormats[i - kCellXF - 1] : 0;
      // Which attributes a style XF leaves to the cell; a cell XF sets none apart.
      const uint8_t usedAttributes = (cellXF || i == 0) ? 0x00 : i > kCellXF ? 0xF8 : 0xF4;
      TBiffBody xf;
      xf.U16(font).U16(format).U16(cellXF ? 0x0001 : 0xFFF5).U8(0x20);
      // The two versions hold the same values in different layouts; BIFF8 puts the attribute byte
      // after two zero bytes.
      if (biff8_)
        xf.U8(0).U8(0).U8(usedAttributes).U32(0).U32(0).U16(0x20C0);
      else
        xf.U8(usedAttributes).U32(0x000020C0).U32(0);
      Record(rtXF, xf);
    }
  }

  void WriteStyles() {
    struct TBuiltInStyle {
      uint16_t XF;
      uint8_t Style;
    };
    // Each entry links an XF index to a built-in style id. The XFs 16–20 are the five styles that
    // follow kCellXF.
    static constexpr TBuiltInStyle kStyles[] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
    for (const TBuiltInStyle& style : kStyles) Record(rtSTYLE, TBiffBody().U16(0x8000 | style.XF).U8(style.Style).U8(0xFF));
  }

  // Distinct texts get indices in the order they first appear, and duplicates reuse them. For
  // example, cells "a", "b", "a" give strings_ {"a","b"}, stringOfCell_ {0,1,0} and textCells_ 3.
  // strings_ points at the map's keys, which stay in place while the unordered_map grows.
  void CollectStrings() {
    for (const auto& [key, cell] : sheet_.Cells()) {
      if (cell.Kind != TCellKind::ckText) continue;
      std::u16string chars = UTF8ToUTF16(cell.Text, kBiff8MaxText);
      const auto [it, added] = stringIndex_.try_emplace(std::move(chars), uint32_t(strings_.size()));
      if (added) strings_.push_back(&it->first);
      stringOfCell_.push_back(it->second);
      ++textCells_;
    }
  }

  // The shared strings; a string that does not fit goes on in a CONTINUE
  // record that starts with its own flag byte. A string's length and flag
  // are never split from its first character. EXTSST then points at every
  // bucket's first string, as Excel expects.
  void WriteSST() {
    struct TStringStart {
      size_t Part;
      size_t Offset;  // in the part's body
    };
    // At least 8 strings go in a bucket, and more once the count passes 8 × 128. For example, 100
    // strings give max(8, 1) = 8, and 2000 strings give ceil(2000/128) = 16, which keeps the
    // bucket count at 128 or fewer.
    const size_t perBucket = std::max<size_t>(8, (strings_.size() + kMaxExtSSTBuckets - 1) / kMaxExtSSTBuckets);
    std::vector<TStringStart> bucketStarts;
    std::vector<TBiffBody> parts(1);
    // The table's first body starts with the number of text cells, then the number of distinct
    // strings.
    parts.back().U32(textCells_).U32(uint32_t(strings_.size()));
    for (size_t i = 0; i < strings_.size(); ++i) {
      const std::u16string_view chars = *strings_[i];
      const bool compressed = FitsOneByte(chars);
      const size_t charSize = compressed ? 1 : 2;
      // A string header takes 3 bytes (2 for the length, 1 for the flag). If the header and the
      // first character do not fit, a new part starts, so they are never split.
      if (parts.back().Size() + 3 + charSize > kBiff8MaxRecordData) parts.emplace_back();
      // The bucket start is taken after any new part has been opened, so it points exactly at this
      // string's header.
      if (i % perBucket == 0) bucketStarts.push_back({parts.size() - 1, parts.back().Size()});
      parts.back().U16(uint16_t(chars.size())).U8(compressed ? 0 : 1);
      size_t done = 0;
      while (done < chars.size()) {
        // The room is counted in characters. When it reaches zero, a CONTINUE body begins with a
        // repeated flag byte, which leaves (8224 − 1) / charSize: 8223 compressed or 4111 UTF-16
        // characters.
        size_t room = (kBiff8MaxRecordData - parts.back().Size()) / charSize;
        if (room == 0) {
          parts.emplace_back().U8(compressed ? 0 : 1);
          room = (kBiff8MaxRecordData - 1) / charSize;
        }
        const size_t take = std::min(room, chars.size() - done);
        parts.back().Chars(chars.substr(done, take), compressed);
        done += take;
      }
    }
    // Each part's offset is where its record header starts in the stream; EXTSST needs these
    // offsets to give absolute positions.
    std::vector<size_t> partOffsets;
    for (size_t i = 0; i < parts.size(); ++i) {
      partOffsets.push_back(stream_.size());
      Record(i == 0 ? rtSST : rtCONTINUE, parts[i]);
    }
    TBiffBody extSST;
    extSST.U16(uint16_t(perBucket));
    for (const TStringStart& start : bucketStarts)
      extSST.U32(uint32_t(partOffsets[start.Part] + 4 + start.Offset)).U16(uint16_t(4 + start.Offset)).U16(0);
    Record(rtEXTSST, extSST);
  }

  // The cells are walked in the same map order as in CollectStrings, so textIndex advances once
  // per LABELSST and stays aligned with stringOfCell_.
  void WriteSheet() {
    Bof(0x0010);
    WriteDimensions();
    size_t textIndex = 0;
    for (const auto& [key, cell] : sheet_.Cells()) {
      TBiffBody body;
      // Every cell uses the cell XF, and its row and column are written as 16-bit values.
      body.U16(uint16_t(CellRow(key))).U16(uint16_t(CellCol(key))).U16(kCellXF);
      if (cell.Kind == TCellKind::ckNumber) {
        Record(rtNUMBER, body.F64(cell.Number));
      } else if (biff8_) {
        Record(rtLABELSST, body.U32(stringOfCell_[textIndex++]));
      } else {
        // A BIFF5 label is converted to Windows-1252 and cut to 255 bytes, so its length fits the
        // 16-bit field.
        const std::string bytes = UTF8ToCP1252(cell.Text).substr(0, kBiff5MaxText);
        Record(rtLABEL, body.U16(uint16_t(bytes.size())).Bytes(bytes));
      }
    }
    // BIFF8 WINDOW2 is longer than BIFF5 WINDOW2; both start with the same option flags.
    if (biff8_)
      Record(rtWINDOW2, TBiffBody().U16(0x06B6).U16(0).U16(0).U32(64).U16(0).U16(0).U32(0));
    else
      Record(rtWINDOW2, TBiffBody().U16(0x06B6).U16(0).U16(0).U32(0));
    Record(rtEOF, "");
  }

  // An empty sheet writes all zeros. Otherwise firstRow is the row of the first cell in map order.
  // firstCol needs a scan, because the first cell need not be in the leftmost column. lastRow and
  // lastCol take RowCount and ColCount as they are; BIFF5 limits lastRow to 16 bits.
  void WriteDimensions() {
    uint32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    if (!sheet_.Cells().empty()) {
      firstRow = CellRow(sheet_.Cells().begin()->first);
      lastRow = sheet_.RowCount();
      firstCol = UINT32_MAX;
      for (const auto& entry : sheet_.Cells()) firstCol = std::min(firstCol, CellCol(entry.first));
      lastCol = sheet_.ColCount();
    }
    TBiffBody body;
    if (biff8_)
      body.U32(firstRow).U32(lastRow);
    else
      body.U16(uint16_t(firstRow)).U16(uint16_t(std::min<uint32_t>(lastRow, 0xFFFF)));
    Record(rtDIMENSIONS, body.U16(uint16_t(firstCol)).U16(uint16_t(lastCol)).U16(0));
  }

  const TWorksheet& sheet_;
  const bool biff8_;
  std::string stream_;
  size_t sheetOffsetPos_ = 0;
  // BIFF8: distinct texts in order of first use, and each text cell's index.
  std::unordered_map<std::u16string, uint32_t> stringIndex_;
  std::vector<const std::u16string*> strings_;
  std::vector<uint32_t> stringOfCell_;
  uint32_t textCells_ = 0;
};

}  // namespace

// Each call uses a new builder, so no state carries over between streams.
std::string BuildBiffStream(const TWorksheet& sheet, TBiffVersion version) {
  return TBiffStreamBuilder(sheet, version).Build();
}

void WriteBiffFile(const std::string& path, const TWorksheet& sheet, TBiffVersion version) {
  // The OLE2 stream is named "Workbook" for BIFF8 and "Book" for BIFF5. Failures in BuildOleFile
  // or WriteSheetBytes reach the caller as ESpreadsheetError.
  WriteSheetBytes(path, BuildOleFile(version == TBiffVersion::bvBiff8 ? "Workbook" : "Book", BuildBiffStream(sheet, version)));
}

}  // namespace notilo
