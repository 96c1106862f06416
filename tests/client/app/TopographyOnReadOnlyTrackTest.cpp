// A topography that the topography channel brings while the first lens of a record with a follow-up is shown: the
// shipped main window with its receiver on a port of the test's own, over the real server. The first lens is
// read-only then; it keeps what it stored whatever the practitioner answers.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>

#include <memory>
#include <string>

#include "EditNumerique.h"
#include "MainWindowOverServer.h"
#include "RecordTestSupport.h"
#include "TopographyChannel.h"
#include "UnitDateUtils.h"
#include "UnitEyeData.h"
#include "UnitEyeDataJson.h"
#include "UnitEyeValues.h"
#include "UnitLens.h"
#include "RecordTracks.h"

using json = nlohmann::ordered_json;

namespace {

class TopographyOnReadOnlyTrack : public TMainWindowOverServer {
 protected:
  TopographyOnReadOnlyTrack() : TopoPort("TESSALUNE_TOPO_PORT", std::to_string(FreeLoopbackPort())) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpStation());
    RecordId = NewRecord();
    ASSERT_NE(RecordId, 0);
    // A first ortho-k lens whose right eye has a topography, then follow-up 1.
    TEyeData left, right;
    JsonToRecord(Module.GetWearerRecord(RecordId, -1), left, right);
    for (TEyeData* eye : {&left, &right}) eye->SetDataInteger("model_id", lmVOKM);
    right.KeraKf = 7.5F;  // the keratometry of the stored topography
    right.KeraKs = 337.5F / 46.0F;
    const auto save = [&] {
      const json saved = Module.ServerMethodsVuskClient().SetWearerRecord(right.RecordToJson(left));
      ASSERT_TRUE(saved.contains("record_id")) << saved.dump();
    };
    ASSERT_NO_FATAL_FAILURE(save());
    RightEye = right.EyeId;
    const json topography =
        Module.SaveTopography(TRecordTracksLogic::TopographyJson(RightEye, 0, MedmontTopography("OD")));
    ASSERT_FALSE(topography.contains("error")) << topography.dump();
    left.Position = right.Position = 1;
    ASSERT_NO_FATAL_FAILURE(save());
    TFormMainOptions options;
    options.StartProbe = false;
    ASSERT_NO_FATAL_FAILURE(StartWindow(options));
    ASSERT_TRUE(Window->Receiver().isListening());
  }

  int TopographyPort() const { return std::stoi(std::getenv("TESSALUNE_TOPO_PORT")); }

  TScopedEnv TopoPort;
  std::int32_t RightEye = 0;
};

}  // namespace

TEST_F(TopographyOnReadOnlyTrack, ThePractitionerIsAskedToSendItToTheFollowUpOrNothingHappens) {
  TFrameRecord* record = OpenTheRecord();
  ASSERT_NE(record, nullptr) << Shown();
  QTabBar* tabs = Named<QTabBar>(*record, "TabControlEnabledEye");
  ASSERT_EQ(tabs->count(), 3);
  ASSERT_EQ(tabs->currentIndex(), 1);
  auto dialogs = std::make_shared<TScriptedDialogs>();
  auto previous = SetDialogs(dialogs);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  ASSERT_EQ(record->GetEyeEnabled()->Position, 0);
  ASSERT_TRUE(record->GetEyeEnabled()->HasTopo);
  const float kf = Named<TEditNumeric>(*record, "NbKeraKf")->Value();
  ASSERT_FLOAT_EQ(kf, 7.5F);
  const json firstLens = Module.GetWearerRecord(RecordId, 0);
  const json firstTopography = Module.LoadTopography(RightEye, 0);

  // A later examination of the same eye, as Relayster sends it.
  TEyeValues later = MedmontTopography("OD");
  later.Patient.KFlat = 43.0F;
  later.Patient.KSteep = 44.0F;
  const std::string wire = Frame(TopographyExchangeXml(later, EncodeDate(2026, 12, 17)));
  const std::string question = FormatText(TranslateConstant("ConfirmTopoImportReadOnlyTrack"),
                                          {tabs->tabText(0).toStdString(), tabs->tabText(1).toStdString()});

  // No: the first lens shows and keeps what it had; the server holds nothing new.
  dialogs->Answers = {false};
  ASSERT_TRUE(Send(TopographyPort(), wire));
  ASSERT_TRUE(ProcessUntil([&] { return !dialogs->Asked.empty(); }));
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(dialogs->Asked, std::vector<std::string>{question});
  EXPECT_TRUE(dialogs->Shown.empty()) << dialogs->Shown.front();
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_FLOAT_EQ(Named<TEditNumeric>(*record, "NbKeraKf")->Value(), kf);
  EXPECT_EQ(Module.LoadTopography(RightEye, 0), firstTopography);
  EXPECT_TRUE(Module.LoadTopography(RightEye, 1).contains("error"));
  EXPECT_EQ(Module.GetWearerRecord(RecordId, 0), firstLens);

  // Yes: the follow-up is shown and takes it; the first lens is still as it was.
  dialogs->Asked.clear();
  dialogs->Answers = {true};
  ASSERT_TRUE(Send(TopographyPort(), wire));
  ASSERT_TRUE(ProcessUntil([&] { return !Module.LoadTopography(RightEye, 1).contains("error"); }));
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(dialogs->Asked, std::vector<std::string>{question});
  EXPECT_TRUE(dialogs->Shown.empty()) << dialogs->Shown.front();
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(record->GetEyeEnabled()->Position, 1);
  TEyeValues stored;
  TRecordTracksLogic::LoadStoredTopography(Module.LoadTopography(RightEye, 1), stored);
  EXPECT_FLOAT_EQ(stored.Patient.KFlat, 43.0F);
  EXPECT_FLOAT_EQ(record->TopoS.Patient.KFlat, 43.0F);
  EXPECT_EQ(Module.LoadTopography(RightEye, 0), firstTopography);
  EXPECT_EQ(Module.GetWearerRecord(RecordId, 0), firstLens);
  SetDialogs(previous);
}
