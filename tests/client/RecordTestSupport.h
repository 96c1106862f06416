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
#include "ExampleTopographies.h"
#include "FormControls.h"
#include "ScriptedDialogs.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitDateUtils.h"
#include "UnitDialogs.h"
#include "UnitEyeValues.h"
#include "UnitWidgetTags.h"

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
