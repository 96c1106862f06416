// The five lens frames with the values of a real fitting: a first orthokeratology lens computed from the
// keratometry, an orthokeratology follow-up with its differential topography, a first rigid lens, a rigid
// follow-up and a soft multifocal follow-up. Each runs the change flow once, as the eye-record controller does.
#include "UnitScreens.h"

#include "EditNumerique.h"
#include "UnitAdvisorPreferences.h"
#include "UnitChangeSender.h"
#include "FakeClientServices.h"
#include "UnitClientServices.h"
#include "UnitComboboxHelper.h"
#include "UnitComputeTypes.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataCompute.h"
#include "UnitFlexibleN.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitOrthokFirst.h"
#include "UnitOrthokN.h"
#include "UnitRigidFlexibleFirst.h"
#include "RecordTracks.h"
#include "UnitRigidN.h"
#include "ExampleTopographies.h"
#include "UnitWarningOrder.h"

#include <QComboBox>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

class ScreenRecord : public IEyeRecordServices {
 public:
  TFrameLens* Frame = nullptr;
  void SetImageFluo(std::shared_ptr<const TRgbaImage> Picture, const std::string& Text, TLevel Level) override {
    if (Frame) Frame->SetImageFluo(std::move(Picture), Text, Level);
  }
  void UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> FluoDatas, std::int32_t Points,
                       std::int32_t KeraAxe) override {
    if (Frame) Frame->UpdateFluoDatas(std::move(FluoDatas), Points, KeraAxe);
  }
};

// No message box may stop the screens program.
class SilentDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string&, TMsgDlgType) override {}
  bool AskYesNo(const std::string&) override { return false; }
};

// One fitting: the eye, the services and the dialogs for the time of the screen.
struct TFitting {
  std::unique_ptr<TEyeData> Eye = std::make_unique<TEyeData>();
  std::unique_ptr<TFixedEyes> Eyes = std::make_unique<TFixedEyes>(Eye.get());
  FakeClientServices Services;
  ScreenRecord Record;
  std::shared_ptr<IDialogs> Previous;
  explicit TFitting(TAdvisorType Mode) {
    if (LensCatalog.Count() == 0) LensCatalog.Load();
    Services.Mode = Mode;
    Services.Record = &Record;
    SetClientServices(&Services);
    Previous = SetDialogs(std::make_shared<SilentDialogs>());
  }
  ~TFitting() {
    SetClientServices(nullptr);
    SetDialogs(Previous);
  }
  // A myopic eye with a little with-the-rule astigmatism.
  void Measure(TModel Model, int Position) {
    TEyeData& e = *Eye;
    e.Position = Position;
    e.SetDataInteger("model_id", Model);
    e.RefraSPH = -2.75F;
    e.RefraCYL = -0.75F;
    e.RefraAXE = 175;
    e.KeraKf = 7.82F;
    e.KeraKs = 7.64F;
    e.KeraAxe = 8;
    e.KeraEf = 0.52F;
    e.KeraEs = 0.48F;
    e.BioDHIV = 11.8F;
    e.UpdateAdjustKeratometry(true);
    e.RefreshParameters(TChangeSender::Control("ComboBoxModels", false, true), true, false, false);
  }
  // The controller's flow after a change: the rules, the validity check and the picture into the frame.
  void Flow(TFrameLens& Frame) {
    Record.Frame = &Frame;
    Frame.SetEyeSource(Eyes.get());
    TEyeData& e = *Eye;
    e.RefreshParameters(TChangeSender::None(), false, false, false);
    e.IsLensValid();
    try {
      e.ComputeFluoOrResults(cmFluoImg, false);
    } catch (const EAbort&) {
    }
    Frame.SetOnChangeEnabled(false);
    Frame.SetModel(e.Model());
    Frame.SetParametersSettings(e.Model());
    for (const char* key : {"r0", "rp0", "axeint", "diameter", "sphere", "cylinder", "axeext", "add"}) try {
        Frame.SetResults(key, e.GetDataFloat(key, NaNf));
      } catch (const std::exception&) {
        // The orthokeratology frames have none of these.
      }
    Frame.FillFrame();
  }
  // Keeps the eye and its source alive with the frame: the frame points at them.
  std::unique_ptr<QWidget> Keep(std::unique_ptr<QWidget> Frame) {
    auto* eye = Eye.release();
    auto* eyes = Eyes.release();
    QObject::connect(Frame.get(), &QObject::destroyed, [eye, eyes] {
      delete eyes;
      delete eye;
    });
    return Frame;
  }
};

void SetOrthokResults(TFrameLens& Frame, const TEyeData& Eye, const std::string& Suffix) {
  for (const char* key : {"CZ", "M", "A", "PZ", "CZs", "PZs"}) {
    const std::string name = key + Suffix;
    Frame.SetResults(name, Eye.GetDataFloat(name, NaNf));
  }
}

// The follow-up's examination against the first fitting's, as the record computes it: a conic cornea examined
// before the lens and after a night of wear.
QImage DifferentialTopography() {
  const TDateTime day = EncodeDate(2026, 12, 1);
  const TConicCornea cornea{7.85, 7.66, 10, 0.52, 0.47};
  const TEyeValues first = ConicTopography(cornea, "OD", "Bernard", "Lucie", 0, day);
  const TEyeValues later = TreatedTopography(cornea, TOrthokTreatment{}, "OD", "Bernard", "Lucie", 0, day + 1);
  return TRecordTracks::TopographyPicture(later, &first);
}

const TScreenRegistrar orthokFirst("frames-orthok-first", [] {
  TFitting f(TAdvisorType::atOptician);
  f.Measure(lmVOKM, 0);
  auto frame = std::make_unique<TFrameOrthokFirst>();
  frame->resize(780, 640);
  f.Flow(*frame);
  SetOrthokResults(*frame, *f.Eye, "");
  frame->SetSuggestionFleche(f.Eye->GetDataFloat("SuggestionFleche2", NaNf));
  frame->FillFrame();
  TFluoPicture* p = frame->ImageFluo();
  const double w = p->width();
  frame->ImageFluoMouseMove(p, w / 2 + 60 * 0.5, w / 2 - 60 * 0.866);
  frame->ImageFluoClick(p);
  return f.Keep(std::move(frame));
});

const TScreenRegistrar orthokFollowUp("frames-orthok-followup", [] {
  TFitting f(TAdvisorType::atOstrevane);
  f.Measure(lmVOKM, 0);
  TEyeData& e = *f.Eye;
  e.ComputeFluoOrResults(cmFluoImg, false);
  for (const char* key : {"CZ", "M", "PZ", "CZs", "A", "PZs", "diameter", "ZOF", "ZOS"})
    e.SetDataFloat(std::string("old_") + key, e.GetDataFloat(key, NaNf));
  e.SetDataInteger("old_Geometry", 1);
  e.SetDataInteger("old_model_id", lmVOKM);
  e.Position = 1;
  e.SetDataInteger("ControlInAfternoon", 0);
  e.SetDataFloat("AR_Sph", -0.5F);
  // The analysis of the topography done: centred, spherical, the diameter right.
  e.SetDataBoolean("TopographyAnalysisComplete", true);
  e.SetDataInteger("TopographyAnalysisBRCentered", 0);
  e.SetDataInteger("TopographyAnalysisGeometry", 0);
  e.SetDataInteger("TopographyAnalysisQuality", 5);
  e.SetDataInteger("TopographyAnalysisDiameter", 1);
  auto frame = std::make_unique<TFrameOrthokN>();
  frame->resize(780, 1040);
  f.Flow(*frame);
  // Filling chose the spherical calculation mode: the change flow runs again with it.
  f.Flow(*frame);
  SetOrthokResults(*frame, e, "1");
  SetOrthokResults(*frame, e, "2");
  SetOrthokResults(*frame, e, "");
  frame->SetImageTopography(DifferentialTopography());
  frame->SetScaleVisualAcuity("VL", TVisualAcuityScale::Decimal);
  frame->SetVisualAcuity("VL", 0.8F);
  frame->SetVisualAcuity("VA_VL", 1.0F);
  frame->SetAdditionalRefraction("Sph", -0.5F);
  // The advice reaches the frame as the program sends it: a warning order.
  SendWarningOrder(nullptr, 1, "AdviceFluoResult");
  TFluoPicture* p = frame->ImageFluo();
  const double w = p->width();
  frame->ImageFluoMouseMove(p, w / 2 + 10, w / 2 - 100);
  frame->ImageFluoClick(p);
  return f.Keep(std::move(frame));
});

const TScreenRegistrar rigidFirst("frames-rigid-first", [] {
  TFitting f(TAdvisorType::atOstrevane);
  f.Measure(lmJovASXL, 0);
  auto frame = std::make_unique<TFrameRigidFlexibleFirst>();
  frame->resize(780, 620);
  f.Flow(*frame);
  frame->SetExpectedRefra("Cyl", -0.25F);
  frame->SetExpectedRefra("Axe", 175);
  return f.Keep(std::move(frame));
});

const TScreenRegistrar softFirst("frames-soft-first-multifocal", [] {
  TFitting f(TAdvisorType::atOptician);
  f.Measure(lmW5T, 0);
  f.Eye->RefraADD = 2.0F;
  auto frame = std::make_unique<TFrameRigidFlexibleFirst>();
  frame->resize(780, 420);
  f.Flow(*frame);
  return f.Keep(std::move(frame));
});

const TScreenRegistrar rigidFollowUp("frames-rigid-followup", [] {
  TFitting f(TAdvisorType::atOptician);
  f.Measure(lmJovASXL, 1);
  f.Eye->SetDataFloat("BioValuesRotation", 5);
  auto frame = std::make_unique<TFrameRigidN>();
  frame->resize(780, 1000);
  f.Flow(*frame);
  frame->SetBioValues("Rotation", 1);
  frame->SetBioValues("VerticalCentering", 1);
  frame->SetBioValues("LensGetsBackDown", 2);
  frame->SetBioValues("HorizontalCentering", 3);
  frame->SetBioValues("Mobility", 2);
  frame->SetBioValues("Wettability", 1);
  frame->SetBioValues("Comfort", 1);
  frame->SetBioValues("3h9h", 2);
  frame->SetFluoAnalysis("Central", 16);
  frame->SetScaleVisualAcuity("VL", TVisualAcuityScale::Decimal);
  frame->SetVisualAcuity("VA_VL", 1.0F);
  frame->SetWearerSatisfaction(true);
  return f.Keep(std::move(frame));
});

const TScreenRegistrar softFollowUp("frames-soft-followup", [] {
  TFitting f(TAdvisorType::atOptician);
  f.Measure(lmW5T, 1);
  f.Eye->SetDataFloat("add", 2.0F);
  f.Eye->SetDataFloat("BioValuesRotation", 10);
  auto frame = std::make_unique<TFrameFlexibleN>();
  frame->resize(780, 820);
  f.Flow(*frame);
  frame->P.EditAdd->SetValue(2.0F);
  frame->SyncComboAdd();
  frame->SetBioValues("Rotation", 2);
  frame->SetBioValues("VerticalCentering", 3);
  frame->SetBioValues("HorizontalCentering", 3);
  frame->SetBioValues("BioDiameter", 2);
  frame->SetBioValues("Mobility", 2);
  frame->SetBioValues("PushUp", 2);
  frame->SetBioValues("HighView", 1);
  frame->SetBioValues("Wettability", 1);
  frame->SetBioValues("Comfort", 1);
  frame->SetBioValues("Hyperemia", 1);
  frame->SetScaleVisualAcuity("VL", TVisualAcuityScale::Decimal);
  frame->SetVisualAcuity("VA_VL", 0.9F);
  frame->SetVisualAcuity("VA_VP", 0.8F);
  return f.Keep(std::move(frame));
});

}  // namespace
