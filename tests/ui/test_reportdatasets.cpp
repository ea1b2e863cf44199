// The report datasets: fields made from the property tables, the prefix of
// followed object properties, case-insensitive paths, the cut at the string
// width, the order of the classic quicksort, records passed over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/cp1252.h"
#include "base/fixedpoint.h"
#include "base/regional.h"
#include "core/mdldisplay.h"
#include "tests/ui/print_fixture.h"
#include "ui/print/tidataset.h"

namespace notilo {

// A class of the persistence framework with one property of every kind.
class TDsKind : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDsKind, TBaseObject)

public:
  std::string Code;
  TDsKind* Kind = nullptr;
  std::string GetCaptionText() const { return "Kind " + Code; }
  std::string Caption() const override { return GetCaptionText(); }
};

class TDsAll : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDsAll, TBaseObject)

public:
  int Getal = 0;
  int64_t Groot = 0;
  bool Vlag = false;
  TGeslacht Soort = man;
  int64_t Kleuren = 0;
  TDateTime Moment = 0;
  double Reeel = 0;
  TFixed Bedrag;
  std::string Tekst;
  std::vector<std::string> Regels;
  TBaseObjectList* Lijst = nullptr;
  TDsKind* Toets = nullptr;
};

// A row with a text key.
class TDsRow : public TBaseObject {
  NOTILO_TI_CLASS_PROPS(TDsRow, TBaseObject)

public:
  // Number defaults to 0, so rows built from a key and a label alone, as RowsWithKeys builds them,
  // all compare equal on Number.
  TDsRow(std::string key, std::string label, int number = 0)
      : Key(std::move(key)), Label(std::move(label)), Number(number) {}
  std::string Key;
  std::string Label;
  int Number = 0;
};

// The table is built once, as a function-local static. The names passed here are the names the
// datasets use for fields and for sorting, so they must stay in step with the expectations in the
// tests.
const TtiPropertyTable& TDsKind::ClassProperties() {
  static const TtiPropertyTable table =
      tiProperties<TDsKind>().Text("Code", &TDsKind::Code).Object("Kind", &TDsKind::Kind);
  return table;
}

const TtiPropertyTable& TDsAll::ClassProperties() {
  // The order of this chain is the order of the fields after Caption in the first test. Soort and
  // Kleuren get their value names here, yet both come out as integer fields.
  static const TtiPropertyTable table = tiProperties<TDsAll>()
                                            .Integer("Getal", &TDsAll::Getal)
                                            .Int64("Groot", &TDsAll::Groot)
                                            .Boolean("Vlag", &TDsAll::Vlag)
                                            .Enumeration("Soort", {"man", "vrouw"}, &TDsAll::Soort)
                                            .Set("Kleuren", {"rood", "groen"}, &TDsAll::Kleuren)
                                            .DateTime("Moment", &TDsAll::Moment)
                                            .Float("Reeel", &TDsAll::Reeel)
                                            .Fixed("Bedrag", &TDsAll::Bedrag)
                                            .Text("Tekst", &TDsAll::Tekst)
                                            .TextList("Regels", &TDsAll::Regels)
                                            .ObjectList("Lijst", &TDsAll::Lijst)
                                            .Object("Toets", &TDsAll::Toets);
  return table;
}

const TtiPropertyTable& TDsRow::ClassProperties() {
  static const TtiPropertyTable table = tiProperties<TDsRow>()
                                            .Text("Key", &TDsRow::Key)
                                            .Text("Label", &TDsRow::Label)
                                            .Integer("Number", &TDsRow::Number);
  return table;
}

namespace {

// One expected field definition. Size is 255 for string fields and 0 for every other kind in these
// tests.
struct TFieldCase {
  std::string Name;
  TFieldType Type;
  int Size;
};

// Copies the dataset's field definitions in field order, so they can be compared one by one with
// an expected list.
std::vector<TFieldCase> FieldsOf(const TTiCustomDataset& dataset) {
  std::vector<TFieldCase> fields;
  for (const TFieldDef& def : dataset.FieldDefs()) fields.push_back({def.Name, def.DataType, def.Size});
  return fields;
}

void ExpectFields(const TTiCustomDataset& dataset, const std::vector<TFieldCase>& expected) {
  const std::vector<TFieldCase> fields = FieldsOf(dataset);
  // ASSERT stops the test when the counts differ, so the indexed loop never reads past the end of
  // either vector. Each failure is tagged with the index or field name, so gtest shows which field
  // is wrong.
  ASSERT_EQ(fields.size(), expected.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].Name, expected[i].Name) << i;
    EXPECT_EQ(fields[i].Type, expected[i].Type) << fields[i].Name;
    EXPECT_EQ(fields[i].Size, expected[i].Size) << fields[i].Name;
  }
}

// Looks the field up by name and reads its value as text. The lookup ignores case: "toetscode" and
// "NAAM" both resolve in the tests below.
std::string TextOf(const TTiCustomDataset& dataset, const std::string& field) {
  return dataset.FieldValue(dataset.FieldIndex(field)).AsText();
}

// A list of rows with the given keys, labelled "1", "2", ... in list order.
std::unique_ptr<TBaseObjectList> RowsWithKeys(const std::vector<std::string>& keys) {
  // Labels are list positions counted from 1, so any order can be written as a string of digits.
  // For example, keys {"b","A"} get labels "1" and "2".
  auto rows = std::make_unique<TBaseObjectList>();
  for (size_t i = 0; i < keys.size(); ++i) rows->Add(std::make_unique<TDsRow>(keys[i], std::to_string(i + 1)));
  return rows;
}

// Reads the list itself, not the dataset, so it shows that sorting reorders the caller's list in
// place. The static_cast holds only for lists that contain nothing but TDsRow items.
std::string Labels(const TtiObjectList& rows) {
  std::string labels;
  for (TtiObject* row : rows) labels += static_cast<TDsRow*>(row)->Label;
  return labels;
}

// Every record's label, reading through the dataset.
std::string Records(TTiDataset& dataset) {
  std::string labels;
  // Walks from First until Eof, so records the dataset passes over, deleted or filtered, are
  // absent from the returned string.
  for (dataset.First(); !dataset.Eof(); dataset.Next()) labels += TextOf(dataset, "Label");
  return labels;
}

// TDsAll declares one property of each kind. Toets is an object property, and at the default
// object depth it gives no field at all, as the first test shows.
TEST(ReportDatasetTest, FieldsFollowThePropertyKindsAfterTheCaption) {
  TTiDataset dataset("DSAll");
  dataset.SetObjectClass(tiClassOf<TDsAll>());
  dataset.Open();
  // Caption comes first, as a string field of width 255. After it, enumeration and set properties
  // become integers, the fixed-point property a currency field, the text list a memo and the
  // object list a nested dataset field. FieldMap stays empty because no object property is
  // followed.
  ExpectFields(dataset, {{"Caption", ftString, 255},
                         {"Getal", ftInteger, 0},
                         {"Groot", ftLargeint, 0},
                         {"Vlag", ftBoolean, 0},
                         {"Soort", ftInteger, 0},
                         {"Kleuren", ftInteger, 0},
                         {"Moment", ftDateTime, 0},
                         {"Reeel", ftFloat, 0},
                         {"Bedrag", ftCurrency, 0},
                         {"Tekst", ftString, 255},
                         {"Regels", ftMemo, 0},
                         {"Lijst", ftDataSet, 0}});
  EXPECT_TRUE(dataset.FieldMap().empty());
}

TEST(ReportDatasetTest, APrintRowGivesOneTextFieldPerPropertyNamedLikeIt) {
  TTiDataset dataset("DSMain");
  dataset.SetObjectClass(tiClassOf<TDisplayPrintPunt>());
  dataset.Open();
  // A Caption field, then eleven string fields of width 255 in the listed order, whatever the
  // property behind each one holds.
  std::vector<TFieldCase> expected = {{"Caption", ftString, 255}};
  for (const char* name : {"Naam", "Voornaam", "KlasCode", "KlasNummer", "Beoordeling", "Afwezigheidscode",
                           "Commentaar", "Geboortedatum", "Stamboeknummer", "SortKlasNummer", "SortNaam"})
    expected.push_back({name, ftString, 255});
  ExpectFields(dataset, expected);
}

TEST(ReportDatasetTest, ValuesComeOverWithTheirKinds) {
  RegionalSettings().DecimalSeparator = ',';
  TBaseObjectList lijst;
  TDsAll all;
  all.Getal = 42;
  // 1 << 40 is 1099511627776. It fits in a double's 53-bit mantissa, so it comes back as an exact
  // number.
  all.Groot = int64_t{1} << 40;
  all.Vlag = true;
  // vrouw is the second name in the enumeration list, so Soort reads back as its index, 1.
  all.Soort = vrouw;
  all.Kleuren = 3;
  all.Moment = 45000.5;
  all.Reeel = 2.25;
  all.Bedrag = TFixed::FromDouble(12.5);
  all.Tekst = "tekst";
  all.Regels = {"een", "twee"};
  all.Lijst = &lijst;
  // The record dataset shows the single object given by SetObject as its one record.
  TTiRecordDataset dataset("DSHeader");
  dataset.SetObjectClass(tiClassOf<TDsAll>());
  dataset.SetObject(&all);
  dataset.Open();
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Getal")), TReportValue::Number(42));
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Groot")), TReportValue::Number(1099511627776.0));
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Vlag")), TReportValue::Boolean(true));
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Soort")), TReportValue::Number(1));
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Kleuren")), TReportValue::Number(3));
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Moment")), TReportValue::Number(45000.5));
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Reeel")), TReportValue::Number(2.25));
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Bedrag")), TReportValue::Number(12.5));
  EXPECT_EQ(TextOf(dataset, "Tekst"), "tekst");
  // A text list is joined with newlines: {"een","twee"} gives "een\ntwee".
  EXPECT_EQ(TextOf(dataset, "Regels"), "een\ntwee");
  EXPECT_TRUE(dataset.FieldValue(dataset.FieldIndex("Lijst")).IsNull());
  // The object-list field has no scalar value; the list itself is reached through FieldObject.
  EXPECT_EQ(dataset.FieldObject(dataset.FieldIndex("Lijst")), &lijst);
  // TDsAll does not override Caption, and its Caption field reads as the class name.
  EXPECT_EQ(TextOf(dataset, "Caption"), "TDsAll");

  // Past the one record every field is null, except that a truth value never is.
  dataset.Next();
  EXPECT_TRUE(dataset.Eof());
  EXPECT_TRUE(dataset.FieldValue(dataset.FieldIndex("Tekst")).IsNull());
  EXPECT_EQ(dataset.FieldValue(dataset.FieldIndex("Vlag")), TReportValue::Boolean(false));
}

TEST(ReportDatasetTest, ObjectPropertiesAreFollowedWithTheirNameInCapitalsAsPrefix) {
  TDsKind grandchild;
  grandchild.Code = "G";
  TDsKind child;
  child.Code = "W1";
  child.Kind = &grandchild;
  TDsAll all;
  all.Toets = &child;
  TTiRecordDataset dataset("DSHeader");
  dataset.SetObjectClass(tiClassOf<TDsAll>());
  dataset.SetObject(&all);

  // At depth 1 the object property Toets is followed. It adds fields named with its name in
  // capitals, followed by each TDsKind field, Caption first. FieldMap lists the upper-cased prefix
  // with -1 and each upper-cased prefixed field with 0.
  dataset.SetObjectDepth(1);
  dataset.Open();
  std::vector<std::string> names = dataset.FieldNames();
  // Only the last two names are compared, because every name before them belongs to TDsAll's own
  // fields.
  std::vector<std::string> tail(names.end() - 2, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"TOETSCaption", "TOETSCode"}));
  EXPECT_EQ(dataset.FieldMap(), (std::vector<std::pair<std::string, int>>{
                                    {"TOETS", -1}, {"TOETSCAPTION", 0}, {"TOETSCODE", 0}}));
  EXPECT_EQ(TextOf(dataset, "TOETSCode"), "W1");
  EXPECT_EQ(TextOf(dataset, "toetscode"), "W1");
  // TDsKind's Caption is "Kind " plus Code, so the child with code W1 shows "Kind W1".
  EXPECT_EQ(TextOf(dataset, "TOETSCaption"), "Kind W1");

  // Changing the depth leaves the dataset inactive, so it must be opened again before the deeper
  // fields exist.
  dataset.SetObjectDepth(2);
  EXPECT_FALSE(dataset.Active());
  dataset.Open();
  // At depth 2 the child's own Kind property is followed as well, which gives the prefix
  // TOETSKIND.
  EXPECT_EQ(dataset.FieldNames().back(), "TOETSKINDCode");
  EXPECT_EQ(TextOf(dataset, "TOETSKINDCode"), "G");

  // An empty object on the way gives no value.
  child.Kind = nullptr;
  // Values are read from the live objects on each access. Once child.Kind is cleared, the depth-2
  // field reads null without reopening.
  EXPECT_TRUE(dataset.FieldValue(dataset.FieldIndex("TOETSKINDCode")).IsNull());
}

TEST(ReportDatasetTest, TextsLongerThanTheFieldWidthAreCutByCharacters) {
  std::string lang;
  // Each pass adds a two-byte "é" and a one-byte "a": two characters, three bytes.
  for (int i = 0; i < 150; ++i) lang += "\xC3\xA9" "a";  // 300 characters, 450 bytes
  TDsRow row(lang, "1");
  TBaseObjectList rows(nullptr, false);
  rows.Add(&row);
  TTiDataset dataset("DSMain");
  dataset.SetObjectClass(tiClassOf<TDsRow>());
  dataset.SetObjectList(&rows);
  dataset.Open();
  std::string shown = TextOf(dataset, "Key");
  // The width of 255 counts characters, not bytes. 127 pairs make 254 characters in 381 bytes; one
  // more "é" reaches 255 characters in 383 bytes, which is 127*3+2.
  EXPECT_EQ(shown, lang.substr(0, 127 * 3 + 2));  // 127 pairs and one more "é"
  EXPECT_EQ(UTF8Length(shown), 255u);

  dataset.Close();
  // The width is changed between Close and Open. With width 3 the key keeps "é", "a", "é" (five
  // bytes), while the short label "1" is unchanged.
  dataset.SetStringWidth(3);
  dataset.Open();
  EXPECT_EQ(TextOf(dataset, "Key"), "\xC3\xA9" "a" "\xC3\xA9");
  EXPECT_EQ(TextOf(dataset, "Label"), "1");
}

TEST(ReportDatasetTest, SortingKeepsTheOrderOfTheClassicQuicksortForEqualKeys) {
  struct TCase {
    std::vector<std::string> Keys;
    std::string SortProperty;
    std::string Ascending;
    std::string Descending;  // after sorting by the same name again
  };
  // Each expected string is the order of the labels after sorting; "3412" means rows 3, 4, 1, 2.
  // With an unknown property every comparison is equal, yet the exchanges still permute the rows.
  // Sorting again by the same name reverses the direction, which here gives back 1234.
  const TCase cases[] = {
      // A name nobody publishes: every comparison is equal, the exchanges still happen.
      {{"x", "x", "x", "x"}, "Onbekend", "3412", "1234"},
      {{"x", "x", "x", "x", "x"}, "Onbekend", "45312", "12345"},
      // ASCII case folded, equal keys where the exchanges leave them.
      {{"b", "A", "a", "B", "c", "A"}, "key", "362145", "514362"},
      {{"b", "A", "a", "B", "c", "A"}, "KEY", "362145", "514362"},
      {{"Dupont", "dubois", "Dubois", "Aerts"}, "Key", "4321", "1234"},
  };
  // Each case gets fresh rows and a fresh dataset, so the first SortBy always sorts ascending.
  for (const TCase& c : cases) {
    auto rows = RowsWithKeys(c.Keys);
    TTiDataset dataset("DSMain");
    dataset.SetObjectClass(tiClassOf<TDsRow>());
    dataset.SetObjectList(rows.get());
    dataset.Open();
    dataset.SortBy(c.SortProperty);
    EXPECT_TRUE(dataset.Ascending());
    EXPECT_EQ(Labels(*rows), c.Ascending) << c.SortProperty;
    // Reading through the dataset gives the same order as the list, so the records follow the
    // list's own order.
    EXPECT_EQ(Records(dataset), c.Ascending);
    // A second SortBy with the same property name flips the direction to descending.
    dataset.SortBy(c.SortProperty);
    EXPECT_FALSE(dataset.Ascending());
    EXPECT_EQ(Labels(*rows), c.Descending) << c.SortProperty;
  }
}

TEST(ReportDatasetTest, NumbersSortByValueAndTheDirectionCanBeSet) {
  TBaseObjectList rows;
  // The labels are the numbers themselves. "-3710100" is -3, 7, 10, 100 in value order, whereas
  // sorting the labels as text would give -3, 10, 100, 7.
  for (int n : {10, -3, 7, 100}) rows.Add(std::make_unique<TDsRow>("k", std::to_string(n), n));
  TTiDataset dataset("DSMain");
  dataset.SetObjectClass(tiClassOf<TDsRow>());
  dataset.SetObjectList(&rows);
  // SortBy is called before Open and still reorders the list. The lower-case name "number" matches
  // the Number property.
  dataset.SortBy("number");
  EXPECT_EQ(Labels(rows), "-3710100");
  // Setting the direction sorts the list again at once, without another SortBy.
  dataset.SetAscending(false);
  EXPECT_EQ(Labels(rows), "100107-3");
}

TEST(ReportDatasetTest, RecordsMarkedForDeletionAreNeitherShownNorCounted) {
  auto rows = RowsWithKeys({"a", "b", "c", "d"});
  // Both posDelete and posDeleted hide a row, so rows 1 and 3 are left out of both the records and
  // the count.
  rows->Items(0)->SetObjectState(posDelete);
  rows->Items(2)->SetObjectState(posDeleted);
  TTiDataset dataset("DSMain");
  dataset.SetObjectClass(tiClassOf<TDsRow>());
  dataset.SetObjectList(rows.get());
  dataset.Open();
  EXPECT_EQ(Records(dataset), "24");
  EXPECT_EQ(dataset.RecordCount(), 2);
  dataset.First();
  // RecNo of the first shown record is 2, its place in the list counting from 1, not 1 among the
  // shown records.
  EXPECT_EQ(dataset.RecNo(), 2);
  dataset.Last();
  EXPECT_EQ(TextOf(dataset, "Label"), "4");
  // Prior from the last shown record skips the hidden third row and lands on label 2.
  dataset.Prior();
  EXPECT_EQ(TextOf(dataset, "Label"), "2");

  // With ShowDeleted the marked rows come back, in their list order.
  dataset.ShowDeleted = true;
  EXPECT_EQ(Records(dataset), "1234");

  dataset.ShowDeleted = false;
  dataset.Filtered = true;
  // The filter applies only while Filtered is true. It drops label 4, and RecordCount counts only
  // what passes the filter.
  dataset.OnFilterRecord = [](TTiDataset&, TtiObject& object) { return static_cast<TDsRow&>(object).Label != "4"; };
  EXPECT_EQ(Records(dataset), "2");
  EXPECT_EQ(dataset.RecordCount(), 1);
}

TEST(ReportDatasetTest, OpeningWithoutAClassIsRefusedNamingTheDataset) {
  TTiDataset dataset("DSMain");
  try {
    dataset.Open();
    FAIL() << "opened without a class";
  } catch (const EDatabaseError& e) {
    // The message is the dataset's name followed by ".ObjectClass is not assigned", and the
    // refused dataset stays inactive.
    EXPECT_EQ(e.Message(), "DSMain.ObjectClass is not assigned");
  }
  EXPECT_FALSE(dataset.Active());

  // Without a list there are no records.
  dataset.SetObjectClass(tiClassOf<TDsRow>());
  // With a class but no list, Open succeeds with no records, and reading a field gives null.
  dataset.Open();
  dataset.First();
  EXPECT_TRUE(dataset.Eof());
  EXPECT_EQ(dataset.RecordCount(), 0);
  EXPECT_TRUE(dataset.FieldValue(dataset.FieldIndex("Key")).IsNull());
}

class ReportDatasetPrintRowTest : public testing::PrintFixture {};

TEST_F(ReportDatasetPrintRowTest, PrintRowsReadByFieldNamesInAnyCase) {
  TBaseObjectList rows;
  // Each member of the fixture's group is wrapped in a TDisplayLid. The list takes each wrapper as
  // a unique_ptr.
  for (TtiObject* item : *groep->Leden()) rows.Add(std::make_unique<TDisplayLid>(static_cast<TLid*>(item)));
  TTiDataset dataset("DSMain");
  dataset.SetObjectClass(tiClassOf<TDisplayLid>());
  dataset.SetObjectList(&rows);
  // The property name is given in lower case. The expected order puts 3A12 after 3A7, so the sort
  // key does not compare the class numbers as plain text.
  dataset.SortBy("sortklasnummer");
  dataset.Open();
  std::string order;
  for (dataset.First(); !dataset.Eof(); dataset.Next())
    order += TextOf(dataset, "NAAM") + " " + TextOf(dataset, "klascode") + TextOf(dataset, "KlasNummer") + ";";
  EXPECT_EQ(order, "Claes 3A1;Dubois 3A7;Peeters 3A12;Janssens 3B3;Maes 3B15;");
}

}  // namespace
}  // namespace notilo
