// The fast reader of the service's replies: what it accepts it reads exactly as
// nlohmann's parser does, type for type and member for member; everything else
// it leaves to that parser, so a bad reply fails with the same words as before.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>

#include "server/jsonreader.h"
#include "server/ovixwebclient.h"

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

enum TWay { Reads, Declines, Either };

struct ReadCase {
  std::string text;
  TWay way;
};

TEST(JSONReader, ReadsWhatItAcceptsAsNlohmannDoesAndLeavesTheRestToIt) {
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
      {"[0,-0,12,-12,9223372036854775807,9223372036854775808,-9223372036854775808,18446744073709551615]", Reads},
      {"[1.5,-1.5e3,1E+2,1e-2,0.1,2.5e-308,-0.0,0.0,1.7976931348623157e308,123456789012345678901234567890.5]", Reads},
      {"[18446744073709551616]", Declines},  // past 64 bits nlohmann gives a double
      {"[-9223372036854775809]", Declines},
      {"[1e400]", Declines},
      {"[-1e400]", Declines},
      {"[4e-320]", Either},  // below the normal doubles
      {"[1e-400]", Either},
      // A repeated member: nlohmann keeps its first place with its last value.
      {R"({"a":1,"b":2,"a":3})", Declines},
      {"\xEF\xBB\xBF{}", Declines},
      // Errors, each left to nlohmann.
      {"", Declines},
      {" ", Declines},
      {"{", Declines},
      {"[1,]", Declines},
      {"{\"a\":1,}", Declines},
      {"{\"a\" 1}", Declines},
      {"{1:2}", Declines},
      {"[01]", Declines},
      {"[1.]", Declines},
      {"[.5]", Declines},
      {"[+1]", Declines},
      {"[-]", Declines},
      {"[1e]", Declines},
      {"[1e+]", Declines},
      {"[tru]", Declines},
      {"[nul]", Declines},
      {"[truex]", Declines},
      {"{} x", Declines},
      {"{}{}", Declines},
      {std::string("[1]\0", 4), Declines},
      {"[\"a\x01\"]", Declines},
      {"[\"a", Declines},
      {R"(["\x"])", Declines},
      {R"(["\u12"])", Declines},
      {R"(["\u12G4"])", Declines},
      {R"(["\ud800"])", Declines},
      {R"(["\udc00"])", Declines},
      {R"(["\ud800\u0041"])", Declines},
      {"[\"\xC0\x80\"]", Declines},          // overlong
      {"[\"\xE0\x80\x80\"]", Declines},      // overlong
      {"[\"\xED\xA0\x80\"]", Declines},      // a surrogate
      {"[\"\xF4\x90\x80\x80\"]", Declines},  // past U+10FFFF
      {"[\"\xC3\"]", Declines},              // cut short
      {"[\"\x80\"]", Declines},
      {"[\"\xFF\"]", Declines},
  };
  for (const ReadCase& c : cases) {
    TValue fast;
    const bool accepted = TryReadJSON(c.text, fast, 512);
    if (c.way != Either) {
      EXPECT_EQ(accepted, c.way == Reads) << c.text;
    }
    TValue expected;
    try {
      expected = TValue::parse(c.text);
    } catch (const TValue::exception& e) {
      EXPECT_FALSE(accepted) << c.text;
      EXPECT_EQ(ParseFailure(c.text), e.what()) << c.text;
      continue;
    }
    if (accepted) {
      EXPECT_TRUE(Same(fast, expected)) << c.text << " read as " << fast.dump();
    }
    EXPECT_TRUE(Same(ParseJSONText(c.text), expected)) << c.text;
  }
}

TEST(JSONReader, NestingPastTheLimitIsRefusedWithTheLimitNamed) {
  TValue value;
  const std::string deepest = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(TryReadJSON(deepest, value, 512));
  EXPECT_TRUE(Same(ParseJSONText(deepest), TValue::parse(deepest)));
  const std::string tooDeep = "{\"a\":" + deepest + "}";
  EXPECT_FALSE(TryReadJSON(tooDeep, value, 512));
  EXPECT_EQ(ParseFailure(tooDeep), "JSON nested deeper than 512 levels");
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
      {"\xEF\xBB\xBF{\"data\":[]}", false},
      {"", false},
  };
  for (const RowsCase& c : cases) {
    TJSONRows rows;
    const bool read = TryReadRows(std::make_shared<const std::string>(c.text), rows, 512);
    EXPECT_EQ(read, c.read) << c.text;
    if (!read) continue;
    const TValue data = TValue::parse(c.text)["data"];
    ASSERT_EQ(rows.Count(), data.size()) << c.text;
    for (size_t i = 0; i < rows.Count(); ++i) {
      EXPECT_TRUE(Same(rows[i].AsJSON(), data[i])) << c.text << " row " << i << ": " << rows[i].AsJSON().dump();
      for (const auto& [name, value] : data[i].items()) {
        const TValue* found = rows[i].Find(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_TRUE(Same(*found, value)) << name;
      }
      EXPECT_EQ(rows[i].Find("Ontbreekt"), nullptr);
    }
  }
}

}  // namespace
}  // namespace notilo
