/*
 * Checks the scrolling band of remarks: raising or withdrawing a message changes an ordered list,
 * and the list decides the joined text, the close button and the animation. The tests read those
 * three back from plain Qt widgets instead of watching the scroll. A real change restarts the
 * animation, so its current time tells whether the band was shown again. A hold delays that
 * display until its outermost scope ends. The texts are expected in French unless a test switches
 * the language.
 */
#include "StationSeparator.h"
#include "UnitCommonTypes.h"
#include "UnitMarquee.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// The band as the record editor lays it out: a container 800 wide, the close button at x 760.
struct Band {
  // Members are destroyed in reverse order, so the marquee goes first, while the label, button and
  // animation it was given still exist. The label and button belong to lyt as its children.
  QWidget lyt;
  QLabel* view = new QLabel(&lyt);
  QPushButton* button = new QPushButton(QStringLiteral("x"), &lyt);
  QVariantAnimation anim;
  std::unique_ptr<TInfoMarquee> marquee;
  Band() {
    lyt.resize(800, 30);
    button->setGeometry(760, 2, 30, 26);
    marquee = std::make_unique<TInfoMarquee>(view, &anim, &lyt, button);
    // The second value sets where the scroll begins: 700 less a margin of 8 gives 692.
    marquee->ResizeView(100.0f, 700.0f);
  }
  QList<TIDMessage> Ids() const { return marquee->Messages(); }
};

const QString DiffEsEf = QString::fromUtf8(
    "Attention : la différence entre les deux excentricités est hors norme, merci de vérifier (> 0,15)");
const QString PLowerThanK = QString::fromUtf8("P ne doit pas être plus serré que K");

}  // namespace

TEST(Marquee, EmptyBandIsStillAndHidesItsButton) {
  Band b;
  EXPECT_EQ(b.view->text(), QString());
  // Without text the label rests at the left margin of 8.
  EXPECT_EQ(b.view->x(), 8);
  EXPECT_EQ(b.anim.state(), QAbstractAnimation::Stopped);
  EXPECT_TRUE(b.button->isHidden());
}

TEST(Marquee, JoinsTheRaisedTextsInOrder) {
  Band b;
  b.marquee->Manage(TIDMessage::Diff_Es_Ef, true);
  b.marquee->Manage(TIDMessage::ErrorPLowerThanK, true);
  EXPECT_EQ(b.view->text(), DiffEsEf + QStringLiteral(" - ") + PLowerThanK);
  EXPECT_FALSE(b.button->isHidden());

  // The scroll runs from the right margin until the text has left on the left, looping.
  const double width = b.view->width();
  EXPECT_GT(width, 100);
  EXPECT_EQ(b.anim.state(), QAbstractAnimation::Running);
  EXPECT_EQ(b.anim.loopCount(), -1);
  EXPECT_DOUBLE_EQ(b.anim.startValue().toDouble(), 700.0 - 8.0);
  EXPECT_DOUBLE_EQ(b.anim.endValue().toDouble(), 8.0 - width);
  // The course is measured up to the button at 760, not to 700, and takes 12 seconds per 1126
  // pixels. A text 300 wide gives (744 + 300) * 12 / 1126, about 11.126 seconds; the tolerance of
  // 1 ms covers rounding to whole milliseconds.
  EXPECT_NEAR(b.anim.duration(), ((760.0 - 16.0) + width) * 12.0 / 1126.0 * 1000.0, 1.0);
}

TEST(Marquee, ManageAndClear) {
  Band b;
  b.marquee->Manage(TIDMessage::Diff_Es_Ef, true);
  b.marquee->Manage(TIDMessage::Diff_Es_Ef, true);
  EXPECT_EQ(b.view->text(), DiffEsEf);  // shown once
  EXPECT_EQ(b.Ids().size(), 1);

  // Withdrawing what is not shown leaves the running scroll alone...
  b.anim.setCurrentTime(500);
  b.marquee->Manage(TIDMessage::ReversedKsFf, false);
  EXPECT_EQ(b.anim.currentTime(), 500);
  // ... every real change starts it again from the right margin.
  b.marquee->Manage(TIDMessage::LensCallSAPBlock, true);
  EXPECT_LT(b.anim.currentTime(), 100);
  EXPECT_EQ(b.Ids(), (QList<TIDMessage>{TIDMessage::Diff_Es_Ef, TIDMessage::LensCallSAPBlock}));

  b.marquee->Manage(TIDMessage::Diff_Es_Ef, false);
  EXPECT_EQ(b.Ids(), QList<TIDMessage>{TIDMessage::LensCallSAPBlock});
  b.marquee->Clear(true);
  EXPECT_TRUE(b.Ids().isEmpty());
  EXPECT_EQ(b.view->text(), QString());
  EXPECT_TRUE(b.button->isHidden());
  EXPECT_EQ(b.anim.state(), QAbstractAnimation::Stopped);
}

// Held, the band is shown again at the end only if its remarks, their order or its size changed.
TEST(Marquee, AHoldShowsTheBandOnceAndOnlyWhenItChanged) {
  Band b;
  b.marquee->Manage(TIDMessage::Diff_Es_Ef, true);
  b.marquee->Manage(TIDMessage::ErrorPLowerThanK, true);
  b.anim.setCurrentTime(500);
  {
    const TInfoMarquee::THold hold(b.marquee.get());
    // The list of messages changes at once under a hold; only the display waits.
    b.marquee->Clear(true);
    EXPECT_TRUE(b.Ids().isEmpty());
    b.marquee->Manage(TIDMessage::Diff_Es_Ef, true);
    b.marquee->Manage(TIDMessage::ErrorPLowerThanK, true);
    EXPECT_EQ(b.anim.currentTime(), 500);
  }
  // The same remarks came back in the same order, so the end of the hold must not restart the
  // scroll.
  EXPECT_EQ(b.anim.currentTime(), 500);
  EXPECT_EQ(b.view->text(), DiffEsEf + QStringLiteral(" - ") + PLowerThanK);

  {
    const TInfoMarquee::THold hold(b.marquee.get());
    // Withdrawing and raising again moves the remark to the end of the list. The set is the same
    // but the order is not, so the band is shown anew when the hold ends.
    b.marquee->Manage(TIDMessage::Diff_Es_Ef, false);
    b.marquee->Manage(TIDMessage::Diff_Es_Ef, true);
    EXPECT_EQ(b.view->text(), DiffEsEf + QStringLiteral(" - ") + PLowerThanK);
  }
  EXPECT_EQ(b.view->text(), PLowerThanK + QStringLiteral(" - ") + DiffEsEf);
  EXPECT_LT(b.anim.currentTime(), 100);

  b.anim.setCurrentTime(500);
  {
    const TInfoMarquee::THold hold(b.marquee.get());
    // The remarks stay as they were; the new size alone is enough to restart the scroll, now from
    // 592.
    b.marquee->ResizeView(100.0f, 600.0f);
  }
  EXPECT_DOUBLE_EQ(b.anim.startValue().toDouble(), 600.0 - 8.0);
  EXPECT_LT(b.anim.currentTime(), 100);

  {
    const TInfoMarquee::THold outer(b.marquee.get());
    {
      const TInfoMarquee::THold inner(b.marquee.get());
      b.marquee->Clear(true);
    }
    // The inner hold has ended, but the outer one still delays the display, so the button remains
    // although the list is already empty.
    EXPECT_FALSE(b.button->isHidden());
  }
  EXPECT_EQ(b.view->text(), QString());
  EXPECT_TRUE(b.button->isHidden());
  EXPECT_EQ(b.anim.state(), QAbstractAnimation::Stopped);
}

TEST(Marquee, CloseButtonWithdrawsTheAdvicesOnly) {
  Band b;
  b.marquee->Manage(TIDMessage::LensCallSAPBlock, true);
  b.marquee->Manage(TIDMessage::ChangeMaterialOrLens, true);
  b.marquee->Manage(TIDMessage::LensCallSAPAdvice, true);
  // The blocking message survives the click, and the button stays visible as long as a message is
  // left.
  b.button->click();
  EXPECT_EQ(b.Ids(), QList<TIDMessage>{TIDMessage::LensCallSAPBlock});
  EXPECT_FALSE(b.button->isHidden());

  b.marquee->Clear(true);
  b.marquee->Manage(TIDMessage::ChangeMaterialOrLens, true);
  b.marquee->Manage(TIDMessage::Diff_Es_Ef, true);
  // Diff_Es_Ef can be closed too, so this time the list becomes empty and the band hides its
  // button.
  b.button->click();
  EXPECT_TRUE(b.Ids().isEmpty());
  EXPECT_TRUE(b.button->isHidden());
  EXPECT_EQ(b.view->text(), QString());
}

TEST(Marquee, IsTheBandOfTheRulesWhileItExists) {
  {
    Band b;
    EXPECT_EQ(InfoMarquee(), b.marquee.get());
    ManageMarquee(TIDMessage::ReversedKsFf, true);
    EXPECT_EQ(b.Ids(), QList<TIDMessage>{TIDMessage::ReversedKsFf});
  }
  // Destroying the marquee must also withdraw the global pointer, or the next call would reach a
  // dead object.
  EXPECT_EQ(InfoMarquee(), nullptr);
  ManageMarquee(TIDMessage::ReversedKsFf, true);  // no band: nothing happens
}

TEST(Marquee, TexteFromIDIsTheUntranslatedKey) {
  EXPECT_EQ(TInfoMarquee::TexteFromID(TIDMessage::ReversedKsFf), QStringLiteral("ReversedKsFf"));
  EXPECT_EQ(TInfoMarquee::TexteFromID(TIDMessage::ControlHourRequired), QStringLiteral("ControlHourRequired"));
}

#include "UnitTranslations.h"

namespace {

// Switches the interface language to English from the source tree's language file for one test.
struct EnglishInterface {
  // These initialisers run before the constructor body, so they capture the settings in force
  // before the switch.
  std::filesystem::path savedFolder = LanguageFolder();
  uint32_t savedLanguage = TranslationLanguage();
  EnglishInterface() {
    SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
    SetTranslationLanguage(LanguageEnglish);
  }
  // Restoring in the destructor also covers a test that stops early, so later tests find their
  // French texts again.
  ~EnglishInterface() {
    SetTranslationLanguage(savedLanguage);
    SetLanguageFolder(savedFolder);
  }
};

}  // namespace

TEST(Marquee, EveryMessageHasItsTextInBothLanguages) {
  // A key without a translation comes back unchanged, so a text that differs from its key proves
  // an entry exists.
  for (const TRecInfo& row : MarqueeMessages)
    EXPECT_NE(TranslateConstant(row.IDText), std::string(row.IDText)) << "French lacks " << row.IDText;
  EnglishInterface english;
  for (const TRecInfo& row : MarqueeMessages)
    EXPECT_NE(TranslateConstant(row.IDText), std::string(row.IDText)) << "English lacks " << row.IDText;
  // Declared after the language switch, the band is destroyed before the former language returns.
  Band b;
  b.marquee->Manage(TIDMessage::ErrorPLowerThanK, true);
  b.marquee->Manage(TIDMessage::ControlHourRequired, true);
  EXPECT_EQ(b.view->text(), QStringLiteral("P should not be steeper the K - Please indicate whether the check-up "
                                           "takes place in the morning or the afternoon"));
  // The tip of the topography analysis as the table gives it.
  b.marquee->Clear(true);
  b.marquee->Manage(TIDMessage::TopographyAnalysisAdviceDiameter, true);
  EXPECT_EQ(
      b.view->text(),
      QString::fromUtf8("Trick : For spherical lenses, centering will be better by reducing the Øzo about 0.20mm"));
}

// The close button keeps its place while hidden, so the text's course is measured from where it stands.
TEST(Marquee, TheCloseButtonBesideTheBandKeepsItsPlaceWhileHidden) {
  QWidget bar;
  auto* row = new QHBoxLayout(&bar);
  auto* lyt = new QWidget(&bar);
  auto* view = new QLabel(lyt);
  auto* button = new QPushButton(QStringLiteral("x"), &bar);
  button->setFixedWidth(24);
  row->addWidget(lyt, 1);
  row->addWidget(button);
  QVariantAnimation anim;
  TInfoMarquee marquee(view, &anim, lyt, button);
  bar.resize(600, 30);
  bar.show();
  QApplication::processEvents();
  ASSERT_TRUE(button->isHidden());
  // Both widgets are children of bar, so the difference gives the button's place in lyt's own
  // coordinates.
  const int x = button->x() - lyt->x();
  EXPECT_GT(x, 500);
  EXPECT_FLOAT_EQ(marquee.CloseButtonX(), static_cast<float>(x));
  marquee.ResizeView(0, marquee.CloseButtonX());
  marquee.Manage(TIDMessage::ReversedKsFf, true);
  // This lets the layout react to the button being shown; had its place not been reserved, lyt
  // would shrink and x would change.
  QApplication::processEvents();
  EXPECT_EQ(button->x() - lyt->x(), x);
  EXPECT_DOUBLE_EQ(anim.startValue().toDouble(), x - 8.0);
  // Here the button's place is also the right end, so the course from x - 8 to 8 - width is x - 16
  // + width long.
  EXPECT_NEAR(anim.duration(), ((x - 16.0) + view->width()) * 12.0 / 1126.0 * 1000.0, 1.0);
}
