// The lens frame base with a computed orthokeratology picture and its chart, the same frame without a
// picture, the picture viewer and the diameter dialog.
#include "UnitScreens.h"

#include "EditNumerique.h"
#include "ExampleEye.h"
#include "FakeClientServices.h"
#include "UnitAdvisorPreferences.h"
#include "UnitCaptions.h"
#include "UnitClientServices.h"
#include "UnitComboboxHelper.h"
#include "UnitCommonTypes.h"
#include "UnitComputeOrthok.h"
#include "UnitFormAdjustDiameter.h"
#include "UnitFormViewTopography.h"
#include "UnitFrameLens.h"
#include "UnitEyeValues.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitOrthokNDiameter.h"
#include "RecordTracks.h"
#include "ExampleTopographies.h"
#include "UnitVars.h"
#include "UnitVuskCompute.h"

#include <QComboBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Puts the ChartA picture area under the frame's own content, then a stretch that takes the spare
// height. The constructor stops short of FinishConstruction: while it runs the object is still
// only a ScreenFrame, so virtual calls and casts made then would not reach the derived class. Each
// derived class therefore calls Finish from its own constructor body, when all its bases are
// built.
class ScreenFrame : public TFrameLens {
 public:
  TFluoArea Fluo;
  explicit ScreenFrame(QWidget* parent = nullptr) : TFrameLens(parent) {
    Fluo = BuildFluoArea(this, QStringLiteral("ChartA"));
    MainLayout()->addWidget(Fluo.Area);
    MainLayout()->addStretch(1);
  }
  void Finish() { FinishConstruction(); }
};

// IOther is a second base here, so it already exists when the body calls Finish; ScreenFirstFrame
// goes through the same steps without it.
class ScreenFollowUpFrame : public ScreenFrame, public IOther {
 public:
  ScreenFollowUpFrame() { Finish(); }
};

class ScreenFirstFrame : public ScreenFrame {
 public:
  ScreenFirstFrame() { Finish(); }
};

// An orthokeratology lens of type M on a toric cornea, flat meridian at 10 degrees.
struct TComputed {
  std::shared_ptr<const TRgbaImage> Picture;
  std::shared_ptr<const std::vector<TFluoData>> Profiles;
  int Points = 0;
  // Has to equal the KeraAxe that Compute gives the lens: the frame receives this copy, not the
  // lens's own value.
  int KeraAxe = 10;
};

// Computes one lens and returns its picture and profiles as shared constant data, so that both
// outlive the local lens object. The catalogue is loaded only when still empty, since several
// screens use it.
TComputed Compute() {
  if (LensCatalog.Count() == 0) LensCatalog.Load();
  TValuesIN v = ExampleEye(lmVOKM);
  v.KeraAxe = 10;
  TComputeLensOrthok lens(v);
  auto picture = std::make_shared<TRgbaImage>();
  lens.ComputeFluo(128, *picture);
  TComputed c;
  c.Picture = picture;
  // DatasFluo is read after ComputeFluo has run, and copied because the lens is destroyed on
  // return.
  c.Profiles = std::make_shared<const std::vector<TFluoData>>(lens.DatasFluo);
  c.Points = FluoPointCount(lmVOKM);
  return c;
}

const TScreenRegistrar orthok("frames-lens-orthok", [] {
  // The maker's own mode, so the tear height under the pointer shows.
  FakeClientServices services;
  services.SetMakerMode(true);
  services.RecordOpen = false;
  // The services are locals of this lambda, so everything that depends on the maker mode is done
  // before the frame is returned.
  TClientServicesScope scope(services);
  AdvisorPreferences.VisualAcuityScaleVL = TVisualAcuityScale::Decimal;
  AdvisorPreferences.VisualAcuityScaleVP = TVisualAcuityScale::Parinaud;
  auto frame = std::make_unique<ScreenFollowUpFrame>();
  frame->resize(760, 580);
  frame->SetOnChangeEnabled(false);
  frame->SetScaleVisualAcuity("VL", TVisualAcuityScale::Decimal);
  frame->SetScaleVisualAcuity("VP", TVisualAcuityScale::Parinaud);
  frame->SetVisualAcuity("VL", 0.8f);
  frame->SetVisualAcuity("VA_VL", 1.0f);
  frame->SetVisualAcuity("BI_VA_VL", 1.0f);
  frame->SetAdditionalRefraction("Sph", -0.25f);
  frame->SetAdditionalRefraction("Cyl", -0.5f);
  frame->SetAdditionalRefraction("Axe", 170);
  frame->SetWearerSatisfaction(true);
  const TComputed c = Compute();
  frame->SetImageFluo(c.Picture, TranslateConstant("AdviceTopoResult"), leNormal);
  frame->UpdateFluoDatas(c.Profiles, c.Points, c.KeraAxe);
  // The practitioner clicked the meridian at 60 degrees, then moved over the steep meridian.
  TFluoPicture* p = frame->ImageFluo();
  const double w = p->width();
  // A point 60 pixels from the centre at 60 degrees: cos 60 is 0.5 and sin 60 is 0.866, subtracted
  // because y grows downwards. With a width of 300 that is x = 180 and y = 98.04. Half the width
  // serves for y too, so the picture is taken as square. ImageFluoClick is given no position,
  // which is why the move comes first.
  frame->ImageFluoMouseMove(p, w / 2 + 60 * 0.5, w / 2 - 60 * 0.866);
  frame->ImageFluoClick(p);
  frame->ImageFluoMouseMove(p, w / 2 + 70 * 0.1736, w / 2 - 70 * 0.9848);
  return std::unique_ptr<QWidget>(std::move(frame));
});

const TScreenRegistrar noPicture("frames-lens-first-nopicture", [] {
  auto frame = std::make_unique<ScreenFirstFrame>();
  frame->resize(760, 360);
  frame->SetImageFluo(nullptr, TranslateConstant("ErrorLensCalculus"), leError);
  return std::unique_ptr<QWidget>(std::move(frame));
});

// A first-fitting topography opened with its keratometry axis: a toric conic cornea, flat meridian at 12 degrees.
const TScreenRegistrar viewer("frames-viewer-axis", [] {
  const TEyeValues topography =
      ConicTopography({7.85, 7.60, 12, 0.5, 0.45}, "OD", "Bernard", "Lucie", 0, EncodeDate(2026, 12, 1));
  auto v = std::make_unique<TFormViewTopography>();
  // The null second argument stands for no earlier examination to compare with, so this is the
  // topography by itself.
  v->SetPicture(TRecordTracks::TopographyPicture(topography, nullptr));
  // The same 12 degrees as the third value of the cornea above; change both together.
  v->SetAxis(12);
  return std::unique_ptr<QWidget>(std::move(v));
});

const TScreenRegistrar viewerFluo("frames-viewer-fluo", [] {
  const TComputed c = Compute();
  // QImage wraps the pixels without copying them: they stay the property of c.Picture, which must
  // live as long as this image's data is in use. The stride is passed because QImage would
  // otherwise assume its own row length.
  QImage picture(c.Picture->Bits(), c.Picture->Width(), c.Picture->Height(), c.Picture->Stride(), QImage::Format_RGB32);
  auto v = std::make_unique<TFormViewTopography>();
  v->SetPicture(picture);
  v->SetAxis(-1);
  v->setWindowTitle(TrKey("LabelFluoImage"));
  return std::unique_ptr<QWidget>(std::move(v));
});

const TScreenRegistrar diameter("frames-diameter-dialog", [] {
  auto d = std::make_unique<TFormAdjustDiameter>();
  TFrameOrthokNDiameter* f = d->FrameOrthokNDiameter();
  f->SetAnswer(daTooLarge);
  SelectComboTag(f->ComboBoxATDiaTooLarge, 3);
  return std::unique_ptr<QWidget>(std::move(d));
});

}  // namespace
