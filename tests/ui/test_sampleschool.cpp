// The stand-in's sample school keeps the program's own rules, so what a
// teacher sees after a synchronisation with it is what the program accepts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

#include "base/datetime.h"
#include "base/safefile.h"
#include "core/mdlnotilo.h"

namespace notilo {
namespace {

TEST(SampleSchoolTest, EveryPupilPassesThePupilsRules) {
  const char* source = std::getenv("NOTILO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(std::string(source) + "/tools/schoolserver/sample-school.json", text));
  const nlohmann::json pupils = nlohmann::json::parse(text)["resources"]["Leerling"];
  ASSERT_FALSE(pupils.empty());
  for (const nlohmann::json& pupil : pupils) {
    const std::string naam = pupil["Naam"].get<std::string>();
    SCOPED_TRACE(naam);
    TLeerling leerling;
    leerling.SetNaam(naam);
    leerling.SetVoornaam(pupil["Voornaam"].get<std::string>());
    leerling.SetStamboekNummer(pupil["StamboekNummer"].get<std::string>());
    EXPECT_FALSE(leerling.StamboekNummer().empty());
    TtiObjectErrors errors;
    EXPECT_TRUE(leerling.IsValid(errors)) << errors.AsString();
  }
}

}  // namespace
}  // namespace notilo
