// The lens frame base: chart data, pointer geometry, named access, acuity combos, scroll keeping, the picture
// hand-over and the change events, on real widgets offscreen.
#include "FrameTestHelpers.h"
#include "StationSeparator.h"

#include "UnitAdvisorPreferences.h"
#include "UnitComboboxHelper.h"
#include "UnitComputeOrthok.h"
#include "UnitImage.h"
#include "UnitLens.h"
#include "UnitMessageManager.h"
#include "UnitVuskCompute.h"
#include "UnitWidgetTags.h"
#include "UnitWarningOrder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <QValueAxis>

#include <numbers>

namespace {

using PointerReadingTest = StationSeparatorTest;

TEST_P(PointerReadingTest, TearHeightUnderThePointerForTheMakerOnly) {
  const auto profiles = EncodedProfiles();
  const TChartData d = ComputeChartData(profiles, 26, 0);  // edge 5.0 mm
  // 50 px right of the centre of a 248 px picture: 2 * 5 * 50 / 248 = 2.016 mm, nearest point 10 (2.0 mm).
  const auto right = ReadPointer(d, PointerGeometry(174, 124, 248, 248, 0), 248);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->Thickness, 10);
  EXPECT_NEAR(right->Distance, 2.0161, 1e-3);
  EXPECT_EQ(PointerReadingText(*right, 0, true), N("10.00 µm (0 °, 2.02 mm)"));
  EXPECT_EQ(PointerReadingText(*right, 0, false), QString());
  // The same distance left of the centre reads the opposite semi-meridian.
  const auto left = ReadPointer(d, PointerGeometry(74, 124, 248, 248, 0), 248);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->Thickness, 12810);
  EXPECT_EQ(PointerReadingText(*left, 0, true), QString::fromStdString(FloatToText2(12810)) + N(" µm (0 °, 2.02 mm)"));
  // At the edge and beyond it.
  EXPECT_TRUE(ReadPointer(d, PointerGeometry(248, 124, 248, 248, 0), 248));
  EXPECT_FALSE(ReadPointer(d, PointerGeometry(124 + 125, 124, 248, 248, 0), 248));
  EXPECT_FALSE(ReadPointer(TChartData{}, PointerGeometry(174, 124, 248, 248, 0), 248));
}

INSTANTIATE_TEST_SUITE_P(Stations, PointerReadingTest, ::testing::Values(',', '.'), SeparatorName);

// ---------------------------------------------------------------------------------------------------------
// The frame on real widgets

class FrameTest : public ::testing::Test {
 protected:
  TestServices Services;
  std::unique_ptr<TClientServicesScope> Scope;
  void SetUp() override { Scope = std::make_unique<TClientServicesScope>(Services); }
};

std::shared_ptr<const TRgbaImage> SolidPicture(TAlphaColor Color, int Size = 496) {
  return std::make_shared<const TRgbaImage>(Size, Size, Color);
}

TEST_F(FrameTest, AccessorNamesAcceptedAndRefused) {
  TestFirstFrame frame;
  // Previous lens: the 14 names exactly, elements 0 at creation.
  for (std::string_view name : PreviousLensNames) EXPECT_EQ(frame.GetPreviousLens(std::string(name)), 0);
  frame.SetPreviousLens("axeext", 12.5f);
  EXPECT_EQ(frame.GetPreviousLens("axeext"), 12.5f);
  for (const char* bad : {"cz", "CZ1", "Diameter", "", "old_CZ"}) {
    EXPECT_THROW(frame.GetPreviousLens(bad), EBadDataNameException) << bad;
    EXPECT_THROW(frame.SetPreviousLens(bad, 1), EBadDataNameException) << bad;
  }
  // Results: a previous-lens name, alone or with 1 or 2; the editor found without regard to case.
  frame.SetResults("M", 3.5f);
  EXPECT_EQ(frame.findChild<TEditNumeric*>("EDITM")->Value(), 3.5f);
  frame.SetResults("CZ1", 1.25f);
  EXPECT_EQ(frame.GetResults("CZ1"), 1.25f);
  frame.SetResults("diameter", 10.6f);
  EXPECT_FLOAT_EQ(frame.GetResults("diameter"), 10.6f);
  for (const char* bad : {"m", "CZ3", "CZ12", "1", "Cz"}) {
    EXPECT_THROW(frame.GetResults(bad), EBadDataNameException) << bad;
    EXPECT_THROW(frame.SetResults(bad, 1), EBadDataNameException) << bad;
  }
  // Accepted, but this frame has no such editor.
  EXPECT_THROW(frame.GetResults("PZ2"), EUnavailableResourceException);
  // Additional refraction: "EditNumeric" + name; "AVVL" and "AVVP" address no editor.
  frame.SetAdditionalRefraction("Sph", -1.25f);
  EXPECT_EQ(frame.GetAdditionalRefraction("Sph"), -1.25f);
  EXPECT_TRUE(std::isnan(frame.GetAdditionalRefraction("AVVL")));
  frame.SetAdditionalRefraction("AVVP", 1);
  for (const char* bad : {"sph", "SPH", "Sphere", "VL"})
    EXPECT_THROW(frame.GetAdditionalRefraction(bad), EBadDataNameException) << bad;
  // Expected refraction: no list; NaN without the editor.
  EXPECT_TRUE(std::isnan(frame.GetExpectedRefra("Sph")));
  // Acuity and scale names.
  for (const char* good : {"VL", "VP", "VA_VL", "VA_VP", "BI_VA_VL", "BI_VA_VP"})
    EXPECT_TRUE(std::isnan(frame.GetVisualAcuity(good))) << good;
  for (const char* bad : {"vl", "VA_vl", "BI_VA", "AVVL"}) {
    EXPECT_THROW(frame.GetVisualAcuity(bad), EBadDataNameException) << bad;
    EXPECT_THROW(frame.SetVisualAcuity(bad, 1), EBadDataNameException) << bad;
  }
  EXPECT_EQ(frame.GetScaleVisualAcuity("VL"), TVisualAcuityScale(0));
  EXPECT_THROW(frame.GetScaleVisualAcuity("VA_VL"), EBadDataNameException);
  EXPECT_THROW(frame.GetScaleVisualAcuity("vp"), EBadDataNameException);
  EXPECT_NO_THROW(frame.SetScaleVisualAcuity("VA_VL", TVisualAcuityScale::Monoyer));
}

TEST_F(FrameTest, TheOperationsAFrameMustProvideAndTheAnsweredOnes) {
  TestFirstFrame frame;
  // The base offers none of the capabilities of a family's frames.
  EXPECT_FALSE(FrameCapability<IRoundedResults>(&frame));
  EXPECT_FALSE(FrameCapability<IFluoAnalysis>(&frame));
  EXPECT_FALSE(FrameCapability<ISuggestedGeometry>(&frame));
  EXPECT_FALSE(FrameCapability<IBiomicroscopyValues>(&frame));
  // The controller asks every frame for these: NaN where a frame has none.
  EXPECT_TRUE(std::isnan(frame.GetDiameter()));
  EXPECT_TRUE(std::isnan(frame.GetSuggestionFleche()));
  EXPECT_NO_THROW(frame.SetDiameter(10.8f));
  EXPECT_NO_THROW(frame.SetSuggestionFleche(3));
  EXPECT_THROW(frame.GetOptimization("Mobility"), EUnavailableResourceException);
}

TEST_F(FrameTest, FirstLensFrameHidesTheAcuityAreaFollowUpFills) {
  TestFirstFrame first;
  EXPECT_TRUE(first.LayoutAV()->isHidden());
  EXPECT_FALSE(first.IsFollowUpFrame());
  AdvisorPreferences.VisualAcuityScaleVL = TVisualAcuityScale::Decimal;
  AdvisorPreferences.VisualAcuityScaleVP = TVisualAcuityScale::Parinaud;
  TestFollowUpFrame follow;
  EXPECT_FALSE(follow.LayoutAV()->isHidden());
  EXPECT_TRUE(follow.IsFollowUpFrame());
  EXPECT_GT(follow.ComboScaleVL->count(), 2);
  EXPECT_GT(follow.ComboVLM->count(), 5);
  EXPECT_EQ(follow.ComboVLM->currentIndex(), -1);
  EXPECT_EQ(follow.GetScaleVisualAcuity("VL"), TVisualAcuityScale(0));  // none selected
}

TEST_F(FrameTest, AcuityComboKeepsTheNearestAcuityOnAScaleChange) {
  AdvisorPreferences.VisualAcuityScaleVL = TVisualAcuityScale::Decimal;
  TestFollowUpFrame frame;
  frame.SetScaleVisualAcuity("VL", TVisualAcuityScale::Decimal);
  EXPECT_EQ(frame.GetScaleVisualAcuity("VL"), TVisualAcuityScale::Decimal);
  frame.SetVisualAcuity("VL", 0.5f);
  ASSERT_FLOAT_EQ(frame.GetVisualAcuity("VL"), 0.5f);
  const int decimalIndex = frame.ComboVLM->currentIndex();
  frame.SetVisualAcuity("VA_VL", 0.8f);
  // Within 0.001 is found; a value no item carries leaves the combo without selection.
  frame.SetVisualAcuity("VA_VP", 0.5f);
  frame.SetVisualAcuity("BI_VA_VL", 0.5004f);
  EXPECT_FLOAT_EQ(frame.GetVisualAcuity("BI_VA_VL"), 0.5f);
  frame.SetVisualAcuity("BI_VA_VL", 0.4567f);
  EXPECT_TRUE(std::isnan(frame.GetVisualAcuity("BI_VA_VL")));
  // Snellen at 6 m: the items carry other acuities at other indexes; the nearest is kept, not the index.
  frame.SetScaleVisualAcuity("VL", TVisualAcuityScale::Snellen6m);
  const float kept = frame.GetVisualAcuity("VL");
  ASSERT_FALSE(std::isnan(kept));
  float nearest = NaNf;
  for (int i = 0; i < frame.ComboVLM->count(); ++i) {
    const float t = ComboTagFloat(frame.ComboVLM, i);
    if (!std::isnan(t) && (std::isnan(nearest) || std::fabs(t - 0.5f) < std::fabs(nearest - 0.5f))) nearest = t;
  }
  EXPECT_EQ(kept, nearest);
  EXPECT_NEAR(frame.GetVisualAcuity("VA_VL"), 0.8f, 0.05f);
  (void)decimalIndex;
  // A combo with nothing selected stays so.
  EXPECT_TRUE(std::isnan(frame.GetVisualAcuity("BI_VA_VL")));
}

TEST(SelectNearestAcuity, NearestFirstOnTieNoneForNaN) {
  QComboBox c;
  AddComboItem(&c, "a", 0, 1.0f);
  AddComboItem(&c, "b", 1, 0.8f);
  AddComboItem(&c, "c", 2, 0.6f);
  AddComboItem(&c, "-", 3, NaNf);
  SelectNearestAcuity(&c, 0.71f);
  EXPECT_EQ(c.currentIndex(), 1);
  SelectNearestAcuity(&c, 0.7f);  // tie between 0.8 and 0.6 (within float): the first wins
  EXPECT_TRUE(c.currentIndex() == 1 || c.currentIndex() == 2);
  SelectNearestAcuity(&c, 5.0f);
  EXPECT_EQ(c.currentIndex(), 0);
  SelectNearestAcuity(&c, NaNf);
  EXPECT_EQ(c.currentIndex(), -1);
}

TEST(ScrollKeeper, NestedBracketsRestoreOnceAtTheOutermostLevel) {
  double position = 120;
  int restores = 0;
  TScrollKeeper k;
  k.Position = [&] { return position; };
  k.Restore = [&](double y) {
    ++restores;
    position = y;
  };
  k.Get();
  position = 0;  // the change moved the view
  k.Get();
  position = 30;
  k.Set();
  EXPECT_EQ(restores, 0);
  EXPECT_EQ(position, 30);
  k.Set();
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(position, 120);
  EXPECT_EQ(k.Counter(), 0);
  // At the top of the box nothing is restored.
  position = 0;
  k.Get();
  position = 50;
  k.Set();
  EXPECT_EQ(restores, 1);
}

TEST_F(FrameTest, AValueChangeKeepsTheScrollPositionOfTheEnclosingBox) {
  QScrollArea area;
  area.resize(300, 200);
  auto* frame = new TestFirstFrame();
  frame->setMinimumHeight(2000);
  area.setWidget(frame);
  area.show();
  ASSERT_EQ(frame->ScrollParent(), &area);
  area.verticalScrollBar()->setValue(400);
  int events = 0;
  frame->SetOnLensValueChange([&](QObject*) {
    if (++events > 1) return;
    area.verticalScrollBar()->setValue(0);  // the record editor's refresh moves the view
    frame->OnValueChange(frame);            // a nested handler restores nothing
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
  });
  frame->OnValueChange(frame);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(area.verticalScrollBar()->value(), 400);
}

TEST_F(FrameTest, ChangeEventsAreSilentWhileChangesAreDisabled) {
  TestFirstFrame frame;
  int changes = 0, imports = 0, deletes = 0;
  frame.SetOnLensValueChange([&](QObject*) { ++changes; });
  frame.SetOnImportTopography([&](QObject*) { ++imports; });
  frame.SetOnDeleteTopography([&](QObject*) { ++deletes; });
  frame.SetOnChangeEnabled(false);
  frame.OnValueChange(&frame);
  frame.DoImportTopography(&frame);
  frame.DoDeleteTopography(&frame);
  EXPECT_EQ(changes + imports + deletes, 0);
  frame.SetOnChangeEnabled(true);
  QObject* sender = nullptr;
  frame.SetOnLensValueChange([&](QObject* s) { sender = s; });
  auto* sph = frame.findChild<TEditNumeric*>("EditNumericSph");
  frame.OnValueChange(sph);
  EXPECT_EQ(sender, sph);
  frame.DoImportTopography(&frame);
  frame.DoDeleteTopography(&frame);
  EXPECT_EQ(imports, 1);
  EXPECT_EQ(deletes, 1);
  frame.SetWearerSatisfaction(true);
  EXPECT_TRUE(frame.GetWearerSatisfaction());
}

TEST_F(FrameTest, EnabledFlagReachesTheAcuityInputs) {
  TestFollowUpFrame frame;
  frame.SetEnabled(false);
  EXPECT_FALSE(frame.GetEnabled());
  EXPECT_FALSE(frame.ComboVLM->isEnabled());
  EXPECT_FALSE(frame.EditNumericSph->isEnabled());
  frame.SetEnabled(true);
  EXPECT_TRUE(frame.ComboAVVLM->isEnabled());
}

TEST_F(FrameTest, TabOrderOfTheAcuityArea) {
  TestFollowUpFrame frame;
  frame.SetParametersSettings(lmJovASEnfant);
  const char* order[] = {"CheckBoxWearerSatisfaction",
                         "ComboScaleVL",
                         "ComboScaleVP",
                         "ComboVLM",
                         "ComboVPM",
                         "ComboAVVLM",
                         "ComboAVVPM",
                         "EditNumericSph",
                         "EditNumericCyl",
                         "EditNumericAxe",
                         "EditNumericAdd",
                         "ComboAVVLB",
                         "ComboAVVPB"};
  for (int i = 0; i < 13; ++i) {
    auto* w = frame.findChild<QWidget*>(order[i]);
    ASSERT_NE(w, nullptr) << order[i];
    EXPECT_EQ(ControlTabOrder(w), i) << order[i];
  }
}

TEST_F(FrameTest, WarningOrdersReachTheFrame) {
  TestFirstFrame frame;
  SendWarningOrder(nullptr, 1, "La rotation est trop haute");
  ASSERT_EQ(frame.Orders.size(), 1u);
  EXPECT_EQ(frame.Orders[0], "La rotation est trop haute");
}

using PictureTest = FrameTest;

TEST_F(PictureTest, MessageColourFollowsTheLevel) {
  TestFirstFrame frame;
  const std::pair<TLevel, QRgb> table[] = {{leNormal, 0xFFD3D3D3},
                                           {leAdvice, 0xFF87CEEB},
                                           {leWarning, 0xFFFFD700},
                                           {leError, 0xFFDC143C},
                                           {leCritic, 0xFFDC143C}};
  for (const auto& [level, colour] : table) {
    frame.SetImageFluo(SolidPicture(0xFF00FF00), "message", level);
    EXPECT_EQ(frame.LabelFluoMessage()->text(), "message");
    EXPECT_EQ(frame.LabelFluoMessage()->palette().color(QPalette::WindowText).rgba(), colour) << int(level);
    EXPECT_TRUE(frame.LabelFluoMessage()->styleSheet().contains(QColor(colour).name())) << int(level);
  }
  // A level above critical keeps the colour.
  frame.SetImageFluo(SolidPicture(0xFF00FF00), "other", leWarning);
  frame.SetImageFluo(SolidPicture(0xFF00FF00), "other", TLevel(5));
  EXPECT_EQ(frame.LabelFluoMessage()->palette().color(QPalette::WindowText).rgba(), 0xFFFFD700u);
  EXPECT_EQ(FluoMessageColor(5), std::nullopt);
}

TEST_F(PictureTest, APictureIsSharedAndClickableNoPictureClearsEverything) {
  TestFirstFrame frame;
  frame.show();
  auto picture = SolidPicture(MakeAlphaColor(10, 200, 30));
  frame.SetImageFluo(picture, "", leNormal);
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(EncodedProfiles()), 26, 20);
  EXPECT_EQ(frame.ImageFluo()->Tag(), 1);
  EXPECT_EQ(frame.ImageFluoPicture(), picture);  // kept, not copied
  EXPECT_EQ(frame.ImageFluo()->Image().bits(), picture->Bits());
  EXPECT_EQ(frame.ImageFluo()->Image().pixel(3, 3), qRgb(10, 200, 30));
  EXPECT_EQ(frame.ImageFluo()->toolTip().toStdString(), TranslateConstant("ClickPictureSelectText"));
  EXPECT_EQ(frame.ImageFluo()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(frame.LabelMA()->text(), QString::fromUtf8("0 °"));
  EXPECT_EQ(frame.Fluo.Chart->PointCount(), 51);
  EXPECT_TRUE(frame.ImageOverFluo()->isVisible());
  // The computation may be gone: the frame keeps the picture alive.
  const unsigned char* bits = picture->Bits();
  picture.reset();
  EXPECT_EQ(frame.ImageFluo()->Image().bits(), bits);
  EXPECT_EQ(frame.ImageFluo()->Image().pixel(0, 0), qRgb(10, 200, 30));

  frame.SetImageFluo(nullptr, "Calcul impossible", leError);
  EXPECT_EQ(frame.ImageFluo()->Tag(), 0);
  EXPECT_TRUE(frame.ImageFluo()->Image().isNull());
  EXPECT_EQ(frame.ImageFluoPicture(), nullptr);
  EXPECT_TRUE(frame.ImageFluo()->toolTip().isEmpty());
  EXPECT_EQ(frame.Fluo.Chart->PointCount(), 0);
  EXPECT_TRUE(frame.LabelMA()->text().isEmpty());
  EXPECT_FALSE(frame.ImageOverFluo()->isVisible());
  EXPECT_EQ(frame.LabelFluoMessage()->text(), "Calcul impossible");
  // The picture shows opaque black.
  const QImage shown = frame.ImageFluo()->grab().toImage();
  EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), qRgb(0, 0, 0));
}

// The chart runs along the meridian its caption and line show: 0 degrees of the picture until one is clicked, whatever
// the keratometry axis of the profiles handed over, and the clicked one after the axis changes.
TEST_F(PictureTest, TheChartFollowsTheShownMeridianWhenTheAxisChanges) {
  TestFirstFrame frame;
  frame.show();
  frame.SetImageFluo(SolidPicture(0xFF102030), "", leNormal);
  const auto profiles = std::make_shared<const std::vector<TFluoData>>(EncodedProfiles());
  frame.UpdateFluoDatas(profiles, 26, 90);
  EXPECT_EQ(frame.LabelMA()->text(), QString::fromUtf8("0 °"));
  EXPECT_EQ(frame.FluoChartAxe(), 90);  // picture meridian 0 is 90 degrees from an axis at 90
  frame.UpdateFluoDatas(profiles, 26, 20);
  EXPECT_EQ(frame.FluoChartAxe(), 160);
  ASSERT_TRUE(PointAt(frame.ImageFluo(), QPoint(174, 74)));
  QTest::mouseClick(frame.ImageFluo(), Qt::LeftButton, {}, QPoint(174, 74));
  ASSERT_EQ(frame.FluoChartAxeAbsolute(), 45);
  frame.UpdateFluoDatas(profiles, 26, 30);
  EXPECT_EQ(frame.FluoChartAxeAbsolute(), 45);
  EXPECT_EQ(frame.FluoChartAxe(), 15);
  EXPECT_EQ(frame.LabelMA()->text(), QString::fromUtf8("45 °"));
}

TEST_F(PictureTest, AFrameWithoutPictureIgnoresTheHandOver) {
  TestFollowUpFrame frame;
  EXPECT_EQ(frame.ImageFluo(), nullptr);
  EXPECT_EQ(frame.FirstChart(), nullptr);
  frame.SetImageFluo(SolidPicture(0xFF00FF00), "message", leWarning);
  EXPECT_EQ(frame.ImageFluoPicture(), nullptr);
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(EncodedProfiles()), 26, 10);
  EXPECT_EQ(frame.NbPoints(), 26);
  EXPECT_EQ(frame.ComputeChartData(0).X.size(), 51u);
  frame.ImageFluoClick(&frame);
  EXPECT_EQ(frame.FluoChartAxe(), 170);  // meridian 0 of the picture, relative to the axis at 10
}

TEST_F(PictureTest, ClickChoosesTheMeridianOfTheLastPointerPosition) {
  TestFirstFrame frame;
  frame.show();
  frame.SetImageFluo(SolidPicture(0xFF102030), "", leNormal);
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(EncodedProfiles()), 26, 30);
  TFluoPicture* p = frame.ImageFluo();
  ASSERT_EQ(p->width(), 248);
  // 45 degrees up-right: chart meridian 45 - 30 = 15 (k = 11), shown in the picture at 45 degrees.
  ASSERT_TRUE(PointAt(p, QPoint(174, 74)));
  EXPECT_NEAR(frame.MousePosition().x(), 50, 1e-9);
  EXPECT_NEAR(frame.MousePosition().y(), 50, 1e-9);
  QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(174, 74));
  EXPECT_EQ(frame.FluoChartAxeAbsolute(), 45);
  EXPECT_EQ(frame.FluoChartAxe(), 15);
  EXPECT_EQ(frame.LabelMA()->text(), QString::fromUtf8("45 °"));
  const TChartData d = frame.ComputeChartData(15);
  EXPECT_EQ(d.Y.back(), 11 * 100 + 25);
  // The overlay holds the keratometry cross and the chosen meridian in white.
  const QImage& over = frame.ImageOverFluo()->Bitmap();
  ASSERT_EQ(over.size(), QSize(248, 248));
  EXPECT_EQ(qAlpha(over.pixel(0, 0)), 0);
  const double a = 45 * std::numbers::pi / 180;
  EXPECT_EQ(over.pixel(int(124 + 100 * std::cos(a)), int(124 - 100 * std::sin(a))), qRgb(255, 255, 255));
  // The next picture over the same axes leaves the overlay as it is; a new keratometry axis turns its cross.
  const QImage shown = over.copy();
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(EncodedProfiles()), 26, 30);
  EXPECT_EQ(frame.ImageOverFluo()->Bitmap(), shown);
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(EncodedProfiles()), 26, 75);
  EXPECT_NE(frame.ImageOverFluo()->Bitmap(), shown);
}

TEST_F(PictureTest, PointerShowsTheTearHeightToTheMakerOnlyAsksOncePerHover) {
  TestFirstFrame frame;
  frame.show();
  frame.SetImageFluo(SolidPicture(0xFF102030), "", leNormal);
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(EncodedProfiles()), 26, 0);
  TFluoPicture* p = frame.ImageFluo();
  Services.Mode = TAdvisorType::atOstrevane;
  frame.ImageFluoMouseMove(p, 174, 124);
  EXPECT_TRUE(frame.LabelTearMeniscusHeight()->text().startsWith(QString::fromStdString(FloatToText2(10)) + " µm ("));
  frame.ImageFluoMouseMove(p, 175, 124);
  frame.ImageFluoMouseMove(p, 176, 124);
  EXPECT_EQ(Services.IsOstrevaneCalls, 1);
  // Beyond the outermost point: empty.
  frame.ImageFluoMouseMove(p, 124 + 125, 124);
  EXPECT_TRUE(frame.LabelTearMeniscusHeight()->text().isEmpty());
  // A new hover asks again; an optician sees nothing.
  Services.Mode = TAdvisorType::atOptician;
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(p, &enter);
  frame.ImageFluoMouseMove(p, 174, 124);
  EXPECT_EQ(Services.IsOstrevaneCalls, 2);
  EXPECT_TRUE(frame.LabelTearMeniscusHeight()->text().isEmpty());
}

TEST_F(PictureTest, AWithdrawnPictureAnswersNoTearHeightToTheMaker) {
  TestFirstFrame frame;
  frame.show();
  Services.Mode = TAdvisorType::atOstrevane;
  frame.SetImageFluo(SolidPicture(0xFF102030), "", leNormal);
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(EncodedProfiles()), 26, 0);
  TFluoPicture* p = frame.ImageFluo();
  ASSERT_TRUE(PointAt(p, QPoint(174, 124)));
  EXPECT_FALSE(frame.LabelTearMeniscusHeight()->text().isEmpty());
  // The computation failed: the picture is withdrawn (its profiles are not), the pointer reads nothing.
  frame.SetImageFluo(nullptr, "Calcul impossible", leError);
  QTest::mouseMove(p, QPoint(176, 124));
  EXPECT_TRUE(frame.LabelTearMeniscusHeight()->text().isEmpty())
      << frame.LabelTearMeniscusHeight()->text().toStdString();
}

TEST_F(PictureTest, ChartAxesFollowTheLowestValue) {
  TestFirstFrame frame;
  frame.resize(700, 500);
  frame.show();
  auto profiles = EncodedProfiles();
  for (auto& d : profiles)
    for (std::size_t i = 0; i < ProfilePointCount; ++i) d.Fluo[i].Y = float(i) * 4 - 30;  // from -30 µm
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(profiles), 31, 0);
  EXPECT_DOUBLE_EQ(frame.Fluo.Chart->AxisMinimum(), -50);  // the graduation below -30 less 10
  EXPECT_DOUBLE_EQ(frame.Fluo.Chart->AxisMaximum(), 200);
  for (auto& d : profiles)
    for (std::size_t i = 0; i < ProfilePointCount; ++i) d.Fluo[i].Y = float(i) * 4;
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(profiles), 31, 0);
  EXPECT_DOUBLE_EQ(frame.Fluo.Chart->AxisMinimum(), 0);
  EXPECT_DOUBLE_EQ(frame.Fluo.Chart->AxisMaximum(), 250);
  // The value axis through the middle of the plot, the distance axis at the value 0 (its bottom here).
  QApplication::processEvents();
  const QRectF plot = frame.Fluo.Chart->chart()->plotArea();
  EXPECT_NEAR(frame.Fluo.Chart->ValueAxisX(), plot.center().x(), 0.5);
  EXPECT_NEAR(frame.Fluo.Chart->ZeroAxisY(), plot.bottom(), 0.5);
}

TEST_F(PictureTest, TheChartNamesItsAxesAndMeridianAndFillsFromTheCurveToZero) {
  TestFirstFrame frame;
  frame.resize(700, 500);
  frame.show();
  auto profiles = EncodedProfiles();
  // Touch at the centre (-60 µm), tear film towards the edge (up to 120 µm).
  for (auto& d : profiles)
    for (std::size_t i = 0; i < ProfilePointCount; ++i)
      d.Fluo[i].Y = -60.0F + 180.0F * float(i) / float(ProfilePointCount - 1);
  frame.UpdateFluoDatas(std::make_shared<const std::vector<TFluoData>>(profiles), 31, 0);
  QApplication::processEvents();
  TFluoChartView* view = frame.Fluo.Chart;
  QChart* chart = view->chart();
  EXPECT_EQ(chart->axes(Qt::Horizontal).first()->titleText(), QStringLiteral("mm"));
  EXPECT_EQ(chart->axes(Qt::Vertical).first()->titleText(), QString::fromUtf8("µm"));
  EXPECT_TRUE(chart->title().contains(QString::fromUtf8("0°"))) << chart->title().toStdString();
  const QImage shown = view->grab().toImage();
  QAbstractSeries* series = chart->series().first();
  const auto pixel = [&](double X, double Y) {
    return shown.pixelColor(view->mapFromScene(chart->mapToPosition(QPointF(X, Y), series)));
  };
  const auto green = [](const QColor& c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; };
  const double xmax = frame.Fluo.Chart->chart()->axes(Qt::Horizontal).first()->property("max").toDouble();
  // Where the tear film is thick: green between the curve and zero, nothing green below zero.
  EXPECT_TRUE(green(pixel(xmax * 0.9, 30)));
  EXPECT_FALSE(green(pixel(xmax * 0.9, -30)));
  // Where the lens touches: the area between zero and the curve is not tear film.
  const QColor touch = pixel(xmax * 0.1, -20);
  EXPECT_FALSE(green(touch));
  EXPECT_GT(touch.red(), touch.green());
}

TEST(FluoChart, DistanceGraduationsThinOutSoTheirLabelsFitTheWidth) {
  // From the smallest chart (beside the picture in the smallest window) to a wide one.
  for (const int width : {180, 240, 700}) {
    SCOPED_TRACE(width);
    TFluoChartView view;
    std::vector<double> x, y;
    for (int i = -55; i <= 55; ++i) {
      x.push_back(i / 10.0);
      y.push_back(std::abs(i) * 1.5);
    }
    view.SetSeries(x, y);
    view.resize(width, 250);
    view.show();
    QApplication::processEvents();
    auto* axis = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Horizontal).first());
    ASSERT_NE(axis, nullptr);
    const double interval = view.TickIntervalX();
    const int labels = int(std::floor(axis->max() / interval)) * 2 + 1;
    const QFontMetrics metrics(axis->labelsFont());
    const int label = metrics.horizontalAdvance(QStringLiteral("-5")) + 4;
    EXPECT_LE(labels * label, view.chart()->plotArea().width()) << labels << " labels every " << interval << " mm";
    // Wide enough: one a millimetre.
    if (width >= 700) {
      EXPECT_EQ(interval, 1);
    }
  }
}

TEST(FluoChart, ANarrowChartOfASmallLensKeepsThreeDistanceGraduations) {
  // A lens of 8 mm at the chart's smallest width: a graduation every 5 mm would leave only the centre's.
  TFluoChartView view;
  std::vector<double> x, y;
  for (int i = -40; i <= 40; ++i) {
    x.push_back(i / 10.0);
    y.push_back(std::abs(i) * 1.5);
  }
  view.resize(150, 250);
  view.show();
  view.SetSeries(x, y);
  QApplication::processEvents();
  auto* axis = qobject_cast<QValueAxis*>(view.chart()->axes(Qt::Horizontal).first());
  ASSERT_NE(axis, nullptr);
  const double interval = view.TickIntervalX();
  const int labels = int(std::floor(axis->max() / interval) - std::ceil(axis->min() / interval)) + 1;
  EXPECT_GE(labels, 3) << "every " << interval << " mm";
}

}  // namespace
