/*
 * Scrolls the raised messages through a band as one line of text, with a button to dismiss them.
 * Manage and Clear edit the message list and call RenderMarquee, which rebuilds the display
 * through ShowRaised or, while a THold exists, leaves that to the end of the last hold. FShown
 * keeps the list as last displayed, so that a hold can tell whether anything changed. The label,
 * animation, container and button are passed in, and each may be null.
 */
#include "UnitMarquee.h"

#include "UnitCommonTypes.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// Left edge of the text inside the band, and the gap kept at the close button.
constexpr float Margin = 8.0f;

}  // namespace

TInfoMarquee::TInfoMarquee(QLabel* View, QVariantAnimation* Anim, QWidget* Lyt, QAbstractButton* BtnClose)
    : FLyt(Lyt), FView(View), FAnim(Anim), FButton(BtnClose) {
  // The lambda captures this while the connection belongs to the button, so the destructor has to
  // disconnect it; the animation's connection below follows the same rule.
  if (FButton) QObject::connect(FButton, &QAbstractButton::clicked, FButton, [this] { OnClearMessages(); });
  if (FAnim) {
    // A loop count of -1 repeats the run until stop is called.
    FAnim->setLoopCount(-1);
    QObject::connect(FAnim, &QVariantAnimation::valueChanged, FAnim, [this](const QVariant& x) {
      if (FView) FView->move(qRound(x.toDouble()), FView->y());
    });
  }
  if (FView) {
    FView->setTextFormat(Qt::PlainText);
    FView->setText(QString());
  }
  if (FButton) {
    // The button keeps its place while hidden: the text's course, measured from it, stays the same whether
    // messages are shown or not.
    QSizePolicy policy = FButton->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    FButton->setSizePolicy(policy);
    FButton->setVisible(false);
  }
  SetInfoMarquee(this);
}

TInfoMarquee::~TInfoMarquee() {
  // Another band may have registered itself since; its registration must stay.
  if (InfoMarquee() == this) SetInfoMarquee(nullptr);
  // The controls belong to the form; only our own connections go.
  if (FButton) QObject::disconnect(FButton, &QAbstractButton::clicked, FButton, nullptr);
  if (FAnim) {
    FAnim->stop();
    QObject::disconnect(FAnim, &QVariantAnimation::valueChanged, FAnim, nullptr);
  }
}

TInfoMarquee::THold::THold(TInfoMarquee* Band) : FBand(Band) {
  if (FBand) ++FBand->FHolds;
}

TInfoMarquee::THold::~THold() {
  // Holds nest through the counter, and only the one that brings it to zero goes on to redraw.
  if (!FBand || --FBand->FHolds > 0) return;
  const bool always = std::exchange(FBand->FShowAlways, false);
  // A message added and removed again within the hold leaves the lists equal, so the running text
  // is not restarted unless a redraw was forced.
  if (always || FBand->FMessages != FBand->FShown) FBand->ShowRaised();
}

void TInfoMarquee::Manage(TIDMessage ID, bool AddMessage) {
  // Raising a present message or removing an absent one does nothing, which spares the text a jump
  // back to its start.
  const bool present = FMessages.contains(ID);
  if (AddMessage && !present) {
    FMessages.append(ID);
    RenderMarquee(false);
  } else if (!AddMessage && present) {
    FMessages.removeAll(ID);
    RenderMarquee(false);
  }
}

void TInfoMarquee::Clear(bool All) {
  if (All) {
    FMessages.clear();
  } else {
    // Runs backwards because removeAt shifts the later entries down. Messages whose AllowOrder is
    // false stay, even when the user clicks the close button.
    for (qsizetype i = FMessages.size() - 1; i >= 0; --i)
      if (MarqueeMessages[static_cast<std::size_t>(FMessages[i])].AllowOrder) FMessages.removeAt(i);
  }
  RenderMarquee(false);
}

void TInfoMarquee::ResizeView(float LeftMargin, float RightMargin) {
  FRightMargin = RightMargin;
  if (FView && FLyt) FView->resize(std::max(0, qRound(FLyt->width() - (LeftMargin + RightMargin))), FView->height());
  RenderMarquee();
}

void TInfoMarquee::OnClearMessages() { Clear(false); }

QString TInfoMarquee::TexteFromID(TIDMessage ID) {
  // This is the text before translation; ShowRaised passes the same text through
  // TranslateConstant.
  const std::string_view t = MarqueeIDText(ID);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

float TInfoMarquee::CloseButtonX() const {
  if (!FButton) return FRightMargin;
  if (!FLyt || FButton->parentWidget() == FLyt) return static_cast<float>(FButton->x());
  // The button may sit beside the band rather than in it: its x in the band's own coordinates.
  return static_cast<float>(FLyt->mapFromGlobal(FButton->mapToGlobal(QPoint(0, 0))).x());
}

void TInfoMarquee::RenderMarquee(bool Always) {
  if (FHolds > 0) {
    // Once a forced redraw has been asked for, a later unforced request in the same hold does not
    // cancel it.
    FShowAlways = FShowAlways || Always;
    return;
  }
  ShowRaised();
}

void TInfoMarquee::ShowRaised() {
  FShown = FMessages;
  // Stopped first, since a running animation would go on moving the label while it is reset.
  if (FAnim) FAnim->stop();
  if (FView) {
    FView->setText(QString());
    FView->move(static_cast<int>(Margin), FView->y());
  }
  if (!FMessages.isEmpty() && FView) {
    QStringList texts;
    for (TIDMessage id : FMessages) texts << QString::fromStdString(TranslateConstant(MarqueeIDText(id)));
    FView->setText(texts.join(QStringLiteral(" - ")));
    // The label must take its new text's width before that width is read for the course and the
    // duration.
    FView->adjustSize();
    if (FAnim) {
      const float width = static_cast<float>(FView->width());
      const float buttonX = FButton ? CloseButtonX() : FRightMargin;
      // The time is 12 seconds per 1126 pixels: with the button at 800 and a text 300 wide, (784 +
      // 300) * 12 / 1126 is about 11.55 seconds.
      const float seconds = ((buttonX - Margin - Margin) + width) * 12.0f / 1126.0f;
      FAnim->setStartValue(static_cast<double>(FRightMargin - Margin));
      // The run ends with the label's right edge at Margin: a text 300 wide stops at x = -292.
      FAnim->setEndValue(static_cast<double>(Margin - width));
      FAnim->setDuration(std::max(1, qRound(seconds * 1000.0f)));
      FAnim->start();
    }
  }
  if (FButton) FButton->setVisible(!FMessages.isEmpty());
}
