#include "UnitFrameLens.h"

#include "EditNumerique.h"
#include "QtText.h"
#include "UnitAdvisorPreferences.h"
#include "UnitBitmapHelper.h"
#include "UnitCaptions.h"
#include "UnitClientServices.h"
#include "UnitComboboxHelper.h"
#include "UnitComputeTypes.h"
#include "UnitFormViewTopography.h"
#include "UnitImage.h"
#include "UnitLog.h"
#include "UnitMessageManager.h"
#include "UnitSearcher.h"
#include "UnitVars.h"
#include "UnitWidgetSinks.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAreaSeries>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

template <std::size_t N>
int IndexIn(const std::array<std::string_view, N>& List, std::string_view Name) {
  for (std::size_t i = 0; i < N; ++i)
    if (List[i] == Name) return int(i);
  return -1;
}

// The record's optimisation card the frame's dialogs give.
IOptimizationCard& CardOf(ILensFrameDialogs* Dialogs) {
  IOptimizationCard* card = Dialogs ? Dialogs->OptimizationCard() : nullptr;
  if (!card) throw EUnavailableResourceException("TFormRecordOptimization");
  return *card;
}

// The opaque picture shown over the core's pixels, kept alive by the shared picture: no pixel is copied.
QImage ImageOver(const std::shared_ptr<const TRgbaImage>& Picture) {
  if (!Picture || Picture->IsEmpty()) return {};
  auto* keep = new std::shared_ptr<const TRgbaImage>(Picture);
  return QImage(
      Picture->Bits(), Picture->Width(), Picture->Height(), Picture->Stride(), QImage::Format_RGB32,
      [](void* p) { delete static_cast<std::shared_ptr<const TRgbaImage>*>(p); }, keep);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Names

int PreviousLensIndex(std::string_view Name) { return IndexIn(PreviousLensNames, Name); }

bool IsResultName(std::string_view Name) {
  if (PreviousLensIndex(Name) >= 0) return true;
  if (Name.size() < 2) return false;
  const char last = Name.back();
  return (last == '1' || last == '2') && PreviousLensIndex(Name.substr(0, Name.size() - 1)) >= 0;
}

// ---------------------------------------------------------------------------------------------------------
// Widget-free rules

QString PointerReadingText(const TPointerReading& Reading, int PictureAngle, bool Maker) {
  if (!Maker) return {};
  QString text = QString::fromStdString(FloatToText2(float(Reading.Thickness))) + QStringLiteral(" µm");
  text += QStringLiteral(" (") + QString::number(PictureAngle) + QStringLiteral(" °, ") +
          QString::fromStdString(FloatToText2(float(Reading.Distance))) + QStringLiteral(" mm)");
  return text;
}

namespace {

constexpr const char* ShowsValuesProperty = "tessaluneShowsValues";
constexpr const char* InputGroupProperty = "tessaluneInputGroup";

bool TakesInput(const QWidget* W) {
  if (qobject_cast<const QScrollBar*>(W)) return false;
  return qobject_cast<const QAbstractButton*>(W) || qobject_cast<const QComboBox*>(W) ||
         qobject_cast<const QAbstractSlider*>(W) || qobject_cast<const QLineEdit*>(W) ||
         qobject_cast<const QAbstractSpinBox*>(W);
}

}  // namespace

void MarkShowsValues(QWidget* Button) { Button->setProperty(ShowsValuesProperty, true); }
void MarkInputGroup(QWidget* Group) { Group->setProperty(InputGroupProperty, true); }

void SetInputsEnabled(QWidget* Root, bool Value) {
  for (QWidget* w : Root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->property(ShowsValuesProperty).toBool()) continue;
    // An input's own parts (the spin buttons of a number editor) and a group's controls follow it.
    if (TakesInput(w) || w->property(InputGroupProperty).toBool())
      w->setEnabled(Value);
    else
      SetInputsEnabled(w, Value);
  }
}

QString MmValueToString(float Value) { return QString::fromStdString(FloatToText2(Value)) + QStringLiteral(" mm"); }

void SelectNearestAcuity(QComboBox* Combo, float Acuity) {
  int best = -1;
  double bestDiff = std::numeric_limits<double>::infinity();
  if (!std::isnan(Acuity))
    for (int i = 0; i < Combo->count(); ++i) {
      const float tag = ComboTagFloat(Combo, i);
      if (std::isnan(tag)) continue;
      const double diff = std::fabs(double(tag) - double(Acuity));
      if (diff < bestDiff) {
        bestDiff = diff;
        best = i;
      }
    }
  Combo->setCurrentIndex(best);
}

void TScrollKeeper::Get() {
  ++FCounter;
  if (FCounter == 1) FScrollY = Position ? Position() : 0.0;
}

void TScrollKeeper::Set() {
  if (Restore && FCounter == 1 && std::fabs(FScrollY) > 0.001) Restore(FScrollY);
  if (FCounter > 0) --FCounter;
}

// ---------------------------------------------------------------------------------------------------------
// Picture widgets

TFluoPicture::TFluoPicture(QWidget* parent) : TClickablePicture(parent) {
  setMouseTracking(true);
  setMinimumSize(64, 64);
}

void TFluoPicture::SetImage(const QImage& Image) {
  FImage = Image;
  update();
}

QSize TFluoPicture::sizeHint() const { return QSize(248, 248); }

void TFluoPicture::SetEmptyText(const QString& Text) {
  FEmptyText = Text;
  update();
}

void TFluoPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!FImage.isNull()) {
    painter.drawImage(rect(), FImage);
  } else if (FEmptyText.isEmpty()) {
    painter.fillRect(rect(), Qt::black);
  } else {
    painter.fillRect(rect(), QColor::fromRgba(EmptyPictureBackground));
    painter.setPen(QColor::fromRgba(EmptyPictureBorder));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(QColor::fromRgba(EmptyPictureText));
    painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, FEmptyText);
  }
}

void TFluoPicture::mouseMoveEvent(QMouseEvent* e) {
  TClickablePicture::mouseMoveEvent(e);
  emit MouseMoved(e->position().x(), e->position().y());
}

void TFluoPicture::enterEvent(QEnterEvent* e) {
  TClickablePicture::enterEvent(e);
  emit Entered();
}

TFluoOverlay::TFluoOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TFluoOverlay::paintEvent(QPaintEvent*) {
  if (FBitmap.isNull()) return;
  QPainter painter(this);
  painter.drawImage(rect(), FBitmap);
}

// The view starts with an empty chart of its own (a view made without one makes a chart that a chart set later
// leaves behind); the chart it shows is made when the view first gets its size (it is shown or drawn) or is given
// data, so the frames of a record that are not shown make none.
TFluoChartView::TFluoChartView(QWidget* parent) : QChartView(new QChart(), parent) {
  // The meridian caption is made of a translated text and a number.
  OnLanguageChange(this, [this] {
    if (FMeridian >= 0) chart()->setTitle(MeridianCaption(FMeridian));
  });
  // Without antialiasing the chart repaints several times faster; its lines are straight or nearly so.
  setRenderHint(QPainter::Antialiasing, false);
  // Every new range moves the labels and grid lines: a scene this small is faster to paint without an index to
  // keep up to date.
  scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
  setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
  // Narrow enough to sit beside the picture in the smallest window; the graduations thin out to fit.
  setMinimumSize(150, 150);
}

QChart* TFluoChartView::chart() const {
  const_cast<TFluoChartView*>(this)->Build();
  return QChartView::chart();
}

void TFluoChartView::Build() {
  if (FUpper) return;
  auto* chart = new QChart();
  chart->legend()->hide();
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->setBackgroundRoundness(0);
  chart->setDropShadowEnabled(false);
  QFont caption = chart->titleFont();
  caption.setPointSizeF(caption.pointSizeF() * 0.9);
  caption.setBold(true);
  chart->setTitleFont(caption);
  FTearUpper = new QLineSeries(chart);
  FTearZero = new QLineSeries(chart);
  FArea = new QAreaSeries(FTearUpper, FTearZero);
  FArea->setColor(QColor(0x4C, 0xB8, 0x4C));
  FArea->setPen(Qt::NoPen);
  FTouchLower = new QLineSeries(chart);
  FTouchZero = new QLineSeries(chart);
  FTouch = new QAreaSeries(FTouchZero, FTouchLower);
  FTouch->setColor(QColor(0xE0, 0x7A, 0x5F));
  FTouch->setPen(Qt::NoPen);
  FUpper = new QLineSeries(chart);
  FUpper->setPen(QPen(QColor(0x1E, 0x7A, 0x1E), 1.5));
  chart->addSeries(FArea);
  chart->addSeries(FTouch);
  chart->addSeries(FUpper);
  FAxisX = new QValueAxis(chart);
  FAxisY = new QValueAxis(chart);
  FAxisX->setRange(-6, 6);
  FAxisY->setRange(0, 250);
  FAxisX->setLabelFormat(QStringLiteral("%.0f"));
  FAxisY->setLabelFormat(QStringLiteral("%.0f"));
  FAxisX->setTitleText(QString::fromUtf8("mm"));
  FAxisY->setTitleText(QString::fromUtf8("µm"));
  // Round graduations whatever the range: every millimetre and every 50 µm from 0.
  FAxisX->setTickType(QValueAxis::TicksDynamic);
  FAxisX->setTickAnchor(0);
  FAxisX->setTickInterval(1);
  FAxisY->setTickType(QValueAxis::TicksDynamic);
  FAxisY->setTickAnchor(0);
  FAxisY->setTickInterval(ValueGraduation);
  chart->addAxis(FAxisX, Qt::AlignBottom);
  chart->addAxis(FAxisY, Qt::AlignLeft);
  // The axes, their ticks and the grid are lines one pixel wide. Drawn without antialiasing, a pen of width 1
  // gives the same pixels as a cosmetic one, but the scene works the outline of every such line out again at
  // each repaint to know where it lies (the chart's most costly part at a keystroke); a cosmetic line has none.
  // Set after the axes are added: adding them gives them the theme's pens.
  for (QValueAxis* axis : {FAxisX, FAxisY}) {
    const auto cosmetic = [](QPen Pen) {
      if (Pen.widthF() == 1.0) Pen.setWidthF(0);
      return Pen;
    };
    axis->setLinePen(cosmetic(axis->linePen()));
    axis->setGridLinePen(cosmetic(axis->gridLinePen()));
    axis->setMinorGridLinePen(cosmetic(axis->minorGridLinePen()));
  }
  for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{FArea, FTouch, FUpper}) {
    series->attachAxis(FAxisX);
    series->attachAxis(FAxisY);
  }
  // The empty chart the view started with goes: the view no longer owns it once another is set.
  QChart* empty = QChartView::chart();
  setChart(chart);
  delete empty;
}

void TFluoChartView::ClearSeries() {
  // A chart not made yet shows nothing already.
  if (!FUpper) return;
  for (QLineSeries* s : {FUpper, FTearUpper, FTearZero, FTouchLower, FTouchZero}) s->clear();
  FShown = {};
  // No curve, no meridian: the caption goes with the picture.
  FMeridian = -1;
  if (!chart()->title().isEmpty()) chart()->setTitle(QString());
  viewport()->update();
}

QString TFluoChartView::MeridianCaption(int Degrees) {
  // The translated text takes the number in place of its "%s"; never used as a printf format.
  QString text = TrKey("ChartMeridian");
  const qsizetype at = text.indexOf(QStringLiteral("%s"));
  if (at >= 0) text.replace(at, 2, QString::number(Degrees));
  return text;
}

void TFluoChartView::SetMeridian(int Degrees) {
  Build();
  FMeridian = Degrees;
  const QString title = MeridianCaption(Degrees);
  if (chart()->title() != title) chart()->setTitle(title);
}

void TFluoChartView::SetSeries(const std::vector<double>& X, const std::vector<double>& Y) {
  Build();
  QList<QPointF> points, tear, touch, zero;
  points.reserve(qsizetype(X.size()));
  double lowest = std::numeric_limits<double>::infinity();
  double widest = 0;
  for (std::size_t i = 0; i < X.size() && i < Y.size(); ++i) {
    points.append(QPointF(X[i], Y[i]));
    if (!std::isnan(Y[i])) {
      lowest = std::min(lowest, Y[i]);
      // Each fill runs from the curve to zero, on its own side of zero.
      tear.append(QPointF(X[i], std::max(Y[i], 0.0)));
      touch.append(QPointF(X[i], std::min(Y[i], 0.0)));
      zero.append(QPointF(X[i], 0));
    }
    widest = std::max(widest, std::fabs(X[i]));
  }
  // Each series is replaced in one call, and only when its points changed: a replacement lays its curve out again
  // (the zero line stays while the distances do).
  auto replace = [](QLineSeries* Series, QList<QPointF>& Shown, QList<QPointF>&& Points) {
    if (Points == Shown) return false;
    Series->replace(Points);
    Shown = std::move(Points);
    return true;
  };
  replace(FUpper, FShown.Points, std::move(points));
  replace(FTearUpper, FShown.Tear, std::move(tear));
  replace(FTouchLower, FShown.Touch, std::move(touch));
  if (replace(FTearZero, FShown.Zero, QList<QPointF>(zero))) FTouchZero->replace(zero);
  // The value axis starts at the graduation at or below the lowest value less 10 (at 0 when no value is
  // negative). A new range lays the chart and its labels out again: rounded to the graduation, the range stays
  // while the lowest value moves within one, as it does from one keystroke to the next.
  const double minimum =
      (std::isfinite(lowest) && lowest < 0) ? std::floor((lowest - 10) / ValueGraduation) * ValueGraduation : 0;
  bool newRange = false;
  if (FAxisY->min() != minimum || FAxisY->max() != minimum + 250) {
    FAxisY->setRange(minimum, minimum + 250);
    newRange = true;
  }
  if (widest > 0 && (FAxisX->min() != -widest || FAxisX->max() != widest)) {
    FAxisX->setRange(-widest, widest);
    FitTicksX();
    newRange = true;
  }
  CacheStillItems();
  // The zero lines drawn over the scene move with a new range. New curves alone repaint where they were and
  // are, the foreground with them, and leave the labels around the plot as they are.
  if (newRange) viewport()->update();
}

void TFluoChartView::CacheStillItems() {
  // The background is a path and the axes and grid some thirty lines; each keystroke repaints the chart for its
  // curves. Kept as pixmaps, they are drawn again only when they change. The chart makes new items when its
  // graduations change, so this runs after every new range. Not the texts: a label kept as a pixmap before the
  // window showed it stayed blank on X11.
  for (QGraphicsItem* item : scene()->items())
    if ((item->type() == QGraphicsRectItem::Type || item->type() == QGraphicsLineItem::Type) &&
        item->cacheMode() == QGraphicsItem::NoCache)
      item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

void TFluoChartView::FitTicksX() {
  // Each label needs room for its widest text and a gap; otherwise the chart shows them as "...".
  const QFontMetrics metrics(FAxisX->labelsFont());
  const double label = metrics.horizontalAdvance(QStringLiteral("-00")) + metrics.averageCharWidth() * 2;
  // The plot area is a little narrower than the view: the value axis' labels and title take the left.
  const double room = std::max(1.0, double(width()) - 60);
  // As many labels as the width holds, and never fewer than three (the centre and one each side), so a narrow
  // chart still reads as a distance scale.
  const int fitting = std::max(3, int(room / label));
  const auto labels = [this](double step) {
    return int(std::floor(FAxisX->max() / step) - std::ceil(FAxisX->min() / step)) + 1;
  };
  double interval = 1;
  for (double step : {1.0, 2.0, 3.0, 5.0, 10.0}) {
    if (labels(step) < 3 && step > 1) break;
    interval = step;
    if (labels(step) <= fitting) break;
  }
  if (FAxisX->tickInterval() != interval) FAxisX->setTickInterval(interval);
}

double TFluoChartView::TickIntervalX() const { return Built().FAxisX->tickInterval(); }

void TFluoChartView::resizeEvent(QResizeEvent* Event) {
  // A view gets its size when it is first shown or drawn: its chart is made then.
  Build();
  FitTicksX();
  QChartView::resizeEvent(Event);
}

int TFluoChartView::PointCount() const { return int(Built().FUpper->count()); }
double TFluoChartView::AxisMinimum() const { return Built().FAxisY->min(); }
double TFluoChartView::AxisMaximum() const { return Built().FAxisY->max(); }

double TFluoChartView::ValueAxisX() const {
  const QRectF area = chart()->plotArea();
  return chart()->mapToScene(area.center()).x();
}

double TFluoChartView::ZeroAxisY() const {
  const QRectF area = chart()->plotArea();
  const double min = FAxisY->min(), max = FAxisY->max();
  const double fraction = max > min ? (max - 0) / (max - min) : 1;
  return chart()->mapToScene(QPointF(0, area.top() + area.height() * fraction)).y();
}

void TFluoChartView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  const QRectF area = chart()->mapRectToScene(chart()->plotArea());
  painter->save();
  painter->setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  const double x = ValueAxisX();
  painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  const double y = ZeroAxisY();
  if (y >= area.top() - 0.5 && y <= area.bottom() + 0.5)
    painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  painter->restore();
}

// ---------------------------------------------------------------------------------------------------------
// The frame

TFrameLens::TFrameLens(QWidget* AOwner) : QFrame(AOwner) {
  BuildAcuityArea();
  FScroll.Position = [this]() -> double {
    QScrollArea* s = ScrollParent();
    return s ? double(s->verticalScrollBar()->value()) : 0.0;
  };
  FScroll.Restore = [this](double y) {
    QScrollArea* s = ScrollParent();
    if (!s) return;
    s->setUpdatesEnabled(false);
    s->verticalScrollBar()->setValue(int(std::lround(y)));
    s->setUpdatesEnabled(true);
  };
}

TFrameLens::~TFrameLens() {
  if (FWarningSubscription) UnsubscribeWarningOrder(FWarningSubscription);
}

void TFrameLens::BuildAcuityArea() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  FLayoutAV = new QWidget(this);
  FLayoutAV->setObjectName(QStringLiteral("LayoutAV"));
  main->addWidget(FLayoutAV);
  auto* grid = new QGridLayout(FLayoutAV);
  grid->setContentsMargins(0, 0, 0, 0);
  // Key: the translation key of the caption.
  auto label = [this](const char* Name, std::string_view Key) {
    auto* l = new QLabel(FLayoutAV);
    l->setObjectName(QString::fromLatin1(Name));
    SetCaption(l, Key);
    return l;
  };
  auto combo = [this](const char* Name) {
    auto* c = new QComboBox(FLayoutAV);
    c->setObjectName(QString::fromLatin1(Name));
    c->setMinimumWidth(80);
    return c;
  };
  auto editor = [this](const char* Name, int Decimals, float Low, float High) {
    auto* e = new TEditNumeric(FLayoutAV);
    e->setObjectName(QString::fromLatin1(Name));
    e->SetDecimals(Decimals);
    e->SetLowMaxBound(Low);
    e->SetLowMinBound(Low);
    e->SetHighMinBound(High);
    e->SetHighMaxBound(High);
    e->setMaximumWidth(70);
    return e;
  };
  auto line = [this](const char* Name) {
    auto* f = new QFrame(FLayoutAV);
    f->setObjectName(QString::fromLatin1(Name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
  };

  CheckBoxWearerSatisfaction = new QCheckBox(FLayoutAV);
  SetCaption(CheckBoxWearerSatisfaction, "CheckBoxWearerSatisfaction");
  CheckBoxWearerSatisfaction->setObjectName(QStringLiteral("CheckBoxWearerSatisfaction"));
  auto* labelVisualAcuity = label("LabelVisualAcuity", "LabelVisualAcuity");
  QFont bold = labelVisualAcuity->font();
  bold.setBold(true);
  labelVisualAcuity->setFont(bold);
  ComboScaleVL = combo("ComboScaleVL");
  ComboScaleVP = combo("ComboScaleVP");
  ComboVLM = combo("ComboVLM");
  ComboVPM = combo("ComboVPM");
  ComboAVVLM = combo("ComboAVVLM");
  ComboAVVPM = combo("ComboAVVPM");
  ComboAVVLB = combo("ComboAVVLB");
  ComboAVVPB = combo("ComboAVVPB");

  grid->addWidget(labelVisualAcuity, 0, 0, 1, 2);
  grid->addWidget(CheckBoxWearerSatisfaction, 0, 2, 1, 3);
  grid->addWidget(label("LabelVL", "LabelVL"), 1, 1);
  grid->addWidget(label("LabelVP", "LabelVP"), 1, 2);
  grid->addWidget(ComboScaleVL, 2, 1);
  grid->addWidget(ComboScaleVP, 2, 2);
  grid->addWidget(label("LabelVLM", "LabelVL"), 3, 0);
  grid->addWidget(ComboVLM, 3, 1);
  grid->addWidget(ComboVPM, 3, 2);
  grid->addWidget(label("LabelVPM", "LabelVP"), 3, 3);
  grid->addWidget(label("LabelAVVL", "LabelAVVL"), 4, 0);
  grid->addWidget(ComboAVVLM, 4, 1);
  grid->addWidget(ComboAVVPM, 4, 2);
  grid->addWidget(label("LabelAVVP", "LabelAVVP"), 4, 3);
  grid->addWidget(label("LabelAVVLB", "LabelAVVLB"), 5, 0);
  grid->addWidget(ComboAVVLB, 5, 1);
  grid->addWidget(ComboAVVPB, 5, 2);
  grid->addWidget(line("Line1"), 6, 0, 1, 5);

  auto* labelRefraction = label("LabelAdditionalRefraction", "LabelAdditionalRefraction");
  labelRefraction->setFont(bold);
  grid->addWidget(labelRefraction, 7, 0, 1, 5);
  EditNumericSph = editor("EditNumericSph", 2, -11.25f, 4.75f);
  EditNumericCyl = editor("EditNumericCyl", 2, -4.0f, 20.0f);
  EditNumericAxe = editor("EditNumericAxe", 0, 0.0f, 180.0f);
  EditNumericAdd = editor("EditNumericAdd", 2, 0.0f, 3.5f);
  EditNumericAdd->SetHighMaxBound(4.5f);
  auto* refraction = new QHBoxLayout();
  refraction->addWidget(label("LabelSph", "LabelSph"));
  refraction->addWidget(EditNumericSph);
  refraction->addWidget(label("LabelCyl", "LabelCyl"));
  refraction->addWidget(EditNumericCyl);
  refraction->addWidget(label("LabelAxe", "LabelAxe"));
  refraction->addWidget(EditNumericAxe);
  refraction->addWidget(label("LabelAddition", "LabelAddition"));
  refraction->addWidget(EditNumericAdd);
  refraction->addStretch(1);
  grid->addLayout(refraction, 8, 0, 1, 5);
  LabelInfo = label("LabelInfo", "LabelInfo");
  LabelInfo->setWordWrap(true);
  LabelInfo->setStyleSheet(QStringLiteral("color: #C71585;"));
  grid->addWidget(LabelInfo, 9, 0, 1, 5);
  grid->addWidget(line("Line3"), 10, 0, 1, 5);
  grid->setColumnStretch(4, 1);

  for (QComboBox* c : {ComboVLM, ComboVPM, ComboAVVLM, ComboAVVPM, ComboAVVLB, ComboAVVPB})
    connect(c, &QComboBox::currentIndexChanged, this, [this, c] { OnValueChange(c); });
  for (TEditNumeric* e : {EditNumericSph, EditNumericCyl, EditNumericAxe, EditNumericAdd})
    connect(e, &TEditNumeric::Change, this, [this, e] { OnValueChange(e); });
  connect(CheckBoxWearerSatisfaction, &QCheckBox::toggled, this, [this] { OnValueChange(CheckBoxWearerSatisfaction); });
  AttachScaleHandlers(true);
}

QVBoxLayout* TFrameLens::MainLayout() const { return static_cast<QVBoxLayout*>(layout()); }

void TFrameLens::AttachScaleHandlers(bool Attach) {
  if (Attach) {
    if (!FScaleVLConnection)
      FScaleVLConnection =
          connect(ComboScaleVL, &QComboBox::currentIndexChanged, this, [this] { ComboScaleVLChange(); });
    if (!FScaleVPConnection)
      FScaleVPConnection =
          connect(ComboScaleVP, &QComboBox::currentIndexChanged, this, [this] { ComboScaleVPChange(); });
  } else {
    disconnect(FScaleVLConnection);
    disconnect(FScaleVPConnection);
    FScaleVLConnection = {};
    FScaleVPConnection = {};
  }
}

TFluoArea TFrameLens::BuildFluoArea(QWidget* Parent, const QString& ChartName, int PictureSize,
                                    const QString& BackgroundName) {
  TFluoArea a;
  a.Area = new QWidget(Parent);
  a.Area->setObjectName(QStringLiteral("LayoutFluo"));
  auto* row = new QHBoxLayout(a.Area);
  row->setContentsMargins(0, 0, 0, 0);
  a.Background = new QFrame(a.Area);
  a.Background->setObjectName(BackgroundName);
  a.Background->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: #1c1c1c; border-radius: 6px; }"
                                             "QLabel { color: white; }")
                                  .arg(BackgroundName));
  auto* box = new QVBoxLayout(a.Background);
  box->setContentsMargins(6, 6, 6, 6);
  a.ImageFluo = new TFluoPicture(a.Background);
  a.ImageFluo->setObjectName(QStringLiteral("ImageFluo"));
  a.ImageFluo->setFixedSize(PictureSize, PictureSize);
  a.ImageOverFluo = new TFluoOverlay(a.ImageFluo);
  a.ImageOverFluo->setObjectName(QStringLiteral("ImageOverFluo"));
  a.ImageOverFluo->setGeometry(0, 0, PictureSize, PictureSize);
  box->addWidget(a.ImageFluo, 0, Qt::AlignHCenter);
  auto* labels = new QHBoxLayout();
  auto label = [&](const char* Name) {
    auto* l = new QLabel(a.Background);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
  };
  a.LabelMA = label("LabelMA");
  a.LabelTearMeniscusHeight = label("LabelTearMeniscusHeight");
  a.LabelTearMeniscusHeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labels->addWidget(a.LabelMA);
  labels->addWidget(a.LabelTearMeniscusHeight, 1);
  box->addLayout(labels);
  a.LabelFluoMessage = label("LabelFluoMessage");
  a.LabelFluoMessage->setWordWrap(true);
  a.LabelFluoMessage->setMaximumWidth(PictureSize);
  box->addWidget(a.LabelFluoMessage);
  box->addStretch(1);
  a.Chart = new TFluoChartView(a.Area);
  a.Chart->setObjectName(ChartName);
  row->addWidget(a.Background, 0, Qt::AlignTop);
  row->addWidget(a.Chart, 1);
  return a;
}

void TFrameLens::FinishConstruction() {
  if (FConstructed) return;
  FConstructed = true;
  FImageFluo = TSearcher<TFluoPicture>::GetFrom(this, QStringLiteral("ImageFluo"));
  FImageOverFluo = TSearcher<TFluoOverlay>::GetFrom(this, QStringLiteral("ImageOverFluo"));
  FLabelMA = TSearcher<QLabel>::GetFrom(this, QStringLiteral("LabelMA"));
  FLabelTearMeniscusHeight = TSearcher<QLabel>::GetFrom(this, QStringLiteral("LabelTearMeniscusHeight"));
  FLabelFluoMessage = TSearcher<QLabel>::GetFrom(this, QStringLiteral("LabelFluoMessage"));

  if (FImageFluo) {
    // The click is wired from the start, without the hint and cursor of a clickable picture.
    MakePictureClickable(FImageFluo, [this] { ImageFluoClick(FImageFluo); });
    FImageFluo->setToolTip(QString());
    FImageFluo->unsetCursor();
    connect(FImageFluo, &TClickablePicture::DoubleClicked, this, [this] { ImageFluoDblClick(); });
    connect(FImageFluo, &TFluoPicture::MouseMoved, this,
            [this](double X, double Y) { ImageFluoMouseMove(FImageFluo, X, Y); });
    connect(FImageFluo, &TFluoPicture::Entered, this, [this] { FMakerHover.reset(); });
    FImageFluo->SetImage(QImage());
  }
  for (QLabel* l : {FLabelMA.data(), FLabelTearMeniscusHeight.data(), FLabelFluoMessage.data()})
    if (l) l->clear();
  ClearChart();

  if (IsFollowUpFrame()) {
    AttachScaleHandlers(false);
    TComboSink vl(ComboScaleVL), vp(ComboScaleVP);
    TVisualAcuityScaleManager::FillComboScaleTypes(vl, vasVL);
    TVisualAcuityScaleManager::FillComboScaleTypes(vp, vasVP);
    // The scales' names follow the language; those that are symbols or proper names stay as they are.
    for (QComboBox* c : {ComboScaleVL, ComboScaleVP}) {
      std::vector<std::string> keys;
      for (int i = 0; i < c->count(); ++i) {
        const int tag = ComboTagOfIndex(c, i);
        keys.push_back(tag == int(TVisualAcuityScale::Decimal)     ? std::string("ScaleDecimal")
                       : tag == int(TVisualAcuityScale::PointType) ? std::string("ScalePointType")
                                                                   : c->itemText(i).toStdString());
      }
      SetItemCaptions(c, keys);
    }
    // The preferred scales of the current practitioner.
    const TVisualAcuityScale scaleVL = AdvisorPreferences.VisualAcuityScaleVL;
    const TVisualAcuityScale scaleVP = AdvisorPreferences.VisualAcuityScaleVP;
    for (QComboBox* c : {ComboVLM, ComboAVVLM, ComboAVVLB}) {
      TComboSink s(c);
      QSignalBlocker block(c);
      TVisualAcuityScaleManager::FillComboScaleValues(s, scaleVL);
      c->setCurrentIndex(-1);
    }
    for (QComboBox* c : {ComboVPM, ComboAVVPM, ComboAVVPB}) {
      TComboSink s(c);
      QSignalBlocker block(c);
      TVisualAcuityScaleManager::FillComboScaleValues(s, scaleVP);
      c->setCurrentIndex(-1);
    }
    AttachScaleHandlers(true);
  } else {
    FLayoutAV->hide();
  }
  FWarningSubscription =
      SubscribeWarningOrder(this, [this](const void*, const TWarningOrder& Order) { OnWarningOrder(Order.Text); });
}

bool TFrameLens::IsFollowUpFrame() const { return dynamic_cast<const IOther*>(this) != nullptr; }

void TFrameLens::OnWarningOrder(const std::string&) {}

// --- events

void TFrameLens::DoLensValueChange(QObject* Sender) {
  if (FOnLensValueChange && FOnChangeEnabled) FOnLensValueChange(Sender);
}
void TFrameLens::DoImportTopography(QObject* Sender) {
  if (FOnImportTopography && FOnChangeEnabled) FOnImportTopography(Sender);
}
void TFrameLens::DoDeleteTopography(QObject* Sender) {
  if (FOnDeleteTopography && FOnChangeEnabled) FOnDeleteTopography(Sender);
}

// --- virtual slots

void TFrameLens::OnValueChange(QObject* Sender) {
  const TScrollKept kept(*this);
  DoLensValueChange(Sender);
}

void TFrameLens::ImageFluoClick(QObject*) {
  FFluoChartAxeAbsolute = RoundHalfEven(FPtPolar.x() * 180.0 / std::numbers::pi) % 180;
  FFluoChartAxe = ((FFluoChartAxeAbsolute - FFluoKeraAxe) % 180 + 180) % 180;
  RefreshOverFluo();
  SetChartSeries();
}

void TFrameLens::SetModel(TModel Value) { FModel = Value; }
bool TFrameLens::GetEnabled() const { return FEnabled; }

void TFrameLens::SetEnabled(bool Value) {
  FEnabled = Value;
  SetInputsEnabled(this, Value);
}

void TFrameLens::SetImageTopography(const QImage&) {}
float TFrameLens::GetSuggestionFleche() { return NaNf; }
void TFrameLens::SetSuggestionFleche(float) {}
float TFrameLens::GetDiameter() { return NaNf; }
void TFrameLens::SetDiameter(float) {}

float TFrameLens::GetPreviousLens(const std::string& Name) {
  const int i = PreviousLensIndex(Name);
  if (i < 0) throw EBadDataNameException();
  return FPreviousLens[std::size_t(i)];
}

void TFrameLens::SetPreviousLens(const std::string& Name, float Value) {
  const int i = PreviousLensIndex(Name);
  if (i < 0) throw EBadDataNameException();
  FPreviousLens[std::size_t(i)] = Value;
}

void TFrameLens::SetParametersSettings(TModel) {
  SetWidgetTabOrders(QList<QWidget*>{CheckBoxWearerSatisfaction, ComboScaleVL, ComboScaleVP, ComboVLM, ComboVPM,
                                     ComboAVVLM, ComboAVVPM, EditNumericSph, EditNumericCyl, EditNumericAxe,
                                     EditNumericAdd, ComboAVVLB, ComboAVVPB});
}

bool TFrameLens::SameSettings(TModel Model, bool Maker) {
  const std::pair<TModel, bool> now{Model, Maker};
  if (FSettings == now) return true;
  FSettings = now;
  return false;
}

void TFrameLens::SetEyeSource(const IEyeSource* Source) {
  FEyes.SetEyeSource(Source);
  FFrameEye = FEyes.SourceActiveEye();
}

void TFrameLens::FillFrame() { FFrameEye = FEyes.SourceActiveEye(); }

// --- named values

QWidget* TFrameLens::NamedControl(const QString& Name, bool Prefix) const {
  if (!FConstructed) return FindControlByName(this, Name, Prefix);
  const QString key = (Prefix ? QStringLiteral("^") : QStringLiteral("=")) + Name.toCaseFolded();
  TNamedControl& kept = FNamed[key];
  // A control that went is looked up again.
  if (kept.LookedUp && (!kept.Found || kept.Widget)) return kept.Widget;
  kept.Widget = FindControlByName(this, Name, Prefix);
  kept.LookedUp = true;
  kept.Found = kept.Widget != nullptr;
  return kept.Widget;
}

template <typename T>
T* TFrameLens::Named(const QString& Name, bool Prefix) const {
  QWidget* w = NamedControl(Name, Prefix);
  if (!w) return nullptr;
  if (T* t = qobject_cast<T*>(w)) return t;
  // Another kind of control of that name: the searcher says which.
  return Prefix ? TSearcher<T>::GetFromWithNameBeginWith(this, Name) : TSearcher<T>::GetFrom(this, Name);
}

float TFrameLens::GetResults(const std::string& Name) const {
  if (!IsResultName(Name)) throw EBadDataNameException();
  TEditNumeric* e = Named<TEditNumeric>(QStringLiteral("Edit") + QString::fromStdString(Name));
  if (!e) throw EUnavailableResourceException("Edit" + Name);
  return e->Value();
}

void TFrameLens::SetResults(const std::string& Name, float Value) {
  if (!IsResultName(Name)) throw EBadDataNameException();
  TEditNumeric* e = Named<TEditNumeric>(QStringLiteral("Edit") + QString::fromStdString(Name));
  if (!e) throw EUnavailableResourceException("Edit" + Name);
  e->SetValue(Value);
}

float TFrameLens::GetAdditionalRefraction(const std::string& Name) const {
  if (IndexIn(AdditionalRefractionNames, Name) < 0) throw EBadDataNameException();
  TEditNumeric* e = Named<TEditNumeric>(QStringLiteral("EditNumeric") + QString::fromStdString(Name));
  return e ? e->Value() : NaNf;
}

void TFrameLens::SetAdditionalRefraction(const std::string& Name, float Value) {
  if (IndexIn(AdditionalRefractionNames, Name) < 0) throw EBadDataNameException();
  if (TEditNumeric* e = Named<TEditNumeric>(QStringLiteral("EditNumeric") + QString::fromStdString(Name)))
    e->SetValue(Value);
}

float TFrameLens::GetExpectedRefra(const std::string& Name) const {
  TEditNumeric* e = Named<TEditNumeric>(QStringLiteral("EditExpectedRefra") + QString::fromStdString(Name));
  return e ? e->Value() : NaNf;
}

void TFrameLens::SetExpectedRefra(const std::string& Name, float Value) {
  if (TEditNumeric* e = Named<TEditNumeric>(QStringLiteral("EditExpectedRefra") + QString::fromStdString(Name)))
    e->SetValue(Value);
}

QComboBox* TFrameLens::AcuityCombo(const std::string& Name) const {
  const int i = IndexIn(VisualAcuityNames, Name);
  if (i < 0) throw EBadDataNameException();
  QComboBox* c = Named<QComboBox>(Q(VisualAcuityComboNames[std::size_t(i)]));
  if (!c) throw EUnavailableResourceException(std::string(VisualAcuityComboNames[std::size_t(i)]));
  return c;
}

float TFrameLens::GetVisualAcuity(const std::string& Name) const {
  QComboBox* c = AcuityCombo(Name);
  return c->currentIndex() < 0 ? NaNf : ComboTagFloat(c, c->currentIndex());
}

void TFrameLens::SetVisualAcuity(const std::string& Name, float Value) {
  QComboBox* c = AcuityCombo(Name);
  int found = -1;
  for (int i = 0; i < c->count() && found < 0; ++i)
    if (std::fabs(double(ComboTagFloat(c, i)) - double(Value)) <= 0.001) found = i;
  c->setCurrentIndex(found);
}

TVisualAcuityScale TFrameLens::GetScaleVisualAcuity(const std::string& Name) const {
  const int i = IndexIn(ScaleVisualAcuityNames, Name);
  if (i < 0) throw EBadDataNameException();
  const QComboBox* c = i == 0 ? ComboScaleVL : ComboScaleVP;
  if (c->currentIndex() < 0) return TVisualAcuityScale(0);
  return TVisualAcuityScale(ComboTagOfIndex(c, c->currentIndex()));
}

void TFrameLens::SetScaleVisualAcuity(const std::string& Name, TVisualAcuityScale Value) {
  const int i = IndexIn(ScaleVisualAcuityNames, Name);
  if (i < 0) return;
  SelectComboTag(i == 0 ? ComboScaleVL : ComboScaleVP, int(Value));
}

bool TFrameLens::GetWearerSatisfaction() const { return CheckBoxWearerSatisfaction->isChecked(); }
void TFrameLens::SetWearerSatisfaction(bool Value) { CheckBoxWearerSatisfaction->setChecked(Value); }

int TFrameLens::GetOptimization(const std::string& Name) const { return CardOf(FLensDialogs).GetOptimization(Name); }

void TFrameLens::SetOptimization(const std::string& Name, int Value) {
  CardOf(FLensDialogs).SetOptimization(Name, Value);
}

// --- scale change

void TFrameLens::ComboScaleVLChange() { ScaleChange(ComboScaleVL, {ComboVLM, ComboAVVLM, ComboAVVLB}); }
void TFrameLens::ComboScaleVPChange() { ScaleChange(ComboScaleVP, {ComboVPM, ComboAVVPM, ComboAVVPB}); }

void TFrameLens::ScaleChange(QComboBox* Scale, std::array<QComboBox*, 3> Combos) {
  const TScrollKept kept(*this);
  if (Scale->currentIndex() >= 0) {
    const auto scale = TVisualAcuityScale(ComboTagOfIndex(Scale, Scale->currentIndex()));
    for (QComboBox* c : Combos) {
      const float acuity = c->currentIndex() < 0 ? NaNf : ComboTagFloat(c, c->currentIndex());
      TComboSink sink(c);
      TVisualAcuityScaleManager::FillComboScaleValues(sink, scale);
      SelectNearestAcuity(c, acuity);
    }
  }
}

// --- scroll

QScrollArea* TFrameLens::ScrollParent() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* s = qobject_cast<QScrollArea*>(w)) return s;
  return nullptr;
}

void TFrameLens::GetScrollPosition() { FScroll.Get(); }
void TFrameLens::SetScrollPosition() { FScroll.Set(); }

// --- picture and chart

const std::vector<TFluoData>& TFrameLens::FluoDatas() const {
  static const std::vector<TFluoData> empty;
  return FFluoDatas ? *FFluoDatas : empty;
}

void TFrameLens::SetImageFluo(std::shared_ptr<const TRgbaImage> Value, const std::string& MessageText,
                              TLevel MessageLevel) {
  TFluoPicture* picture = Named<TFluoPicture>(QStringLiteral("ImageFluo"), true);
  if (!picture) return;
  const bool has = Value && !Value->IsEmpty();
  picture->SetTag(has ? 1 : 0);
  // Clearing an empty label still lays its frame out again.
  if (FLabelTearMeniscusHeight && !FLabelTearMeniscusHeight->text().isEmpty()) FLabelTearMeniscusHeight->clear();
  if (FLabelFluoMessage) {
    // A message given by its translation key follows a language change; any other text is shown as it is.
    SetCaption(FLabelFluoMessage, MessageText);
    if (const auto color = FluoMessageColor(int(MessageLevel))) {
      // The label sits on a styled background, so the colour goes through its own style sheet as well.
      const QColor c = QColor::fromRgba(*color);
      SetStyleSheetIfChanged(FLabelFluoMessage, QStringLiteral("color: %1;").arg(c.name()));
      QPalette p = FLabelFluoMessage->palette();
      p.setColor(QPalette::WindowText, c);
      FLabelFluoMessage->setPalette(p);
    }
  }
  if (has) {
    FPicture = std::move(Value);
    picture->SetImage(ImageOver(FPicture));
    MakePictureClickable(picture, [this, picture] { ImageFluoClick(picture); });
  } else {
    FPicture.reset();
    picture->SetImage(QImage());
    ResetPictureClickable(picture);
    ClearChart();
    if (FLabelMA) FLabelMA->clear();
    if (FImageOverFluo) FImageOverFluo->hide();
  }
  UpdateFluoBackground();
}

void TFrameLens::UpdateFluoBackground() {
  if (!FImageFluo || !FLabelFluoMessage) return;
  QWidget* background = FImageFluo->parentWidget();
  if (!background || background == this) return;
  background->setVisible(!FImageFluo->isHidden() || !FLabelFluoMessage->text().isEmpty());
}

void TFrameLens::UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> Fld, int NbPoints, int FluoKeraAxe) {
  FNbPoints = NbPoints;
  FFluoKeraAxe = FluoKeraAxe;
  // The profiles run from the keratometry axis: the chart follows the meridian the line and the caption show,
  // also when the axis is new (the first picture, an axis typed), instead of showing another one under its name.
  FFluoChartAxe = ((FFluoChartAxeAbsolute - FFluoKeraAxe) % 180 + 180) % 180;
  FFluoDatas = std::move(Fld);
  RefreshOverFluo();
  SetChartSeries();
}

void TFrameLens::RefreshOverFluo() {
  if (!FImageOverFluo) return;
  QImage& bitmap = FImageOverFluo->Bitmap();
  // Each new picture comes here, mostly with the same axes: the lines are drawn again only when they moved.
  const TOverDrawn now{FImageOverFluo->size(), FFluoKeraAxe, FFluoChartAxeAbsolute};
  if (!bitmap.isNull() && FOverDrawn == now) {
    FImageOverFluo->show();
    return;
  }
  if (bitmap.isNull() || bitmap.size() != FImageOverFluo->size())
    bitmap = QImage(FImageOverFluo->size(), QImage::Format_ARGB32_Premultiplied);
  DrawAxisCrossOnBitmap(bitmap, FFluoKeraAxe, Qt::white, 1, true);
  DrawAxisOnBitmap(bitmap, FFluoChartAxeAbsolute, Qt::white, false);
  FOverDrawn = now;
  FImageOverFluo->show();
  FImageOverFluo->update();
}

QChartView* TFrameLens::FirstChart() const {
  return qobject_cast<QChartView*>(
      FindControl(this, [](const QWidget* w) { return qobject_cast<const QChartView*>(w) != nullptr; }));
}

void TFrameLens::SetChartSeries() {
  if (FLabelMA) FLabelMA->setText(QString::number(FFluoChartAxeAbsolute) + QStringLiteral(" °"));
  const TChartData d = ComputeChartData(FFluoChartAxe);
  if (auto* chart = qobject_cast<TFluoChartView*>(FirstChart())) {
    chart->SetMeridian(FFluoChartAxeAbsolute);
    chart->SetSeries(d.X, d.Y);
  }
}

void TFrameLens::ClearChart() {
  if (auto* chart = qobject_cast<TFluoChartView*>(FirstChart())) chart->ClearSeries();
}

TChartData TFrameLens::ComputeChartData(int MA) const { return ::ComputeChartData(FluoDatas(), FNbPoints, MA); }

bool TFrameLens::MakerMode() {
  // Asked once per hover of the picture: every question may cost a request to the server, and the pointer
  // moves many times a second.
  if (!FMakerHover) {
    try {
      FMakerHover = HasClientServices() && ClientServices().IsOstrevane();
    } catch (const std::exception& e) {
      // A pointer move must not fail: the reading stays hidden for this hover and the failure is logged.
      FMakerHover = false;
      Logger().LogWarn(std::string("Lens frame: user mode unknown: ") + e.what());
    }
  }
  return *FMakerHover;
}

void TFrameLens::ImageFluoMouseMove(QObject* Sender, double X, double Y) {
  auto* picture = qobject_cast<QWidget*>(Sender);
  if (!picture) return;
  if (FLabelTearMeniscusHeight) FLabelTearMeniscusHeight->clear();
  const TPointerGeometry g = PointerGeometry(X, Y, picture->width(), picture->height(), FFluoKeraAxe);
  FMousePosition = QPointF(g.X, g.Y);
  FPtPolar = QPointF(g.Angle, g.Radius);
  // A withdrawn picture (the computation failed) leaves its profiles behind: they describe no lens shown.
  if (!FPicture) return;
  const TChartData d = ComputeChartData(g.MA);
  if (d.X.empty()) return;
  const auto reading = ReadPointer(d, g, picture->width());
  if (!reading || !FLabelTearMeniscusHeight) return;
  FLabelTearMeniscusHeight->setText(PointerReadingText(*reading, g.PictureAngle, MakerMode()));
}

void TFrameLens::ImageFluoDblClick() {
  if (!FImageFluo) return;
  TFormViewTopography::Execute(FImageFluo->Image(), TrKey("LabelFluoImage"), -1);
}
