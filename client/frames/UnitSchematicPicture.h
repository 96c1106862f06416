#pragma once
// The schematic pictures of the fitting dialogs (our own drawings, compiled in as SVG resources under
// ":/pictures/") and the clickable picture layout that holds one above its answer control.

#include <QFrame>
#include <QPixmap>
#include <QString>

class QLabel;
class QVBoxLayout;

// The picture of that name (":/pictures/<Name>.svg") drawn at Width x Height; a grey frame with the name
// when there is no such picture.
QPixmap SchematicPicture(const QString& Name, int Width, int Height);
// Whether the resource exists.
bool HasSchematicPicture(const QString& Name);
// The blue ring of a treatment decentred to that degree (1 the most, 3 the least) towards Direction, the tag of
// the decentring answer (1 nasal/temporal, 2 inferior, 3 superior, 4 oblique; another value draws it
// nasal/temporal). The ring always stays on the cornea.
QPixmap DecenteringDegreePicture(int Degree, int Direction, int Width, int Height);
// Draws the pictures a form names: every label under Root with the dynamic property "tessalunePicture" (the
// picture's name) shows that picture at the label's minimum size (which the form gives, so that the form lays out
// at the picture's size before the picture is drawn).
void ShowSchematicPictures(QWidget* Root);

// A picture over its answer control; a click anywhere on it reports Clicked (the dialog then checks the
// first radio button or check box inside).
class TPictureLayout : public QFrame {
  Q_OBJECT
 public:
  TPictureLayout(const QString& LayoutName, const QString& ImageName, const QString& PictureName, int Width, int Height,
                 QWidget* parent);
  // A picture answer of a form, which gives its column, its picture label and its answer control (Image and
  // Column are then none).
  explicit TPictureLayout(QWidget* parent = nullptr);
  QLabel* Image() const { return FImage; }
  QVBoxLayout* Column() const { return FColumn; }

 signals:
  void Clicked(TPictureLayout* Layout);

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QLabel* FImage = nullptr;
  QVBoxLayout* FColumn = nullptr;
};
