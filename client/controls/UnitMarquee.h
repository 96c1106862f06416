#pragma once

#include "UnitMarqueeBand.h"

#include <QList>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QLabel;
class QVariantAnimation;
class QWidget;

// The record editor's message band: the texts of the raised remarks joined into one line that
// scrolls from right to left, looping, with a close button that withdraws the advices. It works on
// controls of the editor's form and owns none of them. While it exists it is the band the fitting
// rules reach (InfoMarquee()).
class TInfoMarquee : public IInfoMarquee {
 public:
  // View: the label that shows the text (sized to its text); Anim: the animation of the label's x
  // position (its start and end values and duration are set here); Lyt: the band's container, whose
  // width bounds the view; BtnClose: the close button.
  TInfoMarquee(QLabel* View, QVariantAnimation* Anim, QWidget* Lyt, QAbstractButton* BtnClose);
  ~TInfoMarquee() override;
  TInfoMarquee(const TInfoMarquee&) = delete;
  TInfoMarquee& operator=(const TInfoMarquee&) = delete;

  // Holds the band's picture while a change withdraws its remarks and the rules raise again what still applies:
  // the list of remarks follows every call, and when the last hold ends the band is shown again only if its
  // remarks (or its size) changed, so a remark that stays keeps scrolling where it is. Null holds nothing.
  class THold {
   public:
    explicit THold(TInfoMarquee* Band);
    ~THold();
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TInfoMarquee* FBand;
  };

  void Manage(TIDMessage ID, bool AddMessage) override;
  void Clear(bool All) override;
  void ResizeView(float LeftMargin, float RightMargin);
  void OnClearMessages();
  static QString TexteFromID(TIDMessage ID);

  // The raised ids, in the order in which they were raised.
  const QList<TIDMessage>& Messages() const { return FMessages; }
  float RightMargin() const { return FRightMargin; }
  // The close button's x in the band's coordinates (its place is kept while it is hidden).
  float CloseButtonX() const;

 private:
  // Shows the raised remarks now, or once the holds end (Always: even if they are those shown).
  void RenderMarquee(bool Always = true);
  void ShowRaised();

  QPointer<QWidget> FLyt;
  QPointer<QLabel> FView;
  QPointer<QVariantAnimation> FAnim;
  QPointer<QAbstractButton> FButton;
  float FRightMargin = 0.0f;
  QList<TIDMessage> FMessages;
  // The remarks the band shows, and while held: how many holds, and whether it must be shown again regardless.
  QList<TIDMessage> FShown;
  int FHolds = 0;
  bool FShowAlways = false;
};
