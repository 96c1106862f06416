/*
 * Shows a topography picture with an axis cross drawn over it, and lets the user save or copy the
 * picture. Execute is the entry: it builds a viewer, hands it axis, picture and title, and blocks
 * until it closes. The cross lives in a separate transparent widget laid over the image label, so
 * saving and copying use the stored image at its own size, without the cross. Each change of the
 * label's size must be followed by the overlay's, or the cross would leave the picture's centre.
 */
#include "UnitFormViewTopography.h"

#include "UnitBitmapHelper.h"
#include "UnitCaptions.h"
#include "UnitDialogs.h"
#include "ui_UnitFormViewTopography.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <exception>

namespace {
// The side of the square the picture is shown in.
constexpr int ViewSize = 496;

// The text of Key with each "%s" taken by the next value; the text comes from a language file, so it is
// never used as a printf format.
QString KeyWithValues(std::string_view Key, std::initializer_list<QString> Values) {
  QString text = TrKey(Key);
  qsizetype from = 0;
  for (const QString& value : Values) {
    const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
    if (at < 0) break;
    text.replace(at, 2, value);
    // The search resumes behind the inserted value, so a "%s" inside a file name is not taken for
    // the next placeholder. Surplus values are dropped.
    from = at + value.size();
  }
  return text;
}
}  // namespace

TAxisPaintBox::TAxisPaintBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TAxisPaintBox::SetAxis(float Axis) {
  FAxis = Axis;
  update();
}

void TAxisPaintBox::paintEvent(QPaintEvent*) {
  // NaN stands for no axis, and so does any value of -1 or less; 0 is a valid axis and is drawn.
  if (std::isnan(FAxis) || !(FAxis > -1)) return;
  QPainter painter(this);
  DrawAxisCrossOnPaintBox(painter, QSizeF(size()), std::nearbyint(FAxis), QColor(0, 0, 0), 1);
}

TFormViewTopography::TFormViewTopography(QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::FormViewTopography>()) {
  FUi->setupUi(this);
  ApplyCaptionKeys(this);
  // The title is the picture's, which Execute sets; it does not follow a language change.
  setWindowTitle(TrKey("TopographyName"));
  FImageTopography = FUi->ImageTopography;
  FPaintBox = FUi->PaintBox1;
  FButtonClipboard = FUi->ButtonClipboard;
  FButton1 = FUi->Button1;
  // Copying needs a clipboard service of the platform.
  FButtonClipboard->setEnabled(QGuiApplication::clipboard() != nullptr);
  connect(FButton1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(FButtonClipboard, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
}

TFormViewTopography::~TFormViewTopography() = default;

void TFormViewTopography::SetPicture(const QImage& Image) {
  // A deep copy, so the viewer does not depend on the caller's pixel buffer.
  FImage = Image.copy();
  ShowPicture();
}

void TFormViewTopography::SetAxis(float Axis) {
  // The comparison is false for NaN as well, so every missing axis ends up as NaN.
  FAxis = Axis > -1 ? Axis : std::numeric_limits<float>::quiet_NaN();
  FPaintBox->SetAxis(FAxis);
}

void TFormViewTopography::ShowPicture() {
  // Enlarged to the view, the proportions kept, so the cross lies where the picture's axis is.
  const QSize size =
      FImage.isNull() ? QSize(ViewSize, ViewSize) : FImage.size().scaled(ViewSize, ViewSize, Qt::KeepAspectRatio);
  // A very narrow picture could scale to a side of 0, hence the minimum of one pixel.
  FImageTopography->setFixedSize(size.expandedTo(QSize(1, 1)));
  FImageTopography->setPixmap(QPixmap::fromImage(FImage));
  FPaintBox->setGeometry(FImageTopography->rect());
}

void TFormViewTopography::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FPaintBox->setGeometry(FImageTopography->rect());
}

void TFormViewTopography::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TFormViewTopography::SaveToFile(const QString& FileName, QString* Error) const {
  QString name = FileName;
  QString suffix = QFileInfo(name).suffix().toLower();
  // A name without a suffix is saved as JPEG: "eye" becomes "eye.jpg". Another suffix, such as
  // "bmp", is refused before a file is opened.
  if (suffix.isEmpty()) {
    name += QStringLiteral(".jpg");
    suffix = QStringLiteral("jpg");
  }
  const char* format = nullptr;
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
    format = "JPEG";
  else if (suffix == QLatin1String("png"))
    format = "PNG";
  if (!format) {
    if (Error) *Error = KeyWithValues("SaveImageFormatMsg", {suffix});
    return false;
  }
  QImageWriter writer(name, format);
  writer.setQuality(90);
  if (!writer.write(FImage)) {
    if (Error) *Error = KeyWithValues("SaveImageFailedMsg", {name, writer.errorString()});
    return false;
  }
  return true;
}

void TFormViewTopography::CopyToClipboard() const {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(FImage);
}

void TFormViewTopography::Button1Click() {
  const QString name = QFileDialog::getSaveFileName(this, TrKey("SaveImageTitle"), QStringLiteral("topography.jpg"),
                                                    TrKey("SaveImageFilter"));
  // An empty name means the user cancelled, which is no error.
  if (name.isEmpty()) return;
  QString error;
  if (!SaveToFile(name, &error)) ShowError(error.toStdString());
}

void TFormViewTopography::Execute(const QImage& ImageTopo, const QString& Title, float Axis) {
  // Exceptions end here in a message and do not reach the caller.
  try {
    TFormViewTopography viewer;
    viewer.SetAxis(Axis);
    viewer.SetPicture(ImageTopo);
    viewer.setWindowTitle(Title);
    viewer.exec();
  } catch (const std::exception& e) {
    ShowError(std::string(), &e);
  }
}
