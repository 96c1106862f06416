#pragma once
// The common base of the five lens frames of one eye: the acuity and additional-refraction area of the
// follow-up frames, named access to the frame's editors and combos, the previous lens, the simulated
// fluorescein picture with its clickable meridian and overlay, the tear-film chart, scroll keeping and the
// change events towards the eye-record controller.
//
// How a concrete frame is made: derive from TFrameLens, build its own controls in its constructor (a picture
// area from BuildFluoArea when it shows the fluorescein picture; controls named as the frame's unit names
// them), then call FinishConstruction() as the constructor's last statement. The base then finds the named
// controls (ImageFluo, ImageOverFluo, LabelMA, LabelTearMeniscusHeight, LabelFluoMessage, the chart), wires
// the picture, fills the acuity area of the follow-up frames (those that also derive from IOther) and
// subscribes to warning orders.
//
// The widget-free rules (chart data, pointer geometry, label texts, nearest acuity, message colours, scroll
// nesting) are plain functions and TScrollKeeper below, so tests reach them without a display.

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FluoChartGeometry.h"
#include "FrameEyeSource.h"
#include "LensFrameCapabilities.h"
#include "LensFrameDialogs.h"
#include "UnitPictureClickable.h"
#include "UnitCommonTypes.h"
#include "UnitVisualAcuityScale.h"

#include <QChartView>

class QAreaSeries;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineSeries;
class QScrollArea;
class QValueAxis;
class QVBoxLayout;
class TEditNumeric;
class TEyeData;
class TRgbaImage;
struct TFluoData;

// ---------------------------------------------------------------------------------------------------------
// Name lists. A name is accepted when it equals an entry exactly (with case); the control it designates is
// then found without regard to case.

// Previous-lens and result names, in the order of the previous-lens array.
inline constexpr std::array<std::string_view, 14> PreviousLensNames = {
    "CZ", "M", "A", "PZ", "CZs", "PZs", "r0", "rp0", "axeint", "diameter", "sphere", "cylinder", "axeext", "add"};
inline constexpr std::array<std::string_view, 6> AdditionalRefractionNames = {"Sph", "Cyl",  "Axe",
                                                                              "Add", "AVVL", "AVVP"};
// Acuity names and the combos they designate, in the same order.
inline constexpr std::array<std::string_view, 6> VisualAcuityNames = {"VL",    "VP",       "VA_VL",
                                                                      "VA_VP", "BI_VA_VL", "BI_VA_VP"};
inline constexpr std::array<std::string_view, 6> VisualAcuityComboNames = {"ComboVLM",   "ComboVPM",   "ComboAVVLM",
                                                                           "ComboAVVPM", "ComboAVVLB", "ComboAVVPB"};
// Scale names and their combos.
inline constexpr std::array<std::string_view, 2> ScaleVisualAcuityNames = {"VL", "VP"};
inline constexpr std::array<std::string_view, 2> ScaleVisualAcuityComboNames = {"ComboScaleVL", "ComboScaleVP"};

// Index of Name in the previous-lens list, -1 when it is not there.
int PreviousLensIndex(std::string_view Name);
// A previous-lens name, alone or followed by "1" or "2" (the result rows of the orthokeratology follow-up).
bool IsResultName(std::string_view Name);

// ---------------------------------------------------------------------------------------------------------
// Helpers of the frame's controls (the chart's geometry is FluoChartGeometry's).

// The label text of a reading for the maker's staff: "12,34 µm (45 °, 1,23 mm)"; the tear height under the
// pointer is theirs only, so the text is empty in the other user modes.
QString PointerReadingText(const TPointerReading& Reading, int PictureAngle, bool Maker);
// In a combo of acuity labels (float tag: decimal acuity), selects the item whose acuity is nearest to
// Acuity (the first one on a tie); none when Acuity is NaN or no item carries an acuity.
void SelectNearestAcuity(QComboBox* Combo, float Acuity);

// How a frame's controls follow the read-only state of its track (TFrameLens::SetEnabled): every control under
// Root that takes a value (button, combo, slider, text or number editor) takes Value, but a button marked as
// showing the track's values (the dialog it opens asks the record whether the track takes changes) and the
// controls of a group marked as one (the group takes Value; its controls keep the states the catalog gave them).
void MarkShowsValues(QWidget* Button);
void MarkInputGroup(QWidget* Group);
void SetInputsEnabled(QWidget* Root, bool Value);

// The value with 2 decimals in the locale's number format and " mm".
QString MmValueToString(float Value);

// Nesting of GetScrollPosition / SetScrollPosition pairs: the position is remembered at the outermost Get
// and restored once, at the outermost Set.
class TScrollKeeper {
 public:
  // The position source and sink; both empty means no scroll box.
  std::function<double()> Position;
  std::function<void(double)> Restore;

  void Get();
  void Set();
  int Counter() const { return FCounter; }
  double Remembered() const { return FScrollY; }

 private:
  double FScrollY = 0;
  int FCounter = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The widgets of a fluorescein area.

// The fluorescein picture: shows its image stretched over the widget, reports pointer moves (in the widget's
// pixels), clicks and double clicks.
class TFluoPicture : public TClickablePicture {
  Q_OBJECT
 public:
  explicit TFluoPicture(QWidget* parent = nullptr);
  // The image shown; a null image shows opaque black, or the empty frame with EmptyText when one is set.
  void SetImage(const QImage& Image);
  void SetEmptyText(const QString& Text);
  const QString& EmptyText() const { return FEmptyText; }
  const QImage& Image() const { return FImage; }
  // 1 while a picture is shown, else 0.
  int Tag() const { return FTag; }
  void SetTag(int Tag) { FTag = Tag; }
  QSize sizeHint() const override;

 signals:
  void MouseMoved(double X, double Y);
  void Entered();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;

 private:
  QImage FImage;
  QString FEmptyText;
  int FTag = 0;
};

// The transparent layer over the picture: the keratometry cross and the chosen meridian.
class TFluoOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit TFluoOverlay(QWidget* parent = nullptr);
  QImage& Bitmap() { return FBitmap; }
  const QImage& Bitmap() const { return FBitmap; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QImage FBitmap;
};

// The tear-film chart: one area series; the value axis drawn through the middle of the chart and the distance
// axis at the height of the value 0, both without labels, over the series.
class TFluoChartView : public QChartView {
  Q_OBJECT
 public:
  explicit TFluoChartView(QWidget* parent = nullptr);
  // The chart with its series and axes: made at the first size, the first data or the first question.
  QChart* chart() const;
  // Empties the series; the axes keep their last range.
  void ClearSeries();
  // The series as (X[i], Y[i]) pairs; the value axis over 250 µm from the graduation at or below the lowest
  // value less 10 when that value is negative, else from 0.
  void SetSeries(const std::vector<double>& X, const std::vector<double>& Y);
  // The spacing of the value graduations, in µm; the value axis starts at one of them.
  static constexpr double ValueGraduation = 50;
  // The meridian the profile runs along, in degrees, shown in the chart's caption.
  void SetMeridian(int Degrees);
  int PointCount() const;
  double AxisMinimum() const;
  double AxisMaximum() const;
  // Widget coordinates of the drawn axes: the x of the value axis, the y of the distance axis.
  double ValueAxisX() const;
  double ZeroAxisY() const;
  // The spacing of the distance graduations, in mm (wider when the chart is too narrow for one a millimetre).
  double TickIntervalX() const;

 protected:
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void Build();
  const TFluoChartView& Built() const {
    const_cast<TFluoChartView*>(this)->Build();
    return *this;
  }
  // The profile itself; the tear film (above zero) and the touch (below zero) are filled from the curve to zero.
  QLineSeries* FUpper = nullptr;
  QLineSeries *FTearUpper = nullptr, *FTearZero = nullptr, *FTouchLower = nullptr, *FTouchZero = nullptr;
  QAreaSeries* FArea = nullptr;
  QAreaSeries* FTouch = nullptr;
  QValueAxis* FAxisX = nullptr;
  QValueAxis* FAxisY = nullptr;
  // Spaces the distance graduations so that their labels fit the chart's width.
  void FitTicksX();
  void CacheStillItems();
  // The caption of a meridian in the interface language; FMeridian: the meridian shown, -1 before the first.
  static QString MeridianCaption(int Degrees);
  int FMeridian = -1;
  // The points each series shows: what the curve, the fills and the zero line were last given.
  struct {
    QList<QPointF> Points, Tear, Touch, Zero;
  } FShown;
};

// ---------------------------------------------------------------------------------------------------------

// Notify event of a frame: the sender control (or the frame).
using TFrameNotifyEvent = std::function<void(QObject* Sender)>;

// The controls of a fluorescein area, as BuildFluoArea makes them.
struct TFluoArea {
  QWidget* Area = nullptr;
  // The dark rectangle behind the picture and its labels (the light message colours are made for it).
  QFrame* Background = nullptr;
  TFluoPicture* ImageFluo = nullptr;
  TFluoOverlay* ImageOverFluo = nullptr;
  QLabel* LabelMA = nullptr;
  QLabel* LabelTearMeniscusHeight = nullptr;
  QLabel* LabelFluoMessage = nullptr;
  TFluoChartView* Chart = nullptr;
};

class TFrameLens : public QFrame {
  Q_OBJECT
 public:
  explicit TFrameLens(QWidget* AOwner = nullptr);
  ~TFrameLens() override;

  // A picture area "LayoutFluo" inside Parent: on a dark rectangle named BackgroundName the picture with its
  // overlay and the three labels, and beside it the chart named ChartName.
  static TFluoArea BuildFluoArea(QWidget* Parent, const QString& ChartName, int PictureSize = 248,
                                 const QString& BackgroundName = QStringLiteral("RectangleBackgroundFluo"));

  // --- Events towards the controller.
  void SetOnLensValueChange(TFrameNotifyEvent Event) { FOnLensValueChange = std::move(Event); }
  void SetOnImportTopography(TFrameNotifyEvent Event) { FOnImportTopography = std::move(Event); }
  void SetOnDeleteTopography(TFrameNotifyEvent Event) { FOnDeleteTopography = std::move(Event); }
  const TFrameNotifyEvent& OnLensValueChange() const { return FOnLensValueChange; }
  const TFrameNotifyEvent& OnImportTopography() const { return FOnImportTopography; }
  const TFrameNotifyEvent& OnDeleteTopography() const { return FOnDeleteTopography; }
  // While False no event leaves the frame.
  bool OnChangeEnabled() const { return FOnChangeEnabled; }
  void SetOnChangeEnabled(bool Value) { FOnChangeEnabled = Value; }
  // A flag the controller keeps for the frame.
  bool GetDisableOnChange() const { return FDisabledChange; }
  void SetDisableOnChange(bool Status) { FDisabledChange = Status; }

  void DoLensValueChange(QObject* Sender);
  void DoImportTopography(QObject* Sender);
  void DoDeleteTopography(QObject* Sender);

  TModel Model() const { return FModel; }

  // --- Virtual operations, in slot order. What only some frames have is a capability (LensFrameCapabilities.h).
  // 1: handler of every value control: the change event inside the scroll bracket.
  virtual void OnValueChange(QObject* Sender);
  // 2: click on the picture: the chart meridian from the last pointer position.
  virtual void ImageFluoClick(QObject* Sender);
  // 3
  virtual void SetModel(TModel Value);
  // 4, 5: the frame's enabled flag, the read-only state of its track: every input of the frame follows it
  // (SetInputsEnabled); a frame adds only the rules that keep one of them disabled on a track that takes changes.
  virtual bool GetEnabled() const;
  virtual void SetEnabled(bool Value);
  // 6: the differential topography picture (a null image: none); the base ignores it.
  virtual void SetImageTopography(const QImage& Value);
  // 9..12: NaN and nothing in the base; the first orthokeratology frame answers them from its editors.
  virtual float GetSuggestionFleche();
  virtual void SetSuggestionFleche(float Value);
  virtual float GetDiameter();
  virtual void SetDiameter(float Value);
  // 20, 21: the previous-lens array.
  virtual float GetPreviousLens(const std::string& Name);
  virtual void SetPreviousLens(const std::string& Name, float Value);
  // 22: tab order of the acuity area.
  virtual void SetParametersSettings(TModel Model);
  // 23: refreshes FrameEye.
  virtual void FillFrame();

  // --- Named values (EBadDataNameException for a name outside the operation's list).
  // The editor "Edit" + Name.
  float GetResults(const std::string& Name) const;
  void SetResults(const std::string& Name, float Value);
  // The editor "EditNumeric" + Name ("AVVL" and "AVVP" address no editor: NaN, and nothing on write).
  float GetAdditionalRefraction(const std::string& Name) const;
  void SetAdditionalRefraction(const std::string& Name, float Value);
  // The editor "EditExpectedRefra" + Name (no name list; NaN and nothing when the frame has no such editor).
  float GetExpectedRefra(const std::string& Name) const;
  void SetExpectedRefra(const std::string& Name, float Value);
  // Decimal acuity of the selected item, NaN when none; write selects the first item within 0.001, else none.
  float GetVisualAcuity(const std::string& Name) const;
  void SetVisualAcuity(const std::string& Name, float Value);
  // Tag of the selected scale, 0 when none; write selects the scale with that tag (other names: nothing).
  TVisualAcuityScale GetScaleVisualAcuity(const std::string& Name) const;
  void SetScaleVisualAcuity(const std::string& Name, TVisualAcuityScale Value);
  bool GetWearerSatisfaction() const;
  void SetWearerSatisfaction(bool Value);
  // Forwarded to the record's optimisation card (EUnavailableResourceException without one).
  int GetOptimization(const std::string& Name) const;
  void SetOptimization(const std::string& Name, int Value);

  // --- The record's fitting dialogs the frame's buttons open (none until handed; the owner takes them back
  // before they go).
  virtual void SetLensDialogs(ILensFrameDialogs* Dialogs) { FLensDialogs = Dialogs; }
  ILensFrameDialogs* LensDialogs() const { return FLensDialogs; }

  // --- Picture and chart.
  // The picture (shared, kept), or none (nullptr), with the message in its level's colour.
  void SetImageFluo(std::shared_ptr<const TRgbaImage> Value, const std::string& MessageText, TLevel MessageLevel);
  // The profiles (shared, kept), the points per semi-meridian and the keratometry axis; redraws overlay and chart.
  void UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> Fld, int NbPoints, int FluoKeraAxe);
  void RefreshOverFluo();
  void SetChartSeries();
  void ClearChart();
  TChartData ComputeChartData(int MA) const;

  // --- Scroll keeping around value changes.
  void GetScrollPosition();
  void SetScrollPosition();
  // The enclosing vertical scroll box, nullptr when there is none.
  QScrollArea* ScrollParent() const;

  // --- The eyes the frame works on (none until it is handed a source, which must outlive it): FrameEye is
  // the source's active eye as the last FillFrame (or the handing) found it.
  void SetEyeSource(const IEyeSource* Source);
  const IEyeSource* EyeSource() const { return FEyes.EyeSource(); }
  TEyeData* OtherEye() const { return FEyes.SourceOtherEye(); }

  // --- State, for the frames, the controller and tests.
  TEyeData* FrameEye() const { return FFrameEye; }
  int FluoKeraAxe() const { return FFluoKeraAxe; }
  int FluoChartAxe() const { return FFluoChartAxe; }
  int FluoChartAxeAbsolute() const { return FFluoChartAxeAbsolute; }
  int NbPoints() const { return FNbPoints; }
  const std::vector<TFluoData>& FluoDatas() const;
  std::shared_ptr<const TRgbaImage> ImageFluoPicture() const { return FPicture; }
  QPointF MousePosition() const { return FMousePosition; }
  // x: angle in radians 0..2 pi, y: radius in pixels.
  QPointF PtPolar() const { return FPtPolar; }
  // The pointer moved over the picture (position in the picture's pixels).
  void ImageFluoMouseMove(QObject* Sender, double X, double Y);
  // Opens the picture viewer with the fluorescein picture.
  void ImageFluoDblClick();

  // The named controls the base found (nullptr when the frame has none).
  TFluoPicture* ImageFluo() const { return FImageFluo; }
  TFluoOverlay* ImageOverFluo() const { return FImageOverFluo; }
  QLabel* LabelMA() const { return FLabelMA; }
  QLabel* LabelTearMeniscusHeight() const { return FLabelTearMeniscusHeight; }
  QLabel* LabelFluoMessage() const { return FLabelFluoMessage; }
  // The dark rectangle of the picture takes no space while the picture is hidden and no message is shown.
  void UpdateFluoBackground();
  // The first chart among the frame's controls.
  QChartView* FirstChart() const;
  // The acuity area.
  QWidget* LayoutAV() const { return FLayoutAV; }
  bool IsFollowUpFrame() const;

 protected:
  // The last statement of a concrete frame's constructor: finds the named controls and wires them.
  void FinishConstruction();
  // Whether the frame's settings were last applied for this model in this user mode; records them as applied.
  // The catalog's bounds, the addition profiles and the tab orders are the model's: the eye is shown again at
  // every change, mostly with the same model, and setting them again changes nothing.
  bool SameSettings(TModel Model, bool Maker);
  // The frame's column: the acuity area first; a frame adds its own controls below it.
  QVBoxLayout* MainLayout() const;
  // The warning orders this frame receives; the base ignores them (the orthokeratology follow-up frame shows
  // them in its advice label).
  virtual void OnWarningOrder(const std::string& Text);
  void ComboScaleVLChange();
  void ComboScaleVPChange();

  // Components of the acuity area.
  QWidget* FLayoutAV = nullptr;
  QCheckBox* CheckBoxWearerSatisfaction = nullptr;
  QComboBox* ComboScaleVL = nullptr;
  QComboBox* ComboScaleVP = nullptr;
  QComboBox* ComboVLM = nullptr;
  QComboBox* ComboVPM = nullptr;
  QComboBox* ComboAVVLM = nullptr;
  QComboBox* ComboAVVPM = nullptr;
  QComboBox* ComboAVVLB = nullptr;
  QComboBox* ComboAVVPB = nullptr;
  TEditNumeric* EditNumericSph = nullptr;
  TEditNumeric* EditNumericCyl = nullptr;
  TEditNumeric* EditNumericAxe = nullptr;
  TEditNumeric* EditNumericAdd = nullptr;
  QLabel* LabelInfo = nullptr;

 private:
  void BuildAcuityArea();
  void ScaleChange(QComboBox* Scale, std::array<QComboBox*, 3> Combos);
  void AttachScaleHandlers(bool Attach);
  QComboBox* AcuityCombo(const std::string& Name) const;
  bool MakerMode();
  // The first control named Name (or whose name begins with it, Prefix), without regard to case: looked up in
  // the frame's controls once it is built, then kept, as the controls keep their names.
  QWidget* NamedControl(const QString& Name, bool Prefix = false) const;
  template <typename T>
  T* Named(const QString& Name, bool Prefix = false) const;

  TScrollKeeper FScroll;
  TFrameNotifyEvent FOnLensValueChange, FOnImportTopography, FOnDeleteTopography;
  bool FEnabled = true;
  TModel FModel = lmUnknown;
  bool FOnChangeEnabled = true;
  bool FDisabledChange = false;
  std::shared_ptr<const std::vector<TFluoData>> FFluoDatas;
  std::shared_ptr<const TRgbaImage> FPicture;
  int FFluoKeraAxe = 0;
  int FFluoChartAxe = 0;
  int FFluoChartAxeAbsolute = 0;
  // What the overlay's bitmap shows: the keratometry axis and the chart's meridian, at that size.
  struct TOverDrawn {
    QSize Size;
    int KeraAxe = 0, ChartAxe = 0;
    bool operator==(const TOverDrawn&) const = default;
  };
  std::optional<TOverDrawn> FOverDrawn;
  int FNbPoints = 0;
  QPointF FMousePosition;
  QPointF FPtPolar;
  std::array<float, 14> FPreviousLens{};
  TEyeSourceLink FEyes;
  ILensFrameDialogs* FLensDialogs = nullptr;
  TEyeData* FFrameEye = nullptr;
  bool FConstructed = false;
  int FWarningSubscription = 0;
  std::optional<std::pair<TModel, bool>> FSettings;
  // The maker-mode answer asked of the services once per hover of the picture.
  std::optional<bool> FMakerHover;

  struct TNamedControl {
    QPointer<QWidget> Widget;
    bool LookedUp = false, Found = false;
  };
  mutable QHash<QString, TNamedControl> FNamed;

  QPointer<TFluoPicture> FImageFluo;
  QPointer<TFluoOverlay> FImageOverFluo;
  QPointer<QLabel> FLabelMA, FLabelTearMeniscusHeight, FLabelFluoMessage;
  QMetaObject::Connection FScaleVLConnection, FScaleVPConnection;
};

// Keeps the position of the frame's scroll box over a scope: the scope is a GetScrollPosition and
// SetScrollPosition pair, closed on every way out of it.
class TScrollKept {
 public:
  explicit TScrollKept(TFrameLens& Frame) : FFrame(Frame) { Frame.GetScrollPosition(); }
  ~TScrollKept() { FFrame.SetScrollPosition(); }
  TScrollKept(const TScrollKept&) = delete;
  TScrollKept& operator=(const TScrollKept&) = delete;

 private:
  TFrameLens& FFrame;
};
