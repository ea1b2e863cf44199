// The reader of list replies: what it accepts it reads exactly as nlohmann's
// parser does, type for type and member for member; everything else it leaves
// to that parser, so a bad reply fails with the same words as before.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "server/listreader.h"
#include "server/ovixwebclient.h"
#include "server/restrow.h"

namespace notilo {
namespace {

using TValue = nlohmann::ordered_json;

// Equal values of the same JSON types, members in the same order; doubles bit for bit.
bool Same(const TValue& a, const TValue& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object() || a.is_array()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if ((a.is_object() && x.key() != y.key()) || !Same(*x, *y)) return false;
    return true;
  }
  if (a.is_number_float()) return std::bit_cast<uint64_t>(a.get<double>()) == std::bit_cast<uint64_t>(b.get<double>());
  return a == b;
}

std::string ParseFailure(const std::string& text) {
  try {
    ParseJSONText(text);
  } catch (const EOvixWebClient& e) {
    return e.what();
  }
  return "no failure";
}

// Reads: the reader must take it; Equal: take it, the value equal though a
// whole zero may be held unsigned where nlohmann holds it signed; Either: it
// may leave it to nlohmann. A text that nlohmann refuses the reader must leave to it.
enum TWay { Reads, Equal, Either };

// The rows the list reader makes of the text, and whether it took it.
bool ReadRows(const std::string& text, TJSONRows& rows) {
  TListReader reader(512);
  return reader.Read(text, rows);
}

struct ReadCase {
  std::string text;
  TWay way;
};

// Each value as the member of a row, and each text as a whole value.
TEST(JSONReader, ValuesInARowReadAsNlohmannReadsThemOrAreLeftToIt) {
  const ReadCase cases[] = {
      {R"({"data":[{"ID":1,"Naam":"Jan"},{"ID":2,"Naam":"An"}],"success":true})", Reads},
      {" \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } , \"c\" : [ ] } \n", Reads},
      {"[[[[]]],{},[{\"a\":{\"b\":[null]}}]]", Reads},
      {"17", Reads},
      {"\"los\"", Reads},
      {"true", Reads},
      {"false", Reads},
      {"null", Reads},
      // Texts: every escape, code points by escape and as they stand.
      {R"(["\"\\\/\b\f\n\r\t"])", Reads},
      {R"(["\u00e9\u20AC\ud83d\ude00\u0000\u0041"])", Reads},
      {"[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF\"]", Reads},
      {R"({"Afwezigheidscode":"","Commentaar":"Goed\ngedaan","Na\u006de":1})", Reads},
      // Numbers: unsigned without sign, signed with one, doubles with a fraction or an exponent.
      {"-0", Equal},
      {"[0,12,-12,9223372036854775807,9223372036854775808,-9223372036854775808,18446744073709551615]", Reads},
      {"[1.5,-1.5e3,1E+2,1e-2,0.1,2.5e-308,-0.0,0.0,1.7976931348623157e308,123456789012345678901234567890.5]", Reads},
      {"[18446744073709551616]", Either},  // past 64 bits nlohmann gives a double
      {"[-9223372036854775809]", Either},
      {"[1e400]", Either},
      {"[-1e400]", Either},
      {"[4e-320]", Either},  // below the normal doubles
      {"[1e-400]", Either},
      // A repeated member: nlohmann keeps its first place with its last value.
      {R"({"a":1,"b":2,"a":3})", Reads},
      {"\xEF\xBB\xBF{}", Either},
      // Errors, each left to nlohmann.
      {"", Either},
      {" ", Either},
      {"{", Either},
      {"[1,]", Either},
      {"{\"a\":1,}", Either},
      {"{\"a\" 1}", Either},
      {"{1:2}", Either},
      {"[01]", Either},
      {"[1.]", Either},
      {"[.5]", Either},
      {"[+1]", Either},
      {"[-]", Either},
      {"[1e]", Either},
      {"[1e+]", Either},
      {"[tru]", Either},
      {"[nul]", Either},
      {"[truex]", Either},
      {"{} x", Either},
      {"{}{}", Either},
      {std::string("[1]\0", 4), Either},
      {"[\"a\x01\"]", Either},
      {"[\"a", Either},
      {R"(["\x"])", Either},
      {R"(["\u12"])", Either},
      {R"(["\u12G4"])", Either},
      {R"(["\ud800"])", Either},
      {R"(["\udc00"])", Either},
      {R"(["\ud800\u0041"])", Either},
      {"[\"\xC0\x80\"]", Either},          // overlong
      {"[\"\xE0\x80\x80\"]", Either},      // overlong
      {"[\"\xED\xA0\x80\"]", Either},      // a surrogate
      {"[\"\xF4\x90\x80\x80\"]", Either},  // past U+10FFFF
      {"[\"\xC3\"]", Either},              // cut short
      {"[\"\x80\"]", Either},
      {"[\"\xFF\"]", Either},
  };
  for (const ReadCase& c : cases) {
    const std::string reply = "{\"data\":[{\"v\":" + c.text + "}]}";
    TJSONRows rows;
    const bool accepted = ReadRows(reply, rows);
    if (c.way != Either) {
      EXPECT_TRUE(accepted) << c.text;
    }
    TValue expected;
    try {
      expected = TValue::parse(reply)["data"][0]["v"];
    } catch (const TValue::exception&) {
      EXPECT_FALSE(accepted) << c.text;
    }
    if (accepted) {
      ASSERT_EQ(rows.Count(), 1u) << c.text;
      const TValue read = rows[0].Find("v").AsJSON();
      EXPECT_TRUE(c.way == Equal ? read == expected : Same(read, expected)) << c.text << " read as " << read.dump();
    }
    // The whole text alike, by the client's own parse: nlohmann's values or its words.
    try {
      const TValue whole = TValue::parse(c.text);
      EXPECT_TRUE(Same(ParseJSONText(c.text), whole)) << c.text;
    } catch (const TValue::exception& e) {
      EXPECT_EQ(ParseFailure(c.text), e.what()) << c.text;
    }
  }
}

TEST(JSONReader, NestingPastTheLimitIsRefusedWithTheLimitNamed) {
  const std::string deepest = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(Same(ParseJSONText(deepest), TValue::parse(deepest)));
  const std::string tooDeep = "{\"a\":" + deepest + "}";
  EXPECT_EQ(ParseFailure(tooDeep), "JSON nested deeper than 512 levels");
  TJSONRows rows;
  EXPECT_FALSE(ReadRows("{\"data\":[{\"a\":" + deepest + "}]}", rows));
}

struct RowsCase {
  const char* text;
  bool read;
};

TEST(JSONReader, RowsOfAListReplyAreTheMembersOfItsDataArray) {
  const RowsCase cases[] = {
      {R"({"success":true,"data":[{"ID":1,"Naam":"Jan","Score":7.5,"Leeg":null,"Ja":true,"Extra":{"a":[1,2]}},{},
          {"ID":-2,"Tekst":"\u00e9\n"}],"total":3,"meta":{"x":[{}]}})",
       true},
      {R"({"data":[]})", true},
      {" {\"data\" : [ { \"a\" : 1 } , { \"a\" : \"\" } ] } ", true},
      // Names with escapes or beyond ASCII are decoded.
      {"{\"data\":[{\"Na\\u006de\":1,\"N\xC3\xA4me\":2,\"\\\"\":3}]}", true},
      // Any other shape is left to the checks of a whole parse.
      {R"([{"ID":1}])", false},
      {R"({"rows":[]})", false},
      {R"({"data":{"ID":1}})", false},
      {R"({"data":null})", false},
      {R"({"data":[{"ID":1},3]})", false},
      {R"({"data":[[]]})", false},
      {R"({"data":[{"ID":1,"ID":2}]})", false},
      {R"({"data":[],"data":[{"ID":1}]})", false},
      {R"({"data":[{"ID":1}]} x)", false},
      {R"({"data":[{"ID":01}]})", false},
      {"", false},
  };
  for (const RowsCase& c : cases) {
    TJSONRows rows;
    const bool read = ReadRows(c.text, rows);
    EXPECT_EQ(read, c.read) << c.text;
    if (!read) continue;
    const TValue data = TValue::parse(c.text)["data"];
    ASSERT_EQ(rows.Count(), data.size()) << c.text;
    for (size_t i = 0; i < rows.Count(); ++i) {
      EXPECT_TRUE(Same(rows[i].AsJSON(), data[i])) << c.text << " row " << i << ": " << rows[i].AsJSON().dump();
      for (const auto& [name, value] : data[i].items()) {
        const TRowValue found = rows[i].Find(name);
        ASSERT_TRUE(found) << name;
        EXPECT_TRUE(Same(found.AsJSON(), value)) << name;
      }
      EXPECT_FALSE(rows[i].Find("Ontbreekt"));
    }
  }
}

// What a row reader gives for a member, or the words it fails with.
using RowReader = std::function<std::string(const TJSONRow&, const char*)>;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Outcome(const RowReader& read, const TJSONRow& row, const char* name) {
  try {
    return read(row, name);
  } catch (const Exception& e) {
    return std::string("failure: ") + e.what();
  }
}

TEST(JSONReader, RowReadersGiveTheSameOnARowOfTheReaderAsOnAParsedOne) {
  const std::string text = R"({"data":[{"int":7,"neg":-3,"max":9223372036854775807,"umax":18446744073709551615,
      "half":2.5,"frac":-3.99,"exp":1e10,"text":"abc","esc":"a\"b\u00e9\n","utf":"été","whole":"42",
      "notwhole":"4x","empty":"","yes":true,"no":false,"nil":null,"obj":{"x":[1,{"y":2}]},"arr":[1,"a"],
      "iso":"2024-10-01 12:30:00","zero":"0000-00-00 00:00:00","short":"2024-10-01","days":45000.5,"far":1e9}]})";
  const std::pair<const char*, RowReader> readers[] = {
      {"RowString", [](const TJSONRow& r, const char* n) { return RowString(r, n, "def"); }},
      {"RowInteger", [](const TJSONRow& r, const char* n) { return std::to_string(RowInteger(r, n, -1)); }},
      {"RowInt64", [](const TJSONRow& r, const char* n) { return std::to_string(RowInt64(r, n, -1)); }},
      {"RowFloat", [](const TJSONRow& r, const char* n) { return Number(RowFloat(r, n, -1)); }},
      {"RowBoolean", [](const TJSONRow& r, const char* n) { return std::to_string(RowBoolean(r, n, true)); }},
      {"RowFixed", [](const TJSONRow& r, const char* n) { return std::to_string(RowFixed(r, n).Raw()); }},
      {"RowHas", [](const TJSONRow& r, const char* n) { return std::to_string(RowHas(r, n)); }},
      {"RowConvertInteger", [](const TJSONRow& r, const char* n) { return std::to_string(RowConvertInteger(r, n)); }},
      {"RowConvertInt64", [](const TJSONRow& r, const char* n) { return std::to_string(RowConvertInt64(r, n)); }},
      {"RowRequiredInt64", [](const TJSONRow& r, const char* n) { return std::to_string(RowRequiredInt64(r, n)); }},
      {"RowRequiredString", [](const TJSONRow& r, const char* n) { return RowRequiredString(r, n); }},
      {"RowISODate", [](const TJSONRow& r, const char* n) { return Number(RowISODate(r, n)); }},
      {"RowRESTDate", [](const TJSONRow& r, const char* n) { return Number(RowRESTDate(r, n)); }},
  };
  TJSONRows fromText;
  ASSERT_TRUE(ReadRows(text, fromText));
  const TJSONRows parsed(TValue::parse(text)["data"]);
  ASSERT_EQ(fromText.Count(), 1u);
  const TValue members = TValue::parse(text)["data"][0];
  ASSERT_EQ(members.size(), 23u);
  for (const auto& [readerName, read] : readers) {
    for (const auto& [name, value] : members.items()) {
      EXPECT_EQ(Outcome(read, fromText[0], name.c_str()), Outcome(read, parsed[0], name.c_str()))
          << readerName << " of " << name;
    }
    EXPECT_EQ(Outcome(read, fromText[0], "missing"), Outcome(read, parsed[0], "missing")) << readerName;
  }
  // The texts are the decoded ones, escapes and all.
  EXPECT_EQ(RowString(fromText[0], "esc"), "a\"b\xC3\xA9\n");
  EXPECT_EQ(RowString(fromText[0], "utf"), "\xC3\xA9t\xC3\xA9");
}

// Texts and names with an escape, a character beyond ASCII or a control
// character anywhere in them are read as nlohmann reads them.
TEST(JSONReader, TextsAreReadAlikeWhereverTheirSpecialCharactersFall) {
  const std::string specials[] = {"\\\"", "\\u00e9", "\xC3\xA9", "\xF0\x9F\x98\x80", "\x7F", "\x01", "\xC3", "\\n"};
  for (const std::string& special : specials) {
    for (size_t before = 0; before <= 17; ++before) {
      const std::string text = std::string(before, 'a') + special + std::string(17 - before, 'b');
      const std::string reply = "{\"data\":[{\"" + text + "\":\"" + text + "\",\"n\":\"" + std::string(before, 'c') + "\"}]}";
      TJSONRows rows;
      const bool read = ReadRows(reply, rows);
      TValue expected;
      try {
        expected = TValue::parse(reply)["data"];
      } catch (const TValue::exception&) {
        EXPECT_FALSE(read) << reply;
        continue;
      }
      ASSERT_TRUE(read) << reply;
      ASSERT_EQ(rows.Count(), 1u);
      EXPECT_TRUE(Same(rows[0].AsJSON(), expected[0])) << reply << " read as " << rows[0].AsJSON().dump();
    }
  }
}

}  // namespace
}  // namespace notilo
