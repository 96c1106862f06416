// The differential topography of an orthokeratology follow-up, with the program's own frames over the real server:
// the practitioner's "Effacer" removes it only once confirmed and only when the server did.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#include "RecordEditorFixture.h"
#include "RecordTestSupport.h"
#include "UnitOrthokN.h"

namespace {

class FollowUpTopography : public RecordEditorFixture {
 protected:
  void SetUp() override {
    RecordEditorFixture::SetUp();
    Previous = SetDialogs(Answering);
  }
  void TearDown() override {
    SetDialogs(Previous);
    RecordEditorFixture::TearDown();
  }
  // The right eye's examination as the topography channel delivers it; Shift moves its curvature.
  std::string TopographyFile(int Shift) {
    TEyeValues v = MedmontTopography("OD");
    for (auto& r : v.Iroc) r += Shift;
    const auto path = Home->Path / ("follow-up-topo-" + std::to_string(Shift) + ".xml");
    std::ofstream(path, std::ios::binary) << TopographyExchangeXml(v, EncodeDate(2026, 12, 16));
    return path.string();
  }
  void ClickTab(int Index) {
    QTabBar* tabs = Named<QTabBar>(*Editor, "TabControlEnabledEye");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Index).center());
  }
  TFrameOrthokN* ShownFollowUpFrame() {
    for (TFrameOrthokN* f : Editor->findChildren<TFrameOrthokN*>())
      if (f->isVisible()) return f;
    return nullptr;
  }
  // The button brought into view and clicked, as the practitioner does.
  void ClickInView(QPushButton* Button) {
    Named<QScrollArea>(*Editor, "ScrollBoxSuivis")->ensureWidgetVisible(Button);
    QApplication::processEvents();
    ASSERT_TRUE(Button->isVisible() && Button->isEnabled()) << Button->objectName().toStdString();
    QTest::mouseClick(Button, Qt::LeftButton);
  }

  std::shared_ptr<TScriptedDialogs> Answering = std::make_shared<TScriptedDialogs>();
  std::shared_ptr<IDialogs> Previous;
};

}  // namespace

TEST_F(FollowUpTopography, EffacerDeletesOnlyOnceConfirmed) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeEye(2, lmVOKM);
  Editor->DirectImport(TopographyFile(0));
  ASSERT_TRUE(Editor->GetEyeEnabled()->HasTopo) << (Answering->Shown.empty() ? "" : Answering->Shown.front());
  Answering->Answers = {true};  // a new follow-up although the left eye has no lens yet
  ClickTab(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count() - 1);
  ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
  Editor->DirectImport(TopographyFile(50000));
  TFrameOrthokN* frame = ShownFollowUpFrame();
  ASSERT_NE(frame, nullptr);
  const std::int32_t eyeId = Editor->GetEyeEnabled()->EyeId;
  ASSERT_FALSE(Module.LoadTopography(eyeId, 1).contains("error"));
  const QImage shown = frame->ImageTopoDiff->grab().toImage();

  // No: the map stays on the server and on screen, and can still be deleted.
  Answering->Asked.clear();
  ASSERT_NO_FATAL_FAILURE(ClickInView(frame->ButtonDeleteTopography));
  ASSERT_EQ(Answering->Asked.size(), 1u);
  EXPECT_EQ(Answering->Asked[0], TranslateConstant("ConfirmDeleteTopographyMsg"));
  EXPECT_FALSE(Module.LoadTopography(eyeId, 1).contains("error"));
  EXPECT_TRUE(frame->ButtonDeleteTopography->isEnabled());
  EXPECT_EQ(frame->ImageTopoDiff->grab().toImage(), shown);

  // Yes: gone from the server, and the frame shows no map.
  Answering->Answers = {true};
  ASSERT_NO_FATAL_FAILURE(ClickInView(frame->ButtonDeleteTopography));
  EXPECT_TRUE(Module.LoadTopography(eyeId, 1).contains("error"));
  EXPECT_FALSE(frame->ButtonDeleteTopography->isEnabled());
  EXPECT_NE(frame->ImageTopoDiff->grab().toImage(), shown);
  EXPECT_TRUE(Answering->Shown.empty()) << Answering->Shown.front();
  // The first fitting's topography is untouched.
  EXPECT_FALSE(Module.LoadTopography(eyeId, 0).contains("error"));
}
