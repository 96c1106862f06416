#pragma once
// The five lens frames on a real eye with the real catalog and computation: client services whose picture
// hand-over reaches the frame under test, a band, a warning-order recorder and dialogs that record, and the
// change flow the eye-record controller runs after every change of a frame.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "EditNumerique.h"
#include "RefreshFixtures.h"
#include "UnitComputeTypes.h"
#include "UnitEyeDataCompute.h"
#include "UnitFrameLens.h"
#include "UnitImage.h"
#include "UnitMessageManager.h"

// The picture and the profiles of a computation shown in the frame, as the controller does.
class FrameEyeRecord : public IEyeRecordServices {
 public:
  TFrameLens* Frame = nullptr;
  int Pictures = 0;
  void SetImageFluo(std::shared_ptr<const TRgbaImage> Picture, const std::string& Text, TLevel Level) override {
    if (Picture) ++Pictures;
    if (Frame) Frame->SetImageFluo(std::move(Picture), Text, Level);
  }
  void UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> FluoDatas, std::int32_t PointsPerMeridian,
                       std::int32_t KeraAxe) override {
    if (Frame) Frame->UpdateFluoDatas(std::move(FluoDatas), PointsPerMeridian, KeraAxe);
  }
};

class FrameServices : public FakeClientServices {
 public:
  FrameEyeRecord Record;
  IEyeRecordServices* EyeRecord(TEyeSide) override { return &Record; }
};

class LensFramesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    LensCatalog.Load();
    SetInfoMarquee(&Band);
    // The client's message manager takes the publisher when it is first made (by the first frame): made
    // before, it leaves the recorder in place.
    TWarningOrderManager::Default();
    FPreviousPublisher = WarningOrderPublisher();
    SetWarningOrderPublisher(&Orders);
    FPreviousDialogs = SetDialogs(Dialogs);
  }
  void TearDown() override {
    SetInfoMarquee(nullptr);
    // The manager the first frame made publishes again for the tests that follow.
    SetWarningOrderPublisher(FPreviousPublisher);
    SetDialogs(FPreviousDialogs);
  }

  // The measurements of a myopic eye as typed in the record editor, the model chosen.
  void Measure(TModel Model, int Position = 0) {
    Eye.Position = Position;
    Eye.SetDataInteger("model_id", Model);
    Eye.RefraSPH = -2.5F;
    Eye.RefraCYL = -0.5F;
    Eye.RefraAXE = 180;
    Eye.KeraKf = 7.8F;
    Eye.KeraKs = 7.65F;
    Eye.KeraAxe = 5;
    Eye.KeraEf = 0.5F;
    Eye.KeraEs = 0.55F;
    Eye.BioDHIV = 11.8F;
    Eye.UpdateAdjustKeratometry(true);
    Eye.RefreshParameters(TChangeSender::Control("ComboBoxModels", false, true), true, false, false);
  }

  // The controller's flow after a change of the frame: the rules, the validity check, the picture, and the
  // named values back into the frame with its change events held.
  void Flow(TFrameLens& Frame, QObject* Sender) {
    ++Changes;
    Band.Clear(true);
    const std::string name = Sender ? Sender->objectName().toStdString() : std::string();
    Eye.RefreshParameters(TChangeSender::Control(name), false, false, false);
    Valid = Eye.IsLensValid();
    const bool complete = !std::isnan(Eye.RefraSPH) && !std::isnan(Eye.KeraKf) && !std::isnan(Eye.KeraKs);
    if (Eye.IsOrthoK() || complete) {
      try {
        Eye.ComputeFluoOrResults(cmFluoImg, false);
      } catch (const EAbort&) {
      }
    }
    const bool was = Frame.OnChangeEnabled();
    Frame.SetOnChangeEnabled(false);
    if (Eye.IsOrthoK() && Eye.IsFirstLens()) {
      for (const char* key : {"CZ", "M", "A", "PZ", "CZs", "PZs"}) Frame.SetResults(key, Eye.GetDataFloat(key, NaNf));
      Frame.SetSuggestionFleche(Eye.GetDataFloat("SuggestionFleche2", NaNf));
    }
    Frame.FillFrame();
    Frame.SetOnChangeEnabled(was);
  }
  // The frame on the fixture's eye, its changes running the controller's flow.
  void Wire(TFrameLens& Frame) {
    Frame.SetEyeSource(&Eyes);
    Services.Record.Frame = &Frame;
    Frame.SetOnLensValueChange([this, &Frame](QObject* Sender) { Flow(Frame, Sender); });
  }

  // Types a value into an editor as the practitioner does, and leaves it with Enter.
  static void Type(TEditNumeric* Editor, const QString& Text) {
    Editor->setFocus();
    Editor->selectAll();
    QTest::keyClicks(Editor, Text);
    QTest::keyClick(Editor, Qt::Key_Return);
  }

  // Clicks a check box or radio on its indicator, where the practitioner clicks.
  static void Click(QWidget* Button) { QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(7, Button->height() / 2)); }

  FrameServices Services;
  TClientServicesScope Scope{Services};
  RecordingBand Band;
  RecordingOrders Orders;
  std::shared_ptr<RecordingDialogs> Dialogs = std::make_shared<RecordingDialogs>();
  TEyeData Eye;
  TEyeData OtherSide;
  const TFixedEyes Eyes{&Eye, &OtherSide};
  int Changes = 0;
  bool Valid = false;

 private:
  std::shared_ptr<IDialogs> FPreviousDialogs;
  IWarningOrderPublisher* FPreviousPublisher = nullptr;
};
