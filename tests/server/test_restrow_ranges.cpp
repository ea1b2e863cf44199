// Numbers of a reply that do not fit where the program keeps them: refused with
// a conversion error naming the member, never wrapped into another value.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "core/mdlnotilo_toets.h"
#include "server/mdlschooldata.h"
#include "server/restrow.h"
#include "tests/server/rest_fixture.h"

namespace notilo {
namespace {

using Reader = std::function<int64_t(const TJSONData&, const char*)>;

// Pairs each reader with a label for the trace. The wide flag picks which of a RangeCase's two
// expectations applies to that reader.
struct NamedReader {
  const char* name;
  Reader read;
  bool wide;  // 64-bit target
};

// RowInteger comes first, because the message check at the end of the range test reaches it as
// kReaders[0].
const NamedReader kReaders[] = {
    {"RowInteger", [](const TJSONData& r, const char* n) { return RowInteger(r, n); }, false},
    {"RowConvertInteger", [](const TJSONData& r, const char* n) { return RowConvertInteger(r, n); }, false},
    {"RowInt64", [](const TJSONData& r, const char* n) { return RowInt64(r, n); }, true},
    {"RowConvertInt64", [](const TJSONData& r, const char* n) { return RowConvertInt64(r, n); }, true},
    {"RowRequiredInt64", [](const TJSONData& r, const char* n) { return RowRequiredInt64(r, n); }, true},
};

// The value a 32-bit and a 64-bit reader give; nullopt: refused.
struct RangeCase {
  // The literal JSON number text, pasted unquoted into the row so the parser sees it exactly as
  // written.
  const char* json;
  std::optional<int64_t> narrow;
  std::optional<int64_t> wide;
};

// Returns the EConvertError message, or "no failure" when the read returns. Any other exception
// passes through and fails the test.
std::string Failure(const Reader& read, const TJSONData& row, const char* name) {
  try {
    read(row, name);
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(RestRowRanges, NumbersOutsideTheTargetRangeAreRefusedNamingTheMember) {
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max(), kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max(), kMin64 = std::numeric_limits<int64_t>::min();
  // 4294967297 is 2^32 + 1 and 2147483648 is 2^31. Each sits one step past a 32-bit bound, so the
  // narrow readers must refuse it while the wide ones keep it exactly.
  const RangeCase cases[] = {
      {"2147483647", kMax32, kMax32},
      {"-2147483648", kMin32, kMin32},
      {"2147483647.9", kMax32, kMax32},  // a fraction is cut off toward zero
      {"-2147483648.9", kMin32, kMin32},
      {"2147483648", std::nullopt, 2147483648LL},
      {"2147483648.0", std::nullopt, 2147483648LL},
      {"-2147483649", std::nullopt, -2147483649LL},
      {"4294967297", std::nullopt, 4294967297LL},  // would wrap to 1
      {"1e10", std::nullopt, 10000000000LL},
      {"9223372036854775807", std::nullopt, kMax64},
      {"-9223372036854775808", std::nullopt, kMin64},
      {"-9223372036854775808.0", std::nullopt, kMin64},
      {"9223372036854775808", std::nullopt, std::nullopt},   // unsigned: would wrap to the minimum
      {"18446744073709551615", std::nullopt, std::nullopt},  // would wrap to -1
      {"9223372036854775807.0", std::nullopt, std::nullopt},  // the double is 2^63
      {"9.3e18", std::nullopt, std::nullopt},
      {"1e30", std::nullopt, std::nullopt},
      {"-1e30", std::nullopt, std::nullopt},
      {"1e300", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Every case becomes a one-member object, so the literal reaches the readers in whatever
    // numeric kind the parser gives it.
    const TJSONData row = TJSONData::parse(std::string(R"({"Rowheight":)") + c.json + "}");
    for (const auto& reader : kReaders) {
      SCOPED_TRACE(std::string(reader.name) + " " + c.json);
      const std::optional<int64_t>& expected = reader.wide ? c.wide : c.narrow;
      if (expected) {
        EXPECT_EQ(reader.read(row, "Rowheight"), *expected);
      } else {
        // rfind with position 0 is a prefix check. The second Failure call repeats the read only
        // to print the message when the prefix is missing.
        EXPECT_EQ(Failure(reader.read, row, "Rowheight").rfind("Member \"Rowheight\" with value ", 0), 0u)
            << Failure(reader.read, row, "Rowheight");
      }
    }
  }
  const TJSONData row = TJSONData::parse(R"({"ID": 1e30})");
  // The message shows the double as 1e+30 and states the 32-bit bounds, so the text must match in
  // full.
  EXPECT_EQ(Failure(kReaders[0].read, row, "ID"),
            "Member \"ID\" with value 1e+30 cannot be converted to an integer between -2147483648 and 2147483647");
}

TEST(RestRowRanges, NonFiniteNumbersAreRefused) {
  for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    // Infinity and NaN cannot come from JSON text, so the row is built from doubles directly
    // instead of being parsed.
    const TJSONData row = {{"ID", value}};
    for (const auto& reader : kReaders)
      EXPECT_THROW(reader.read(row, "ID"), EConvertError) << reader.name << " " << value;
  }
}

TEST(RestRowRanges, ConvertedTextsOutsideTheRangeAreRefusedNamingTheMember) {
  // "a" is 2^32 + 1, which would wrap to 1 in 32 bits. "c" is one below the 32-bit minimum. "b"
  // has 20 digits and exceeds the 64-bit range as well.
  const TJSONData row = TJSONData::parse(R"({"a": "4294967297", "b": "99999999999999999999", "c": "-2147483649"})");
  EXPECT_EQ(RowConvertInt64(row, "a"), 4294967297LL);
  EXPECT_EQ(RowConvertInt64(row, "c"), -2147483649LL);
  // For every text, the 32-bit converter must refuse it, and the message must name the member.
  for (const char* name : {"a", "b", "c"}) {
    try {
      RowConvertInteger(row, name);
      ADD_FAILURE() << name << " was taken";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("Member \"") + name + "\""), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(RowConvertInt64(row, "b"), EConvertError);
}

TEST(RestRowRanges, FixedPointNumbersBeyondTheRangeAreRefused) {
  // A fixed-point raw value is the whole number times 10000, so 922337203685477 is the largest
  // whole number that fits: 922337203685477 * 10000 = 9223372036854770000. One more overflows
  // int64.
  constexpr int64_t kMaxWhole = std::numeric_limits<int64_t>::max() / 10000;
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"922337203685477", kMaxWhole * 10000},
      {"-922337203685477", -kMaxWhole * 10000},
      {"922337203685478", std::nullopt},
      {"-922337203685478", std::nullopt},
      {"1000000000000000", std::nullopt},
      {"9223372036854775807", std::nullopt},
      {"18446744073709551615", std::nullopt},  // would wrap to -1
      {"1e30", std::nullopt},
  };
  for (const auto& [json, raw] : cases) {
    const TJSONData row = TJSONData::parse(std::string(R"({"Maximum":)") + json + "}");
    if (raw) EXPECT_EQ(RowFixed(row, "Maximum").Raw(), *raw) << json;
    else EXPECT_THROW(RowFixed(row, "Maximum"), EConvertError) << json;
  }
}

// A number of days counts only for the years 1 to 9999.
TEST(RestRowRanges, RESTDateNumbersOutsideTheYearsOneTo9999AreRefused) {
  // The accepted numbers run from the first day of year 1 to the last day of year 9999, plus any
  // time within those days.
  const double first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
  const std::pair<double, bool> cases[] = {
      {first, true},         {first - 0.75, true},  // 0001-01-01 18:00 counts away from zero
      {last, true},          {last + 0.99, true},   {45356.25, true},
      {first - 1, false},    {last + 1, false},     {1e300, false},
      {-1e300, false},       {1e19, false},         {std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& [days, ok] : cases) {
    const TJSONData row = {{"PublicatieDatum", days}};
    if (ok) {
      // An accepted number of days comes back unchanged.
      EXPECT_EQ(RowRESTDate(row, "PublicatieDatum"), days) << days;
      continue;
    }
    try {
      RowRESTDate(row, "PublicatieDatum");
      ADD_FAILURE() << days << " was taken";
    } catch (const EConvertError& e) {
      // A refused number must fail with the member named at the start of the message, not merely
      // throw.
      EXPECT_EQ(std::string(e.what()).rfind("Member \"PublicatieDatum\" with value ", 0), 0u) << e.what();
    }
  }
}

TEST(RestRowRanges, SchoolsWithAnOutOfRangeMemberAreRefused) {
  // Each case swaps one member of this valid school for a value outside the 32-bit range. ISID
  // gets numeric text, and PSID gets a value that only fits unsigned 64 bits.
  const char* base = R"({"DVID": 1, "ISFlags": 3, "ISID": 10, "SCID": 11, "PSID": 12})";
  const std::pair<const char*, const char*> cases[] = {
      {"DVID", "4294967297"}, {"ISFlags", "1e30"}, {"ISID", "\"99999999999\""},
      {"SCID", "-2147483649"}, {"PSID", "18446744073709551615"},
  };
  for (const auto& [member, value] : cases) {
    TJSONData element = TJSONData::parse(base);
    element[member] = TJSONData::parse(value);
    // The bad element follows a valid one, so the refusal must still come from the second element
    // and name its member.
    const TJSONData reply = {{"data", TJSONData::array({TJSONData::parse(base), element})}};
    TSchoolDataList list;
    try {
      ReadSchoolDataList(reply, list);
      ADD_FAILURE() << member << " " << value << " was taken";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("Member \"") + member + "\""), std::string::npos) << e.what();
    }
  }
}

// A gradebook 7 with group 5, subject 8, pupil 31 and the column 40 "T40", all clean.
class RangeReadTest : public testing::RestTest {
protected:
  void SetUp() override {
    RestTest::SetUp();
    notilo = &NewNotilo(7);
    groep = notilo->Groepen()->AddGroep(false);
    groep->OID().SetAsInt64(5);
    vak = groep->Vakken()->AddVak(false);
    vak->OID().SetAsInt64(8);
    vak->SetGroep(groep);
    TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
    leerling->OID().SetAsInt64(31);
    auto toets = std::make_unique<TIngaveToets>();
    toets->OID().SetAsInt64(40);
    toets->SetGroep(groep);
    toets->SetVak(vak);
    toets->SetCode("T40");
    toets->SetValueType(vtNumerical);
    column = toets.get();
    groep->Toetsen()->Add(std::move(toets));
    // The objects are marked clean only after every setter has run. Each refused read is then
    // checked against this known state: the column keeps its code and the gradebook keeps one
    // group.
    for (TtiObject* o : {static_cast<TtiObject*>(groep), static_cast<TtiObject*>(vak),
                         static_cast<TtiObject*>(leerling), static_cast<TtiObject*>(column)})
      o->SetObjectState(posClean);
    notilo->Configuratie()->SetObjectState(posClean);
  }

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TIngaveToets* column = nullptr;
};

TEST_F(RangeReadTest, GradebookReadersRefuseOutOfRangeNumbers) {
  struct Case {
    const char* group;
    const char* resource;
    const char* rows;
    const char* member;
  };
  // Each case names the group to run, the resource the fake connection answers with the rows, and
  // the member the error message must name.
  const Case cases[] = {
      {"LoadConfiguratie", "notilo", R"([{"ID": 7, "LeerlingSort": 1, "Rowheight": 1e10}])", "Rowheight"},
      // Past 2^53 a number is no ID: 2^53 + 41 would be taken for 2^53 + 40 by whatever reads it as a double.
      {"ReadToetsList", "notilotoets",
       R"([{"ID": 9007199254741033, "GroepID": 5, "VakID": 8, "BronType": "btIngave", "Code": "X"}])", "ID"},
      {"ReadToetsList", "notilotoets",
       R"([{"ID": 44, "GroepID": 5, "VakID": 8, "BronType": "btIngave", "Flags": 1e10}])", "Flags"},
      {"ReadToetsList", "notilotoets",
       R"([{"ID": 44, "GroepID": 5, "VakID": 8, "BronType": "btIngave", "PublicatieDatum": 1e300}])",
       "PublicatieDatum"},
      {"ReadPuntList", "NotiloPunt", R"([{"ID": 1e30, "PersoonID": 31, "ToetsID": 40, "Numeriek": 7}])", "ID"},
      {"ReadPuntList", "NotiloPunt", R"([{"ID": 100, "PersoonID": 9007199254740993, "ToetsID": 40}])", "PersoonID"},
      {"ReadVakList", "notilovak", R"([{"ID": 1e30, "GroepID": 5, "Code": "X"}])", "ID"},
      {"ReadGroepList", "notilogroep", R"([{"ID": 18446744073709551615, "Omschrijving": "X"}])", "ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.rows);
    connection.rows.clear();
    connection.rows[c.resource] = TJSONData::parse(c.rows);
    // The settings load reads into the configuration, and each list read runs on its own list of
    // the gradebook or group.
    TtiObject* target = notilo->Configuratie();
    if (std::string(c.group) == "ReadToetsList") target = groep->Toetsen();
    else if (std::string(c.group) == "ReadPuntList") target = groep->Punten();
    else if (std::string(c.group) == "ReadVakList") target = groep->Vakken();
    else if (std::string(c.group) == "ReadGroepList") target = notilo->Groepen();
    // The settings load starts from posPK and each list read from posEmpty, the same states the
    // row tests give an object before its read.
    target->SetObjectState(std::string(c.group) == "LoadConfiguratie" ? posPK : posEmpty);
    try {
      Run(c.group, target);
      ADD_FAILURE() << "the read succeeded";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(std::string("Member \"") + c.member + "\" with value ", 0), 0u) << e.what();
    }
    // A refused row must leave earlier objects alone: the clean column keeps its code and no group
    // is added.
    EXPECT_EQ(column->Code(), "T40");
    EXPECT_EQ(notilo->Groepen()->Count(), 1);
  }
}

}  // namespace
}  // namespace notilo
