// The BIFF record stream: the records a reader needs, in limits, and shared
// strings split over CONTINUE records exactly at the record size.
#include <gtest/gtest.h>

#include <algorithm>

#include "readback_fixture.h"
#include "sheet/biffwriter.h"

namespace notilo::testing {
namespace {

struct TRecord {
  uint16_t Id;
  size_t Offset;  // of the record header in the stream
  std::string Body;
};

uint16_t U16At(const std::string& s, size_t pos) {
  return uint16_t(uint8_t(s[pos]) | (uint8_t(s[pos + 1]) << 8));
}
uint32_t U32At(const std::string& s, size_t pos) { return U16At(s, pos) | (uint32_t(U16At(s, pos + 2)) << 16); }

// The records up to the worksheet's EOF; the padding behind it is skipped.
std::vector<TRecord> Records(const std::string& stream) {
  std::vector<TRecord> records;
  size_t pos = 0;
  int eofs = 0;
  while (eofs < 2 && pos + 4 <= stream.size()) {
    const uint16_t id = U16At(stream, pos), size = U16At(stream, pos + 2);
    records.push_back({id, pos, stream.substr(pos + 4, size)});
    pos += 4 + size;
    if (id == 0x000A) ++eofs;
  }
  return records;
}

size_t Count(const std::vector<TRecord>& records, uint16_t id) {
  return size_t(std::count_if(records.begin(), records.end(), [&](const TRecord& r) { return r.Id == id; }));
}

class BiffStreamTest : public ::testing::TestWithParam<TBiffVersion> {
protected:
  bool Biff8() const { return GetParam() == TBiffVersion::bvBiff8; }
};

TEST_P(BiffStreamTest, HoldsTheRecordsAReaderNeeds) {
  TWorksheet sheet("Werkblad 1");
  sheet.WriteText(2, 3, "tekst");
  sheet.WriteNumber(7, 1, 1.5);
  for (uint32_t i = 0; i < 400; ++i) sheet.WriteText(10 + i, 0, std::string(100, char('a' + i % 26)) + std::to_string(i));
  const std::string stream = BuildBiffStream(sheet, GetParam());
  const std::vector<TRecord> records = Records(stream);

  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front().Id, 0x0809);
  EXPECT_EQ(U16At(records.front().Body, 0), Biff8() ? 0x0600 : 0x0500);
  EXPECT_EQ(records.back().Id, 0x000A);
  EXPECT_GE(stream.size(), 4096u);
  for (const TRecord& record : records) EXPECT_LE(record.Body.size(), Biff8() ? 8224u : 2080u) << record.Id;
  EXPECT_EQ(Count(records, 0x0031), 4u);   // FONT
  EXPECT_EQ(Count(records, 0x00E0), 21u);  // XF
  EXPECT_EQ(Count(records, 0x0042), 1u);   // CODEPAGE
  EXPECT_EQ(Count(records, 0x003D), 1u);   // WINDOW1
  EXPECT_EQ(Count(records, 0x023E), 1u);   // WINDOW2
  EXPECT_EQ(Count(records, 0x0203), 1u);   // NUMBER
  EXPECT_EQ(Count(records, Biff8() ? 0x00FD : 0x0204), 401u);  // LABELSST or LABEL
  if (Biff8()) {
    EXPECT_GE(Count(records, 0x003C), 4u);  // the string table goes on
    // EXTSST: each bucket of 8 strings points at its first string's length.
    const auto extSST = std::find_if(records.begin(), records.end(), [](const TRecord& r) { return r.Id == 0x00FF; });
    ASSERT_NE(extSST, records.end());
    EXPECT_EQ(U16At(extSST->Body, 0), 8u);
    ASSERT_EQ(extSST->Body.size(), 2 + 8 * 51u);  // 401 distinct strings
    for (size_t bucket = 0; bucket < 51; ++bucket) {
      const size_t stringStart = U32At(extSST->Body, 2 + 8 * bucket);
      const size_t inRecord = U16At(extSST->Body, 6 + 8 * bucket);
      const size_t expectedLength = bucket == 0 ? 5 : 100 + std::to_string(bucket * 8 - 1).size();
      EXPECT_EQ(U16At(stream, stringStart), expectedLength) << bucket;
      const auto record = std::find_if(records.begin(), records.end(),
                                       [&](const TRecord& r) { return r.Offset == stringStart - inRecord; });
      EXPECT_TRUE(record != records.end() && (record->Id == 0x00FC || record->Id == 0x003C)) << bucket;
    }
  }

  const auto codepage = std::find_if(records.begin(), records.end(), [](const TRecord& r) { return r.Id == 0x0042; });
  EXPECT_EQ(U16At(codepage->Body, 0), Biff8() ? 1200 : 1252);
  // The sheet list points at the worksheet's own BOF.
  const auto boundSheet = std::find_if(records.begin(), records.end(), [](const TRecord& r) { return r.Id == 0x0085; });
  ASSERT_NE(boundSheet, records.end());
  const size_t sheetBof = U32At(boundSheet->Body, 0);
  const auto bof = std::find_if(records.begin() + 1, records.end(), [](const TRecord& r) { return r.Id == 0x0809; });
  ASSERT_NE(bof, records.end());
  EXPECT_EQ(sheetBof, bof->Offset);
  EXPECT_EQ(U16At(bof->Body, 2), 0x0010);
  // DIMENSIONS: rows 2 to 409, columns 0 to 3, each with one past the last.
  const auto dimensions = std::find_if(records.begin(), records.end(), [](const TRecord& r) { return r.Id == 0x0200; });
  ASSERT_NE(dimensions, records.end());
  if (Biff8()) {
    EXPECT_EQ(U32At(dimensions->Body, 0), 2u);
    EXPECT_EQ(U32At(dimensions->Body, 4), 410u);
    EXPECT_EQ(U16At(dimensions->Body, 8), 0u);
    EXPECT_EQ(U16At(dimensions->Body, 10), 4u);
  } else {
    EXPECT_EQ(U16At(dimensions->Body, 0), 2u);
    EXPECT_EQ(U16At(dimensions->Body, 2), 410u);
    EXPECT_EQ(U16At(dimensions->Body, 4), 0u);
    EXPECT_EQ(U16At(dimensions->Body, 6), 4u);
  }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, BiffStreamTest, ::testing::Values(TBiffVersion::bvBiff5, TBiffVersion::bvBiff8),
                         [](const ::testing::TestParamInfo<TBiffVersion>& info) {
                           return info.param == TBiffVersion::bvBiff8 ? "Biff8" : "Biff5";
                         });

// The first shared string fills the first record up to a few bytes, so the
// next one starts with or without room for its header and first character.
TEST(BiffSharedStrings, SplitAtEveryBoundaryReadsBack) {
  TScratchFolder folder;
  const std::string target = (folder.Path() / "punten.xls").string();
  // SST header 8 bytes, each string's header 3 bytes.
  for (size_t room = 0; room <= 6; ++room) {
    for (const std::string& next : {std::string("€uro ") + std::string(5000, 'x') + "€", std::string(9000, 'y')}) {
      TWorkbook book("Werkblad 1");
      const std::string first(kBiff8MaxRecordData - 8 - 3 - room, 'a');
      book.Worksheet().WriteText(0, 0, first);
      book.Worksheet().WriteText(1, 0, next);
      book.Worksheet().WriteText(2, 0, "ëén");
      book.WriteToFile(target, TSpreadsheetFormat::sfExcel8);
      const TReadCells expected = {{{0, 0}, Text(first)}, {{1, 0}, Text(next)}, {{2, 0}, Text("ëén")}};
      EXPECT_EQ(CellsOf(ReadBack(FormatInfo(TSpreadsheetFormat::sfExcel8), target)), expected) << "room " << room;
    }
  }
}

}  // namespace
}  // namespace notilo::testing
