#pragma once

#include <QLabel>

#include <functional>

// A picture of a lens frame (the fluorescein picture, a topography map) that the practitioner can
// click: it reports clicks and double clicks.
class TClickablePicture : public QLabel {
  Q_OBJECT
 public:
  explicit TClickablePicture(QWidget* parent = nullptr);

 signals:
  void Clicked();
  void DoubleClicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// Makes the picture clickable: the hint "ClickPictureSelectText" when its name holds "fluo" (any
// case), else "ClickPictureEnlarge"; the pointing-hand cursor; Handler as its one click handler.
void MakePictureClickable(TClickablePicture* Picture, std::function<void()> Handler);
// Undoes it: no hint, the default cursor, no click handler.
void ResetPictureClickable(TClickablePicture* Picture);
// A topography picture without topography: a neutral empty frame with the translated "NoTopography".
void ShowNoTopography(QLabel* Picture);
// The colours of that empty frame, shared by the pictures that paint themselves.
inline constexpr unsigned EmptyPictureBackground = 0xFFF4F6F8u, EmptyPictureBorder = 0xFFB8C0C8u,
                          EmptyPictureText = 0xFF5A6570u;
