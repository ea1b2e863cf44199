/*
 * Tests property tables built with tiProperties, which describe a class's fields and accessors by
 * name and type so they can be read, written and shown as text. Each class builds its table once
 * in ClassProperties, and a subclass's table follows its base class's. Properties are found by
 * name without regard to case and are read or set through typed calls or as text.
 */
#include <gtest/gtest.h>

#include "base/regional.h"
#include "opf/tiobject.h"

namespace notilo {
namespace {

enum TKleurSoort { ksRood, ksGroen, ksBlauw };

class TPersoonTest : public TtiObject {
  NOTILO_TI_CLASS_PROPS(TPersoonTest, TtiObject)
public:
  const std::string& Naam() const { return naam_; }
  void SetNaam(const std::string& v) { naam_ = v; }
  int Leeftijd() const { return leeftijd_; }
  void SetLeeftijd(int v) { leeftijd_ = v; }
  bool Actief = false;
  TKleurSoort Soort = ksRood;
  TFixed Punt;
  double Datum = 0;
  int64_t Groot = 0;
  std::vector<std::string> Regels;
  std::set<TKleurSoort> Kleuren;

private:
  std::string naam_;
  int leeftijd_ = 0;
};

const TtiPropertyTable& TPersoonTest::ClassProperties() {
  // Properties may go through member functions, member pointers or lambdas. One given only a
  // getter, like Omschrijving, is read-only, and 30 is the maximum length of Naam.
  static const TtiPropertyTable table =
      tiProperties<TPersoonTest>()
          .Text("Naam", &TPersoonTest::Naam, &TPersoonTest::SetNaam, 30)
          .Integer("Leeftijd", &TPersoonTest::Leeftijd, &TPersoonTest::SetLeeftijd)
          .Boolean("Actief", &TPersoonTest::Actief, [](TPersoonTest& p, bool v) { p.Actief = v; })
          .Enumeration("Soort", {"ksRood", "ksGroen", "ksBlauw"}, &TPersoonTest::Soort,
                       [](TPersoonTest& p, TKleurSoort v) { p.Soort = v; })
          .Fixed("Punt", &TPersoonTest::Punt, [](TPersoonTest& p, TFixed v) { p.Punt = v; })
          .DateTime("Datum", &TPersoonTest::Datum, [](TPersoonTest& p, double v) { p.Datum = v; })
          .Int64("Groot", &TPersoonTest::Groot)
          .TextList("Regels", &TPersoonTest::Regels)
          .Set("Kleuren", {"ksRood", "ksGroen", "ksBlauw"}, &TPersoonTest::Kleuren,
               [](TPersoonTest& p, const std::set<TKleurSoort>& v) { p.Kleuren = v; })
          .Text("Omschrijving", [](const TPersoonTest& p) { return p.Naam() + " (" + std::to_string(p.Leeftijd()) + ")"; });
  return table;
}

class TLeerlingTest : public TPersoonTest {
  NOTILO_TI_CLASS_PROPS(TLeerlingTest, TPersoonTest)
public:
  int LL_ID = 0;
  std::string Klas;
};

const TtiPropertyTable& TLeerlingTest::ClassProperties() {
  // AsText gives Klas its own text: with Klas "1A" both GetAsText and GetString return "klas 1A".
  static const TtiPropertyTable table = tiProperties<TLeerlingTest>()
                                            .Integer("LL_ID", &TLeerlingTest::LL_ID)
                                            .Text("Klas", &TLeerlingTest::Klas)
                                            .AsText([](const TLeerlingTest& l) { return "klas " + l.Klas; });
  return table;
}

TEST(TtiPropertyTable, BaseClassPropertiesComeFirstThenOwnInDeclarationOrder) {
  TLeerlingTest l;
  // The TPersoonTest properties come first, then LL_ID and Klas.
  EXPECT_EQ(l.Properties().Names(),
            (std::vector<std::string>{"Naam", "Leeftijd", "Actief", "Soort", "Punt", "Datum", "Groot", "Regels",
                                      "Kleuren", "Omschrijving", "LL_ID", "Klas"}));
  EXPECT_STREQ(l.ClassName(), "TLeerlingTest");
  EXPECT_TRUE(l.Is<TPersoonTest>());
  // Is follows the class chain upward only: a TPersoonTest is not a TLeerlingTest.
  EXPECT_FALSE(TPersoonTest().Is<TLeerlingTest>());
}

TEST(TtiPropertyTable, LookupIgnoresCase) {
  TLeerlingTest l;
  l.LL_ID = 42;
  for (const char* name : {"LL_ID", "ll_id", "Ll_Id"}) {
    const TtiProperty* p = l.Properties().Find(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->GetInt(l), 42);
  }
  EXPECT_EQ(l.Properties().Find("LLID"), nullptr);
  // Get throws where Find returns nullptr; the class name is passed along with the missing name.
  EXPECT_THROW(l.Properties().Get("Onbekend", l.ClassName()), EtiOPFException);
}

TEST(TtiProperty, TypedGettersSettersAndText) {
  TLeerlingTest l;
  const TtiPropertyTable& t = l.Properties();
  t.Get("Naam").Set(l, std::string("Anna"));
  // Integer properties are set with int64_t here, and the enumeration Soort is set by its ordinal.
  t.Get("Leeftijd").Set(l, int64_t{12});
  t.Get("Actief").Set(l, true);
  t.Get("Soort").Set(l, int64_t{ksBlauw});
  // Raw 75500 reads as 7.55, and its text uses the decimal separator set further down.
  t.Get("Punt").Set(l, TFixed::FromRaw(75500));
  l.Klas = "1A";
  EXPECT_EQ(l.Naam(), "Anna");
  EXPECT_EQ(l.Leeftijd(), 12);
  EXPECT_EQ(l.Soort, ksBlauw);
  EXPECT_EQ(t.Get("Naam").MaxLength, 30);
  EXPECT_EQ(t.Get("Naam").GetAsText(l), "Anna");
  EXPECT_EQ(t.Get("Leeftijd").GetAsText(l), "12");
  EXPECT_EQ(t.Get("Actief").GetAsText(l), "True");
  EXPECT_EQ(t.Get("Soort").GetAsText(l), "ksBlauw");
  RegionalSettings().DecimalSeparator = ',';
  EXPECT_EQ(t.Get("Punt").GetAsText(l), "7,55");
  EXPECT_EQ(t.Get("Omschrijving").GetAsText(l), "Anna (12)");
  EXPECT_EQ(t.Get("Klas").GetAsText(l), "klas 1A");
  EXPECT_EQ(t.Get("Klas").GetString(l), "klas 1A");
  // Bit n stands for the enumerator with ordinal n: 0b101 sets bits 0 and 2, ksRood and ksBlauw,
  // shown as "[ksRood,ksBlauw]".
  t.Get("Kleuren").Set(l, int64_t{0b101});
  EXPECT_EQ(l.Kleuren, (std::set<TKleurSoort>{ksRood, ksBlauw}));
  EXPECT_EQ(t.Get("Kleuren").GetAsText(l), "[ksRood,ksBlauw]");
  EXPECT_TRUE(t.Get("Omschrijving").ReadOnly());
  // Setting a read-only property throws, and so does a value of the wrong type, such as text for
  // an integer.
  EXPECT_THROW(t.Get("Omschrijving").Set(l, std::string("x")), EtiOPFException);
  EXPECT_THROW(t.Get("Leeftijd").Set(l, std::string("12")), EtiOPFException);
}

TEST(TtiProperty, DateTimeTextIsIsoAndEmptyForNoDate) {
  TPersoonTest p;
  const TtiProperty& d = p.Properties().Get("Datum");
  // A zero date has no text.
  EXPECT_EQ(d.GetAsText(p), "");
  // The fraction .5 shows as the time 12:00:00.
  p.Datum = 45536.5;  // 2024-09-01 12:00
  EXPECT_EQ(d.GetAsText(p), "2024-09-01 12:00:00");
}

}  // namespace
}  // namespace notilo
