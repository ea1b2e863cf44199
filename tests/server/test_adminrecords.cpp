/*
 * Tests the readers and builders that turn administration JSON into server records and back. They
 * cover schools and their routes, candidate sources and groups, server gradebooks, the upload
 * record, and the query strings and rows for pupils, periods and subject parts. Most tests need no
 * fixture: Json parses inline text, so each case shows its input beside the expected fields. Only
 * the upload-value test uses SyncFixture, because its values need a gradebook with a group, a test
 * and pupils.
 */
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "server/adminrecords.h"
#include "server/mdlbrondata.h"
#include "server/mdlschooldata.h"
#include "server/mdlserverdata.h"
#include "server/ovixwebclient.h"
#include "sync_fixture.h"

namespace notilo {
namespace {

TJSONData Json(const char* text) { return TJSONData::parse(text); }

// ---------------------------------------------------------------- schools and routes

TEST(SchoolData, ReadsEverySchoolOfTheDataArray) {
  TSchoolDataList list;
  // ISFlags is accepted both as a number and as text ("0"). 2048 is expected back as 0x800, and
  // SCID is read a second time through the property table.
  ReadSchoolDataList(Json(R"({"data":[{"DVID":1,"ISFlags":2048,"ISID":10,"SCID":3,"PSID":77},
                                      {"DVID":2,"ISFlags":"0","ISID":11,"SCID":4,"PSID":78}]})"),
                     list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItems(0)->ISFlags, 0x800);
  EXPECT_EQ(list.GetItems(0)->PSID, 77);
  EXPECT_EQ(list.GetItems(1)->ISID, 11);
  EXPECT_EQ(list.GetItems(1)->Properties().Get("SCID").GetInt(*list.GetItems(1)), 4);
}

TEST(SchoolData, OtherShapesAddNothingAndMissingMembersFail) {
  TSchoolDataList list;
  // null, a bare array, a "data" member that is no array and a differently named member each add
  // nothing without failing. The row without PSID below must throw.
  for (const char* text : {"null", "[]", R"({"data":{}})", R"({"rows":[]})"}) ReadSchoolDataList(Json(text), list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(ReadSchoolDataList(Json(R"({"data":[{"DVID":1,"ISFlags":0,"ISID":10,"SCID":3}]})"), list), EConvertError);
}

TEST(SchoolRoute, TheFirstSetFlagDecides) {
  // Each pair shows which flag wins: 0x800 over 0x2000, 0x2000 over 0x10000, and 0x10000 over 0x1.
  EXPECT_EQ(SchoolRouteOf(0x800 | 0x2000), srLesverdeling);
  EXPECT_EQ(SchoolRouteOf(0x2000 | 0x10000), srKlasTitularis);
  EXPECT_EQ(SchoolRouteOf(0x10000 | 0x1), srMijnGroepen);
  EXPECT_EQ(SchoolRouteOf(0x400), srVakTitularis);
  EXPECT_EQ(SchoolRouteTypeID(srVakTitularis), 4);
  EXPECT_EQ(SchoolRouteBronType(srMijnGroepen), btMijnleerlingen);
  EXPECT_STREQ(SchoolRouteStatus(srKlasTitularis), "Kandidaat groepen ophalen uit Klastitularis");
}

// ---------------------------------------------------------------- candidate sources

TEST(CandidateSources, CodesAndDescriptionsByRouteAndSchoolCount) {
  struct Case {
    TSchoolRoute route;
    bool several;
    const char* row;
    const char* code;
    const char* omschrijving;
    int32_t kind;
  };
  // With several schools, " (SJB)" goes after the code and " (School: SJB)" after the description.
  // On the lesson-distribution route a nonzero BronType makes the code KLCode/DetailCode. The
  // class route yields kind 0 even for BronType 1. On the my-groups route THEID may be text, and a
  // missing Omschrijving gives an empty description.
  const Case cases[] = {
      {srKlasTitularis, false, R"({"THEID":30,"KLCode":"3A","Omschrijving":"Klas 3A","BronType":1})", "3A", "Klas 3A", 0},
      {srKlasTitularis, true, R"({"THEID":30,"KLCode":"3A","Omschrijving":"Klas 3A","ISCode":"SJB"})", "3A (SJB)",
       "Klas 3A (School: SJB)", 0},
      {srLesverdeling, false, R"({"THEID":30,"KLCode":"3A","Omschrijving":"Klas 3A","BronType":0})", "3A", "Klas 3A", 0},
      {srLesverdeling, false,
       R"({"THEID":41,"KLCode":"3A","Omschrijving":"x","BronType":1,"DetailCode":"LAT","DetailDescr":"Latijn"})", "3A/LAT",
       "3A/LAT/Latijn", 1},
      {srLesverdeling, true,
       R"({"THEID":41,"KLCode":"3A","Omschrijving":"x","BronType":2,"DetailCode":"LAT","DetailDescr":"3A/LAT","ISCode":"SJB"})",
       "3A/LAT (SJB)", "x (School: SJB)", 2},
      {srMijnGroepen, false, R"({"THEID":"9","KLCode":"G","BronType":7})", "G", "", 7},
  };
  for (const Case& c : cases) {
    TQzBronDataList list;
    ReadQzBronData(Json(c.row), c.route, c.several, list);
    ASSERT_EQ(list.Count(), 1);
    const TQzBronData* record = list.GetItems(0);
    EXPECT_EQ(record->Code, c.code) << c.row;
    EXPECT_EQ(record->Omschrijving, c.omschrijving) << c.row;
    EXPECT_EQ(static_cast<int32_t>(record->BronDataType), c.kind) << c.row;
    EXPECT_EQ(record->BronType, SchoolRouteBronType(c.route));
  }
}

TEST(CandidateSources, BecomeServerRecords) {
  TQzBronDataList list;
  ReadQzBronData(Json(R"({"THEID":41,"KLCode":"3A","BronType":1,"DetailCode":"L","DetailDescr":"D","InstellingID":8})"),
                 srLesverdeling, false, list);
  ReadQzBronData(Json(R"({"THEID":42,"KLCode":"X","BronType":5})"), srMijnGroepen, false, list);
  // Kind 1 becomes bdtKlasGroep, and the route decides LesgroepType. InstellingID carries over
  // unchanged.
  auto records = QzBronDataToBronDataList(list);
  ASSERT_EQ(records->Length(), 2);
  EXPECT_EQ(records->GetItems(0)->ID, 41);
  EXPECT_EQ(records->GetItems(0)->BronDataType, bdtKlasGroep);
  EXPECT_EQ(records->GetItems(0)->LesgroepType, ltLesverdeling);
  EXPECT_EQ(records->GetItems(0)->InstellingID, 8);
  EXPECT_EQ(records->GetItems(1)->BronDataType, bdtKlas) << "an unknown kind keeps the initial value";
  EXPECT_EQ(records->GetItems(1)->LesgroepType, ltMijnLeerlingen);
}

TEST(CandidateSources, AnElementThatIsNoObjectFailsInsteadOfAddingASourceWithID0) {
  // A number, null, a string and an array each throw, and each leaves the list empty.
  for (const char* element : {"41", "null", "\"3A\"", "[1]"}) {
    TQzBronDataList list;
    EXPECT_THROW(ReadQzBronData(Json(element), srKlasTitularis, false, list), EConvertError) << element;
    EXPECT_EQ(list.Count(), 0) << element;
  }
}

// ---------------------------------------------------------------- candidate groups

TEST(CandidateGroups, LessonDistributionRowsAreGroupedFromTheEnd) {
  TBronGroepList list;
  // Read from the last row back, neighbouring rows with the same LTD_ID form one group. That gives
  // 31 (LTD 5), then 77 (LTD 7), then 41 and 30 (LTD 5 again), so three groups. The bare 12 is
  // passed over. The zero LVG_KLASGROEP_FK lets the lesson unit 77 become the item, of kind 2.
  const int count = ReadBronGroepen(Json(R"({"data":[
      {"LTD_ID":5,"LVG_KLAS_FK":30,"InstellingID":8},
      {"LTD_ID":5,"LVG_KLASGROEP_FK":41},
      {"LTD_ID":7,"LVG_LESEENHEID_FK":77,"LVG_KLASGROEP_FK":0},
      12,
      {"LTD_ID":5,"LVG_KLAS_FK":31}]})"),
                                    srLesverdeling, list);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Key(0), 5);
  EXPECT_EQ(list.GetItems(0)->Count(), 1);
  EXPECT_EQ(list.GetItems(0)->GetItems(0)->ID, 31);
  EXPECT_EQ(list.Key(1), 7);
  EXPECT_EQ(list.GetItems(1)->GetItems(0)->BronDataType, 2);
  EXPECT_EQ(list.Key(2), 5);
  ASSERT_EQ(list.GetItems(2)->Count(), 2);
  EXPECT_EQ(list.GetItems(2)->GetItems(0)->ID, 41);
  EXPECT_EQ(list.GetItems(2)->GetItems(0)->BronDataType, 1);
  EXPECT_EQ(list.GetItems(2)->GetItems(1)->InstellingID, 8);
}

TEST(CandidateGroups, OtherRoutesGiveOneGroupPerRow) {
  TBronGroepList list;
  // On these routes each row is one group keyed by THEID. Calls append to the same list, so key 1
  // is 31 and item 2 comes from the second call. BronType as text "1" is accepted.
  EXPECT_EQ(ReadBronGroepen(Json(R"({"data":[{"THEID":30},{"THEID":31,"InstellingID":8}]})"), srVakTitularis, list), 2);
  EXPECT_EQ(ReadBronGroepen(Json(R"({"data":[{"THEID":41,"BronType":"1"}]})"), srMijnGroepen, list), 1);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Key(1), 31);
  EXPECT_EQ(list.GetItems(2)->GetItems(0)->BronDataType, 1);
  // A missing BronType on the my-groups route throws, as does a non-object row on the class route.
  // A missing "data" member returns 0.
  EXPECT_THROW(ReadBronGroepen(Json(R"({"data":[{"THEID":41}]})"), srMijnGroepen, list), EConvertError);
  EXPECT_THROW(ReadBronGroepen(Json(R"({"data":[3]})"), srKlasTitularis, list), EConvertError);
  EXPECT_EQ(ReadBronGroepen(Json(R"({"nodata":1})"), srKlasTitularis, list), 0);
}

TEST(CandidateGroups, EqualGroupsKeepTheFirstWhateverTheirOrder) {
  TBronGroepList list;
  auto add = [&list](int key, std::vector<std::pair<int, int>> items) {
    TBronGroepItems* group = list.Add(key);
    for (auto [id, kind] : items) {
      TBronGroepItem* item = group->Add();
      item->ID = id;
      item->BronDataType = kind;
    }
  };
  add(1, {{30, 0}, {41, 1}});
  add(2, {{41, 1}, {30, 0}});
  add(3, {{41, 1}, {30, 1}});
  add(4, {{30, 0}});
  // IsSame ignores order: groups 1 and 2 hold the same (ID, kind) pairs in another order. Group 3
  // differs only in the kind of 30.
  EXPECT_TRUE(list.GetItems(0)->IsSame(*list.GetItems(1)));
  EXPECT_FALSE(list.GetItems(0)->IsSame(*list.GetItems(2)));
  // Group 2 is dropped as equal to group 1, leaving groups 1, 3 and 4.
  auto groepen = BronGroepenToLesGroepList(list);
  ASSERT_EQ(groepen->Length(), 3);
  EXPECT_EQ(groepen->GetItems(0)->Bronnen()->GetItems(0)->ID, 30);
  EXPECT_EQ(groepen->GetItems(1)->Bronnen()->GetItems(1)->BronDataType, bdtKlasGroep);
  EXPECT_EQ(groepen->GetItems(2)->LesgroepType, ltLesverdeling);
  EXPECT_EQ(groepen->GetItems(2)->Omschrijving, "");
}

// ---------------------------------------------------------------- server gradebooks and upload

TEST(ServerNotilos, LiveAndDeletedGradebooks) {
  TServerNotiloList list;
  std::vector<std::string> deleted;
  const TJSONData rows = Json(R"([{"ID":12,"Naam":"Wiskunde 3A","Schooljaar":2025,"Deleted":false},
                                  {"ID":13,"Naam":"Oud","Deleted":true},
                                  {"ID":14,"Naam":"wiskunde 3a","Deleted":false}])");
  // The element index is passed in. A deleted row only adds its name to deleted. A missing
  // Schooljaar reads as 0, and FileName is "remote" followed by the ID.
  for (size_t i = 0; i < rows.size(); ++i) ReadServerNotilo(rows[i], static_cast<int>(i), list, deleted);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItems(0)->OID().AsString(), "12");
  EXPECT_EQ(list.GetItems(0)->FileName(), "remote12");
  EXPECT_EQ(list.GetItems(0)->Schooljaar(), 2025);
  EXPECT_EQ(list.GetItems(1)->Schooljaar(), 0);
  EXPECT_EQ(deleted, std::vector<std::string>{"Oud"});
  // Two live names differ only in case. The test expects index 1 for the upper-case query and -1
  // for the deleted name.
  EXPECT_EQ(list.IndexOfDescription("WISKUNDE 3A"), 1);
  EXPECT_EQ(list.IndexOfDescription("Oud"), -1);
}

TEST(ServerNotilos, MalformedElementsFail) {
  TServerNotiloList list;
  std::vector<std::string> deleted;
  try {
    // The message carries the index passed in, 3, not a position in the list. The rows below throw
    // for a missing Deleted, a missing ID and a numeric Naam.
    ReadServerNotilo(Json("5"), 3, list, deleted);
    FAIL() << "no exception";
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Element 3 in lijst notilojes is ongeldig: ");
  }
  EXPECT_THROW(ReadServerNotilo(Json(R"({"ID":1,"Naam":"x"})"), 0, list, deleted), EConvertError);
  EXPECT_THROW(ReadServerNotilo(Json(R"({"Naam":"x","Deleted":false})"), 0, list, deleted), EConvertError);
  EXPECT_THROW(ReadServerNotilo(Json(R"({"ID":1,"Naam":3,"Deleted":false})"), 0, list, deleted), EConvertError);
}

TEST(ServerNotilos, SettersMarkOnlyChanges) {
  TServerNotilo notilo;
  // Setting an empty description on a fresh object keeps posEmpty, while a real change moves it to
  // posCreate.
  notilo.SetDescription("");
  EXPECT_EQ(notilo.ObjectState(), posEmpty);
  notilo.SetDescription("x");
  EXPECT_EQ(notilo.ObjectState(), posCreate);
}

TEST(UploadRecord, MembersInOrderAndTheCommentInWindows1252) {
  TPuntDataList list;
  TPuntData* punt = list.AddItem();
  punt->PeriodeID = 11;
  punt->VakonderdeelID = 22;
  punt->LeerlingID = 33;
  punt->LoopbaanID = 44;
  punt->Punt = -65;
  punt->Commentaar = "\xE2\x82\xAC \xC3\xA9 \xCE\xB1";
  const TJSONData array = PuntDataListToJSON(list);
  ASSERT_EQ(array.size(), 1u);
  std::vector<std::string> names;
  for (auto it = array[0].begin(); it != array[0].end(); ++it) names.push_back(it.key());
  // Members must come out in this fixed order. The integer -65 is written as a float, and the
  // comment is converted so that a character outside Windows-1252 becomes "?".
  EXPECT_EQ(names, (std::vector<std::string>{"PeriodeID", "VakonderdeelID", "LeerlingID", "LoopbaanID", "Punt", "Commentaar"}));
  EXPECT_TRUE(array[0]["Punt"].is_number_float());
  EXPECT_EQ(array[0]["Punt"].get<double>(), -65.0);
  EXPECT_EQ(array[0]["Commentaar"].get<std::string>(), "\x80 \xE9 ?");
  // The request body carries the Windows-1252 bytes as they are.
  EXPECT_NE(JSONText(array).find("\"Commentaar\":\"\x80 \xE9 ?\""), std::string::npos) << JSONText(array);
  EXPECT_EQ(JSONText(TJSONData{{"t", "a\"\\\n\x01"}}), "{\"t\":\"a\\\"\\\\\\n\\u0001\"}");
}

// ---------------------------------------------------------------- pupils, periods, subjects

TEST(AdminQueries, FiltersAndEncoding) {
  // Only kind 1 yields a pupil query, and kind 5 yields an empty string.
  EXPECT_EQ(BronLeerlingenQuery(12, 1), "Klasgroep=12&view=klas");
  EXPECT_EQ(BronLeerlingenQuery(12, 5), "");
  EXPECT_EQ(RapportPeriodesQuery(30, 0), "Klas=30&DatumInSchooljaar=1&PeriodeType=ptPunt&NietInNotilo=0");
  EXPECT_EQ(RapportVakOnderdelenQuery(77, 2), "Leseenheid=77&V=Klas&DatumInSchooljaar=1&MijnVakonderdelen=1");
  EXPECT_EQ(RapportPeriodeIDsQuery(30), "&Klas=30&PeriodeType=ptPunt&pl=ID");
  EXPECT_EQ(BronKindName(3), "");
  // Space, "&", "=" and each byte of a multi-byte character are percent-encoded.
  EXPECT_EQ(QueryValue("jan de\xC3\xA9&x=1"), "jan%20de%C3%A9%26x%3D1");

  TGroep groep;
  EXPECT_EQ(BronListFilter(groep), "");
  auto add = [&groep](int id, TBronSubType sub) {
    TBron* bron = groep.Bronnen()->AddBron(false);
    bron->SetBronID(id);
    bron->SetBronSubType(sub);
  };
  add(5, bstPeriode);
  EXPECT_EQ(BronListFilter(groep), "");
  add(100, bstKlas);
  add(200, bstLesEenheid);
  // A period source alone gives no filter. A class adds "0_" and a lesson unit "2_" before its ID,
  // all joined by underscores.
  EXPECT_EQ(BronListFilter(groep), "BronList=0_100_2_200");
}

TEST(AdminRows, PupilsWithTheirTextIntegersAndDates) {
  // Integers may come as text ("9"). For LoopbaanID only text counts, so the number 7 gives LBID
  // 0. An empty date gives 0, and a date with a time part is accepted.
  auto list = ReadBronLeerlingen(Json(R"({"data":[
      {"ID":501,"Naam":"Peeters","Voornaam":"An","GeboorteDatum":"2011-04-03","InschrijvingID":"9","LoopbaanID":7,
       "KlasCode":"3A","KlasNummer":"4","KlasID":"31","LoopbaanVan":"2025-09-01","LoopbaanTot":""},
      {"ID":502,"LoopbaanID":"7","LoopbaanTot":"2026-01-20 00:00:00"}]})"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Length(), 2);
  const TBronLeerling* an = list->GetItems(0);
  EXPECT_EQ(an->LLID, 501);
  EXPECT_EQ(an->IUID, 9);
  EXPECT_EQ(an->LBID, 0) << "a number where a text is expected counts as none";
  EXPECT_EQ(an->KlasNummer, 4);
  EXPECT_EQ(an->KlasID, 31);
  EXPECT_EQ(an->GeboorteDatum()->AsDate(), EncodeDate(2011, 4, 3));
  EXPECT_EQ(an->Van()->AsDate(), EncodeDate(2025, 9, 1));
  EXPECT_EQ(an->Tot()->AsDate(), 0);
  EXPECT_EQ(list->GetItems(1)->LBID, 7);
  EXPECT_EQ(list->GetItems(1)->Tot()->AsDate(), EncodeDate(2026, 1, 20));

  // A "data" member that is no array, or a bare array, gives null. A non-object row or an
  // impossible date throws.
  EXPECT_EQ(ReadBronLeerlingen(Json(R"({"data":{}})")), nullptr);
  EXPECT_EQ(ReadBronLeerlingen(Json("[]")), nullptr);
  EXPECT_THROW(ReadBronLeerlingen(Json(R"({"data":[1]})")), EConvertError);
  EXPECT_THROW(ReadBronLeerlingen(Json(R"({"data":[{"LoopbaanVan":"2025-13-45"}]})")), EConvertError);
}

TEST(AdminRows, ReportPeriodsSubjectPartsAndSubjects) {
  // A relative scale gives maximum 100 whatever AfdrukSchaal says, otherwise AfdrukSchaal is the
  // maximum. RelatieveSchaal given as the number 1 is not taken as true, so 50 stays.
  auto periodes = ReadRapportPeriodes(Json(R"([
      {"ID":11,"Code":"1","Omschrijving":"Trimester 1","InstellingID":8,"DatumDitSchoolJaar":"2025-12-19",
       "RelatieveSchaal":true,"AfdrukSchaal":20},
      {"ID":12,"Code":"2","RelatieveSchaal":false,"AfdrukSchaal":20},
      {"ID":13,"RelatieveSchaal":1,"AfdrukSchaal":50}])"));
  ASSERT_EQ(periodes->Length(), 3);
  EXPECT_EQ(periodes->GetItems(0)->Maximum, 100);
  EXPECT_EQ(periodes->GetItems(0)->Datum()->AsDate(), EncodeDate(2025, 12, 19));
  EXPECT_EQ(periodes->GetItems(1)->Maximum, 20);
  EXPECT_EQ(periodes->GetItems(2)->Maximum, 50);

  std::string klasCode = "oud";
  int klasID = -1;
  // klasCode and klasID are out parameters. The first row with a nonzero KlasID sets them to 3A
  // and 31; the zero row and the later 32 do not.
  auto delen = ReadRapportVakOnderdelen(Json(R"([{"ID":1,"KlasID":0,"KlasCode":"X"},{"ID":2,"KlasID":31,"KlasCode":"3A"},
                                                {"ID":3,"KlasID":32,"KlasCode":"3B"}])"),
                                        klasCode, klasID);
  EXPECT_EQ(delen->Length(), 3);
  EXPECT_EQ(klasID, 31);
  EXPECT_EQ(klasCode, "3A");

  auto vakken = ReadGroepVakken(Json(R"([{"Code":"WIS","Omschrijving":"Wiskunde","InstellingID":8}])"));
  ASSERT_EQ(vakken->Length(), 1);
  // Subjects read here get ID -1 rather than any ID from the row.
  EXPECT_EQ(vakken->GetItems(0)->ID, -1);
  EXPECT_EQ(vakken->GetItems(0)->Code, "WIS");

  TIDList ids;
  // An ID given as text reads as 0, unlike the textual integers in pupil rows.
  ReadRapportPeriodeIDs(Json(R"([{"ID":11},{"ID":"12"}])"), ids);
  ASSERT_EQ(ids.Count(), 2);
  EXPECT_EQ(ids.IDs(0), 11);
  EXPECT_EQ(ids.IDs(1), 0);
}

}  // namespace
}  // namespace notilo

namespace notilo {
namespace {

class UploadValueTest : public SyncFixture {};

TEST_F(UploadValueTest, PercentagesAbsenceCodesAndEmptyPoints) {
  bool defaulted = true;
  // The column's own maximum, never rounded: 12,5 is no 12.
  for (const double maximum : {20.0, 12.5, 7.5, 0.4}) {
    EXPECT_EQ(UploadMaximum(TFixed::FromDouble(maximum), &defaulted), TFixed::FromDouble(maximum)) << maximum;
    EXPECT_FALSE(defaulted);
  }
  // Zero or negative falls back to 100 and sets defaulted.
  for (const int none : {0, -5}) {
    EXPECT_EQ(UploadMaximum(TFixed::FromInt(none), &defaulted), TFixed::FromInt(100)) << none;
    EXPECT_TRUE(defaulted);
  }

  TGroep* groep = AddGroep("3A");
  auto owned = std::make_unique<TIngaveToets>();
  owned->InitNew();
  TIngaveToets* toets = owned.get();
  groep->Toetsen()->Add(std::move(owned));
  toets->SetGroep(groep);
  toets->SetValueType(vtNumerical);
  toets->SetMaximum(TFixed::FromInt(20));
  auto punt = [&](int llId) {
    TBasePunt* p = notilo->Punten()->AddPunt(toets, true);
    p->SetLeerling(AddLeerling(llId, "V", "N"));
    return p;
  };
  TBasePunt* waarde = punt(1);
  waarde->GetValue()->SetAsFloat(TFixed::FromDouble(13.5));
  TBasePunt* afwezig = punt(2);
  afwezig->SetAfwezigheidsCode("nd");
  TBasePunt* leeg = punt(3);

  // A value is sent as a percentage of the maximum: 13.5 of 20 is 67.5, and 13.5 of 12.5 is 108.
  // An absence code gives a negative value. A pupil without a value, or no point at all, gives -1.
  EXPECT_EQ(UploadPuntWaarde(waarde, TFixed::FromInt(20)), 67.5);
  EXPECT_EQ(UploadPuntWaarde(waarde, TFixed::FromDouble(12.5)), 108.0);
  EXPECT_EQ(UploadPuntWaarde(afwezig, TFixed::FromInt(20)), -78.0);
  EXPECT_EQ(UploadPuntWaarde(leeg, TFixed::FromInt(20)), -1.0);
  EXPECT_EQ(UploadPuntWaarde(nullptr, TFixed::FromInt(20)), -1.0);
  // The code travels as its Windows-1252 capital: é as É (0xC9), œ as Œ (0x8C),
  // € (0x80, no capital) as itself, a letter 1252 lacks as "?".
  struct Case { const char* code; double value; };
  for (const Case& c : {Case{"\xC3\xA9t", -201.0}, Case{"\xC5\x93", -140.0}, Case{"\xE2\x82\xAC", -128.0},
                        Case{"\xC5\x81", -63.0}}) {
    afwezig->SetAfwezigheidsCode(c.code);
    EXPECT_EQ(UploadPuntWaarde(afwezig, TFixed::FromInt(20)), c.value) << c.code;
  }
}

}  // namespace
}  // namespace notilo
