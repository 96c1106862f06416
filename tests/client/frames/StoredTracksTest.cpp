// A record of three tracks (first lens, follow-ups 1 and 2) with the five real lens frames and the record's real
// dialogs, against the real server of build/dist, offscreen: opening, switching tracks and saving keep what the
// server holds.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ClientCoreTestSupport.h"
#include "EditNumerique.h"
#include "RecordTestSupport.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitFormWearerImpressions.h"
#include "UnitFrameLens.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitRecord.h"
#include "UnitRecordFittingDialogs.h"
#include "UnitRigidN.h"
#include "WhenModal.h"

namespace {

class StoredTracks : public ::testing::Test {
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
    PreviousFrames = SetLensFrameFactory(MakeRecordLensFrame);
    PreviousFitting = SetFittingDialogsFactory([] { return std::make_unique<TRecordFittingDialogs>(); });
    FormWearerImpressions = &WearerImpressions;
    ASSERT_NO_FATAL_FAILURE(AddPractitionerAndWearer(Module, UserId, WearerId));
    Editor = std::make_unique<TFrameRecord>();
    Editor->resize(1400, 1000);
    Editor->show();
    QApplication::setActiveWindow(Editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
  }
  void TearDown() override {
    Editor.reset();
    FormWearerImpressions = nullptr;
    SetFittingDialogsFactory(std::move(PreviousFitting));
    SetLensFrameFactory(std::move(PreviousFrames));
    SetDialogs(PreviousDialogs);
    ClientModuleVusk = nullptr;
  }

  void TypeEye(int Family, TModel Model, const char* Addition) {
    Type(Editor->NbRefraSPH, "-3.00");
    if (Addition) Type(Editor->NbRefraADD, Addition);
    Type(Editor->NbRefraCYL, "-0.50");
    Type(Editor->NbRefraAXE, "180");
    Type(Editor->NbKeraKf, "7.80");
    Type(Editor->NbKeraAxe, "10");
    Type(Editor->NbKeraKs, "7.65");
    Type(Editor->NbKeraEf, "0.55");
    Type(Editor->NbKeraEs, "0.45");
    Type(Editor->NbBioDHIV, "11.6");
    Type(Editor->NbBioPup, "4");
    Choose(Editor->ComboBoxTypes, Family);
    if (Model != lmUnknown) Choose(Editor->ComboBoxModels, Model);
  }

  // The first lens, then follow-ups 1 and 2 stored from it, the lens values as the worn lens; Visit sets what
  // the eye of each follow-up holds besides.
  int StoreThreeTracks(const std::function<void(TEyeData&, int Position)>& Visit = {}) {
    Editor->SaveRecord(true);
    for (int position : {1, 2}) {
      for (TEyeData* e : {Editor->GetEyeEnabled(), Editor->GetEyeDisabled()}) {
        for (const char* key : {"CZ", "M", "A", "PZ", "CZs", "PZs", "diameter", "r0", "sphere"})
          e->SetDataFloat(std::string("old_") + key, e->GetDataFloat(key, NAN));
        e->SetDataInteger("old_model_id", e->GetDataInteger("model_id", 0));
        e->Position = position;
        if (Visit) Visit(*e, position);
      }
      Editor->SaveRecord(false);
    }
    return Editor->GetEyeEnabled()->RecordId;
  }

  // The right eye's rotation the server holds at a track.
  float StoredRotation(int RecordId, int Position) {
    TEyeData left, right;
    Editor->LoadRecord(left, right, RecordId, Position);
    return right.GetDataFloat("BioValuesRotation", NAN);
  }

  void ClickTab(int Index) {
    QTabBar* tabs = Editor->TabControlEnabledEye;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Index).center());
  }

  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
  TClientModuleVusk Module;
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> PreviousDialogs;
  TLensFrameFactory PreviousFrames;
  TFittingDialogsFactory PreviousFitting;
  TFormWearerImpressions WearerImpressions;
  int UserId = 0, WearerId = 0;
  std::unique_ptr<TFrameRecord> Editor;
};

// A rigid follow-up's rotation with a biomicroscopy answer stored beside it: the record opens at follow-up 2,
// goes to follow-up 1 and back, and each step saves; only the practitioner's own typing changes it.
TEST_F(StoredTracks, ARigidFollowUpKeepsTheRotationNobodyTyped) {
  struct TCase {
    const char* Name;
    float First, Second;  // the rotations of follow-ups 1 and 2 (NaN: none)
  };
  const std::vector<TCase> cases = {
      {"both set", 5, 12},
      {"only the earlier one", 5, NAN},
      {"only the last one", NAN, 12},
  };
  const auto same = [](float A, float B) { return (std::isnan(A) && std::isnan(B)) || A == B; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Editor->Init(WearerId, 0, UserId, 1);
    ASSERT_NO_FATAL_FAILURE(TypeEye(0, lmJovDS, nullptr));
    const int recordId = StoreThreeTracks([&](TEyeData& Eye, int Position) {
      Eye.SetDataFloat("BioValuesRotation", Position == 1 ? c.First : c.Second);
      Eye.SetDataInteger("BioValuesMobility", Position);
    });
    Editor->CloseNotes();
    Editor->Init(WearerId, recordId, UserId, 1);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 2);
    auto& frame = *qobject_cast<TFrameRigidN*>(Editor->EyeRecord()->ActiveFrame());
    EXPECT_TRUE(same(frame.EditRotation->Value(), c.Second));
    Editor->SaveRecord(true);
    EXPECT_TRUE(same(StoredRotation(recordId, 2), c.Second)) << StoredRotation(recordId, 2);

    ClickTab(1);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
    EXPECT_TRUE(same(frame.EditRotation->Value(), c.First));
    ClickTab(2);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 2);
    EXPECT_TRUE(same(frame.EditRotation->Value(), c.Second));
    Editor->SaveRecord(true);
    EXPECT_TRUE(same(StoredRotation(recordId, 1), c.First)) << StoredRotation(recordId, 1);
    EXPECT_TRUE(same(StoredRotation(recordId, 2), c.Second)) << StoredRotation(recordId, 2);

    // What is typed is what is stored, also when another track is chosen before the editor is left.
    Type(frame.EditRotation, "8");
    Editor->SaveRecord(true);
    EXPECT_FLOAT_EQ(StoredRotation(recordId, 2), 8.0F);
    frame.EditRotation->setFocus();
    frame.EditRotation->selectAll();
    QTest::keyClicks(frame.EditRotation, "9");
    ClickTab(1);
    EXPECT_TRUE(same(StoredRotation(recordId, 1), c.First)) << StoredRotation(recordId, 1);
    EXPECT_FLOAT_EQ(StoredRotation(recordId, 2), 9.0F);
  }
}

}  // namespace
