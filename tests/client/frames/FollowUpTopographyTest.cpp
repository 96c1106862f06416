// The differential topography of an orthokeratology follow-up, with the program's own frames over the real server:
// the practitioner's "Effacer" removes it only once confirmed and only when the server did.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "RecordEditorFixture.h"
#include "UnitDateUtils.h"
#include "UnitEyeValues.h"
#include "UnitOrthokN.h"

namespace {

// Answers the questions in turn (No once the answers run out) and keeps what was shown.
class TAnsweringDialogs : public IDialogs {
 public:
  std::deque<bool> Answers;
  std::vector<std::string> Asked, Shown;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Shown.push_back(Text); }
  bool AskYesNo(const std::string& Text) override {
    Asked.push_back(Text);
    if (Answers.empty()) return false;
    const bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

// A Medmont examination of the right eye with small grids; Shift moves the curvature of a later one.
TEyeValues Topography(int Shift) {
  TEyeValues v;
  v.Source = toMedmont;
  v.Patient.LastName = "Bernard";
  v.Patient.FirstName = "Lucie";
  v.Patient.DOB = EncodeDate(1990, 4, 5);
  v.Patient.Eye = "OD";
  v.Patient.KFlat = 43.5F;
  v.Patient.KSteep = 44.0F;
  v.Patient.KFlatAxe = 10;
  v.Patient.EFlat = 0.55F;
  v.Patient.ESteep = 0.45F;
  for (std::size_t i = 0; i < v.Heights.size(); ++i) {
    const int ring = static_cast<int>(i % RingCount);
    v.Heights[i] = 100 * ring;
    v.Radius[i] = 775000 + 1000 * ring;
    v.Iroc[i] = 4350000 + 5000 * ring + Shift;
  }
  return v;
}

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
  std::string TopographyFile(int Shift) {
    const auto path = Home->Path / ("follow-up-topo-" + std::to_string(Shift) + ".xml");
    std::ofstream(path, std::ios::binary) << TopographyExchangeXml(Topography(Shift), EncodeDate(2026, 12, 16));
    return path.string();
  }
  void ClickTab(int Index) {
    QTabBar* tabs = Editor->TabControlEnabledEye;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Index).center());
  }
  TFrameOrthokN* ShownFollowUpFrame() {
    for (TFrameOrthokN* f : Editor->findChildren<TFrameOrthokN*>())
      if (f->isVisible()) return f;
    return nullptr;
  }
  // The button brought into view and clicked, as the practitioner does.
  void ClickInView(QPushButton* Button) {
    Editor->ScrollBoxSuivis->ensureWidgetVisible(Button);
    QApplication::processEvents();
    ASSERT_TRUE(Button->isVisible() && Button->isEnabled()) << Button->objectName().toStdString();
    QTest::mouseClick(Button, Qt::LeftButton);
  }

  std::shared_ptr<TAnsweringDialogs> Answering = std::make_shared<TAnsweringDialogs>();
  std::shared_ptr<IDialogs> Previous;
};

}  // namespace

TEST_F(FollowUpTopography, EffacerDeletesOnlyOnceConfirmed) {
  Editor->Init(WearerId, 0, UserId, 1);
  TypeEye(2, lmVOKM);
  Editor->DirectImport(TopographyFile(0));
  ASSERT_TRUE(Editor->GetEyeEnabled()->HasTopo) << (Answering->Shown.empty() ? "" : Answering->Shown.front());
  Answering->Answers = {true};  // a new follow-up although the left eye has no lens yet
  ClickTab(Editor->TabControlEnabledEye->count() - 1);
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
