#pragma once
// A record editor with the program's own lens frames and fitting dialogs over a real server started once per suite,
// a practitioner and a wearer of its own per test, and the measurements of one eye typed in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

#include "ClientCoreTestSupport.h"
#include "ClientWiring.h"
#include "RecordTestSupport.h"
#include "ServerProcess.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitFrameLens.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitRecord.h"
#include "RecordFittingDialogs.h"

class RecordEditorFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartSuiteServer(Home, Server, Ready);
    LensCatalog.Load();
    BuildMaterialsTable();
  }
  static void TearDownTestSuite() { StopSuiteServer(Home, Server); }
  void SetUp() override {
    ASSERT_TRUE(Ready) << ReadAll(Home->Path / "stderr.txt");
    ConnectModule(Module, *Server);
    Config().SetInstallation(TPartnerInstallation{});
    PreviousDialogs = SetDialogs(Dialogs);
    ASSERT_NO_FATAL_FAILURE(AddPractitionerAndWearer(Module, UserId, WearerId));
    Editor = std::make_unique<TFrameRecord>(Parts);
    Editor->resize(1400, 1000);
    Editor->show();
    QApplication::setActiveWindow(Editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
  }
  void TearDown() override {
    Editor.reset();
    SetDialogs(PreviousDialogs);
    ClientModuleVusk = nullptr;
  }

  // The measurements of one eye, then the lens family (and the model when one is given).
  void TypeEye(int Family, TModel Model = lmUnknown, const char* Addition = nullptr) {
    Type(Named<TEditNumeric>(*Editor, "NbRefraSPH"), ExampleSphere);
    if (Addition) Type(Named<TEditNumeric>(*Editor, "NbRefraADD"), Addition);
    for (const auto& [name, text] : ExampleMeasuresAfterSphere) Type(Named<TEditNumeric>(*Editor, name), text);
    Choose(Named<QComboBox>(*Editor, "ComboBoxTypes"), Family);
    if (Model != lmUnknown) Choose(Named<QComboBox>(*Editor, "ComboBoxModels"), Model);
  }
  // The dialogs of the record the editor shows.
  TRecordFittingDialogs& FittingDialogs() const {
    return dynamic_cast<TRecordFittingDialogs&>(Editor->EyeRecord()->Dialogs());
  }
  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  TClientModuleVusk Module;
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> PreviousDialogs;
  TProgramRecordParts Parts;
  int UserId = 0, WearerId = 0;
  std::unique_ptr<TFrameRecord> Editor;
};
