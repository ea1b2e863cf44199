#pragma once
// A small open gradebook: one group with one subject, an evaluation type,
// helpers to add pupils, columns and points, and a visitor that records the
// groups the model runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mdlnotilo.h"

namespace notilo {

class ModelFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  TLeerling* AddLeerling(const std::string& naam);
  TIngaveToets* AddIngave(const std::string& code, double maximum, TVak* vak = nullptr);
  TBerekenToets* AddBereken(const std::string& code, const std::string& formule, TVak* vak = nullptr);
  // An entered point with a number, or only an absence code when `value` is negative.
  TBasePunt* SetPunt(TLeerling* leerling, TBaseToets* toets, double value, const std::string& afwezig = "");

  TNotilo* notilo = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TTypeBeoordeling* type = nullptr;
  bool savedRemoteMode = true;
};

// Registers a visitor under a group name that records the class names it visits.
void RegisterRecordingVisitor(const std::string& group);
std::vector<std::string>& RecordedVisits();
// Removes the groups registered through RegisterRecordingVisitor.
void UnregisterRecordingVisitors();

std::vector<std::string> ErrorTexts(const TtiObjectErrors& errors);

}  // namespace notilo
