#pragma once
// The modal viewer of a topography or fluorescein picture: the picture enlarged, optionally with the axis
// cross, saved as JPEG or PNG or copied to the clipboard. Created and freed per call.

#include <QDialog>
#include <QImage>
#include <QString>

#include <limits>
#include <memory>

class QLabel;
class QPushButton;
namespace Ui {
class FormViewTopography;
}

// The paint box over the picture: the axis cross when an axis is set.
class TAxisPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TAxisPaintBox(QWidget* parent = nullptr);
  // NaN: no cross.
  void SetAxis(float Axis);
  float Axis() const { return FAxis; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  float FAxis = std::numeric_limits<float>::quiet_NaN();
};

class TFormViewTopography : public QDialog {
  Q_OBJECT
 public:
  explicit TFormViewTopography(QWidget* parent = nullptr);
  ~TFormViewTopography() override;

  // Shows Image with the caption Title, with the axis cross at Axis degrees when Axis is above -1; any error
  // on the way is shown with the error dialog.
  static void Execute(const QImage& ImageTopo, const QString& Title, float Axis);

  // The state Execute sets before showing the viewer.
  void SetPicture(const QImage& Image);
  void SetAxis(float Axis);
  const QImage& Picture() const { return FImage; }
  // NaN when no axis is shown.
  float Axis() const { return FAxis; }

  // Saves the picture at quality 90, the format following the file's extension (".jpg", ".jpeg" or ".png",
  // any case); a name without extension gets ".jpg". False with Error set when the extension is another one
  // or the file cannot be written.
  bool SaveToFile(const QString& FileName, QString* Error = nullptr) const;
  // The picture on the clipboard.
  void CopyToClipboard() const;

  QLabel* ImageTopography() const { return FImageTopography; }
  TAxisPaintBox* PaintBox1() const { return FPaintBox; }
  QPushButton* Button1() const { return FButton1; }
  QPushButton* ButtonClipboard() const { return FButtonClipboard; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Button1Click();
  void ShowPicture();

  std::unique_ptr<Ui::FormViewTopography> FUi;
  QImage FImage;
  float FAxis = std::numeric_limits<float>::quiet_NaN();
  QLabel* FImageTopography = nullptr;
  TAxisPaintBox* FPaintBox = nullptr;
  QPushButton* FButton1 = nullptr;
  QPushButton* FButtonClipboard = nullptr;
};
