// What the record editor tests against the real server share: the module's connection and the practitioner and
// wearer every record starts from.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ClientCoreTestSupport.h"
#include "EditNumerique.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitDateUtils.h"
#include "UnitDialogs.h"
#include "UnitEyeValues.h"
#include "UnitWidgetTags.h"

// Every message shown, and No to every question.
class TRecordingDialogs : public IDialogs {
 public:
  std::vector<std::string> Shown;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string&) override { return false; }
};

// Answers the questions in order (No when none is left; for a choice, its default) and keeps every text.
class TScriptedDialogs : public IDialogs {
 public:
  std::deque<bool> Answers;
  std::deque<int> Choices;
  std::vector<std::string> Asked, Shown;
  int AskChoice(const std::string& Text, const std::vector<std::string>&, int Default) override {
    Asked.push_back(Text);
    if (Choices.empty()) return Default;
    const int c = Choices.front();
    Choices.pop_front();
    return c;
  }
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string& Text) override {
    Asked.push_back(Text);
    if (Answers.empty()) return false;
    const bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

// A topography of the tests: a Medmont examination of the wearer (its keratometry is in the record) with small grids.
inline TEyeValues MedmontTopography(const std::string& Eye, const std::string& LastName = "Bernard",
                                    const std::string& FirstName = "Lucie") {
  TEyeValues v;
  v.Source = toMedmont;
  v.Patient.LastName = LastName;
  v.Patient.FirstName = FirstName;
  v.Patient.DOB = EncodeDate(1990, 4, 5);
  v.Patient.Eye = Eye;
  v.Patient.KFlat = 45.0F;
  v.Patient.KSteep = 46.0F;
  v.Patient.KFlatAxe = 10;
  v.Patient.EFlat = 0.5F;
  v.Patient.ESteep = 0.4F;
  // Grids in units of 1/100,000.
  for (std::size_t i = 0; i < v.Heights.size(); ++i) {
    const int ring = static_cast<int>(i % RingCount);
    v.Heights[i] = 100 * ring;
    v.Radius[i] = 750000 + 1000 * ring;
    v.Iroc[i] = 4400000 + 5000 * ring;
  }
  return v;
}

// Types a value into an editor as a practitioner does, and leaves it with Enter.
inline void Type(TEditNumeric* Editor, const char* Text) {
  Editor->setFocus();
  EXPECT_TRUE(Editor->hasFocus()) << Editor->objectName().toStdString();
  Editor->selectAll();
  QTest::keyClicks(Editor, Text);
  QTest::keyClick(Editor, Qt::Key_Return);
}

// Selects the item of that tag; a combo without it is a failure that names the tags it has.
inline void Choose(QComboBox* Combo, int Tag) {
  const int at = Combo->findData(Tag, WidgetTags::TagRole);
  if (at < 0) {
    std::string tags;
    for (int i = 0; i < Combo->count(); ++i)
      tags += " " + Combo->itemData(i, WidgetTags::TagRole).toString().toStdString();
    FAIL() << Combo->objectName().toStdString() << " has no tag " << Tag << ":" << tags;
  }
  Combo->setCurrentIndex(at);
}

// One real server in its own folder for a test suite; Ready tells whether it answered.
inline void StartSuiteServer(std::unique_ptr<TTempDir>& Home, std::unique_ptr<TServerProcess>& Server, bool& Ready) {
  Home = std::make_unique<TTempDir>();
  Server = std::make_unique<TServerProcess>(Home->Path);
  Server->Start();
  Ready = Server->WaitReady();
}

inline void StopSuiteServer(std::unique_ptr<TTempDir>& Home, std::unique_ptr<TServerProcess>& Server) {
  if (Server) (void)Server->Stop();
  Server.reset();
  Home.reset();
}

// Points the module at the server and makes it the program's module.
inline void ConnectModule(TClientModuleVusk& Module, TServerProcess& Server) {
  Module.DSRestConnection1.Host = "127.0.0.1";
  Module.DSRestConnection1.Port = Server.Port();
  Module.DSRestConnection1.Key = Server.Key();
  ClientModuleVusk = &Module;
}

// Stores practitioner Anne Martin (ortho-k myopia lens 31, Medmont, Monoyer/Parinaud scales, also left in
// AdvisorPreferences) and her wearer Lucie Bernard.
inline void AddPractitionerAndWearer(TClientModuleVusk& Module, int& UserId, int& WearerId) {
  AdvisorPreferences.Load(std::string());
  AdvisorPreferences.Topograph = 3;
  AdvisorPreferences.PreferedLensVOKMyopia = 31;
  AdvisorPreferences.VisualAcuityScaleVL = TVisualAcuityScale::Monoyer;
  AdvisorPreferences.VisualAcuityScaleVP = TVisualAcuityScale::Parinaud;
  nlohmann::ordered_json user = {
      {"id", 0}, {"firstname", "Anne"}, {"lastname", "Martin"}, {"preferences", AdvisorPreferences.AsJSON().dump()}};
  ASSERT_TRUE(Module.AddOrUpdateUser(user));
  UserId = user["id"].get<int>();
  nlohmann::ordered_json wearer = {{"id", 0},
                                   {"advisor_id", UserId},
                                   {"wearer_firstname", "Lucie"},
                                   {"wearer_lastname", "Bernard"},
                                   {"wearer_birthdate", "1990-04-05"}};
  ASSERT_TRUE(Module.AddOrUpdateWearer(wearer));
  WearerId = wearer["id"].get<int>();
}
