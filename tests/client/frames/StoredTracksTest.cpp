// A record of three tracks (first lens, follow-ups 1 and 2) with the five real lens frames and the record's real
// dialogs, against the real server of build/dist, offscreen: opening, switching tracks and saving keep what the
// server holds, and the tracks shown read-only (the first lens, follow-up 1) take no input.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ClientCoreTestSupport.h"
#include "EditNumerique.h"
#include "RecordEditorFixture.h"
#include "RecordTestSupport.h"
#include "ServerProcess.h"
#include "UnitAdvisorPreferences.h"
#include "UnitClientModuleVusk.h"
#include "UnitConfig.h"
#include "UnitDialogs.h"
#include "UnitFormWearerImpressions.h"
#include "UnitFrameLens.h"
#include "UnitFrameRecord.h"
#include "UnitLens.h"
#include "UnitMaterials.h"
#include "UnitRecord.h"
#include "RecordFittingDialogs.h"
#include "UnitFormOptionalParameters.h"
#include "UnitRigidN.h"
#include "WheelSupport.h"
#include "WhenModal.h"

namespace {

// The controls that take a value: buttons, combos, editable texts, sliders (scroll bars are the view's).
bool TakesInput(const QWidget* W) {
  if (qobject_cast<const QScrollBar*>(W)) return false;
  if (const auto* e = qobject_cast<const QLineEdit*>(W)) return !e->isReadOnly();
  if (const auto* t = qobject_cast<const QTextEdit*>(W)) return !t->isReadOnly();
  if (const auto* t = qobject_cast<const QPlainTextEdit*>(W)) return !t->isReadOnly();
  return qobject_cast<const QAbstractButton*>(W) || qobject_cast<const QComboBox*>(W) ||
         qobject_cast<const QAbstractSlider*>(W) || qobject_cast<const QAbstractSpinBox*>(W);
}

// The visible controls under Root that take input while enabled, by object name.
std::vector<QWidget*> EnabledInputs(QWidget* Root) {
  std::vector<QWidget*> found;
  for (QWidget* w : Root->findChildren<QWidget*>())
    if (w->isVisible() && w->isEnabled() && TakesInput(w)) found.push_back(w);
  return found;
}

std::string Name(const QWidget* W) { return W->objectName().toStdString() + " (" + W->metaObject()->className() + ")"; }

// The controls whose value a wheel notch could change (scroll bars are the views').
bool TurnsWithTheWheel(const QWidget* W) {
  if (qobject_cast<const QScrollBar*>(W)) return false;
  return qobject_cast<const QComboBox*>(W) || qobject_cast<const QAbstractSlider*>(W) ||
         qobject_cast<const QAbstractSpinBox*>(W) || qobject_cast<const TEditNumeric*>(W) ||
         qobject_cast<const QTabBar*>(W);
}

// The buttons of the lens frames and of the record editor that open a fitting dialog.
const char* const DialogButtons[] = {"ButtonAdjustCalc",        "ButtonOptionalParameters", "ButtonOtherInformations",
                                     "ButtonAnalyseTopography", "ButtonAnalyseFluo",        "ButtonEditDiameter",
                                     "ButtonOptimizationCard",  "ButtonWearerImpressions",  "ButtonChangePrev"};

// One track of each lens family, as the record editor types it.
struct TFamilyCase {
  const char* Name;
  int Family;
  TModel Model;
  const char* Addition;
};
const TFamilyCase FamilyCases[] = {
    {"ortho-k", 2, lmUnknown, nullptr},
    {"rigid", 0, lmJovDS, nullptr},
    {"multifocal rigid", 0, lmQuorelDS, "2.00"},
    {"soft", 1, lmIku, nullptr},
};

class StoredTracks : public RecordEditorFixture {
 protected:
  // The first lens, then follow-ups 1 and 2 stored from it, the lens values as the worn lens; Visit sets what
  // the eye of each follow-up holds besides.
  int StoreThreeTracks(const std::function<void(TEyeData&, int Position)>& Visit = {}) {
    Editor->SaveRecord(true);
    for (int position : {1, 2}) {
      for (TEyeData* e : {Editor->GetEyeEnabled(), Editor->GetEyeDisabled()}) {
        for (const char* key : {"CZ", "M", "A", "PZ", "CZs", "PZs", "diameter", "r0", "sphere"})
          e->SetDataFloat(std::string("old_") + key, e->GetDataFloat(key, NAN));
        e->SetDataInteger("old_model_id", e->GetDataInteger("model_id", 0));
        e->Position = position;
        if (Visit) Visit(*e, position);
      }
      Editor->SaveRecord(false);
    }
    return Editor->GetEyeEnabled()->RecordId;
  }

  // The right eye's rotation the server holds at a track.
  float StoredRotation(int RecordId, int Position) {
    TEyeData left, right;
    Editor->LoadRecord(left, right, RecordId, Position);
    return right.GetDataFloat("BioValuesRotation", NAN);
  }

  void ClickTab(int Index) {
    QTabBar* tabs = Named<QTabBar>(*Editor, "TabControlEnabledEye");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Index).center());
  }

  // The practitioner scrolls over every control of Root that could turn with the wheel, none of them focused: each
  // brought into view, then (Notch) one notch down with the pointer on it. The notch must scroll the view around
  // the control when that view can go further. Without Notch only the same focus moves and scrolling are made.
  static void ScrollOver(QWidget* Root, bool Notch) {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    std::vector<QPointer<QWidget>> controls;
    for (QWidget* w : Root->findChildren<QWidget*>())
      if (TurnsWithTheWheel(w)) controls.emplace_back(w);
    for (const QPointer<QWidget>& w : controls) {
      if (!w || !w->isVisible() || !w->isEnabled()) continue;
      for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w, 0, 0);
      if (!Notch) continue;
      QAbstractScrollArea* area = ScrollingAreaAround(w);
      const int before = area ? area->verticalScrollBar()->value() : 0;
      const bool room = area && before < area->verticalScrollBar()->maximum();
      QWidget* under = WheelAt(w);
      if (!w) continue;
      EXPECT_TRUE(under == w || w->isAncestorOf(under)) << Name(w) << " lies under " << Name(under);
      EXPECT_FALSE(w->hasFocus()) << Name(w) << " took the focus from the wheel";
      if (room && area) {
        EXPECT_GT(area->verticalScrollBar()->value(), before) << Name(area) << " did not scroll over " << Name(w);
      }
    }
  }

  // ScrollOver the whole editor, then over each fitting dialog the shown frame and the editor open (each closed
  // with its own button, the way that stores), then the editor saves.
  void ScrollOverTheTrack(bool Notch) {
    ScrollOver(Editor.get(), Notch);
    for (const char* name : DialogButtons) {
      auto* button = Editor->findChild<QPushButton*>(QString::fromLatin1(name));
      if (!button || !button->isVisible() || !button->isEnabled()) continue;
      SCOPED_TRACE(name);
      TWhenModal<QDialog> shown([Notch](QDialog& d) {
        ScrollOver(&d, Notch);
        for (const char* close : {"ButtonSave", "ButtonClose", "Button1"})
          if (auto* c = d.findChild<QPushButton*>(QString::fromLatin1(close)); c && c->isVisible() && c->isEnabled()) {
            QTest::mouseClick(c, Qt::LeftButton);
            break;
          }
        if (d.isVisible()) d.reject();
      });
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_TRUE(shown.Seen) << name << " opened no dialog";
    }
    Editor->SaveRecord(true);
  }

  // The right eye's stored track as its own record: what the wheel must leave alone.
  std::vector<nlohmann::ordered_json> Stored(int RecordId, int Tracks) {
    std::vector<nlohmann::ordered_json> tracks;
    for (int position = 0; position < Tracks; ++position) tracks.push_back(Module.GetWearerRecord(RecordId, position));
    return tracks;
  }
  void ExpectStored(int RecordId, const std::vector<nlohmann::ordered_json>& Before) {
    for (std::size_t position = 0; position < Before.size(); ++position) {
      const auto changed =
          nlohmann::ordered_json::diff(Before[position], Module.GetWearerRecord(RecordId, int(position)));
      EXPECT_TRUE(changed.empty()) << "track " << position << ": " << changed.dump();
    }
  }
};

TEST_F(StoredTracks, NoControlOfAnEarlierTrackTakesInputAndSavingChangesNothing) {
  // Controls that only show: the track tabs, the expanders' headers, the unit of the keratometry shown, the
  // eye swap (it saves nothing of a read-only track), the notes (the record's, not a track's) and the help.
  const std::set<QString> viewing = {"TabControlEnabledEye", "ComboBoxSwitchEdit", "LabelEyeDisabled",
                                     "ButtonWriteNotes", "ButtonMaterialsHelp"};
  for (const TFamilyCase& c : FamilyCases) {
    SCOPED_TRACE(c.Name);
    // The dialogs of the case before were the active windows.
    QApplication::setActiveWindow(Editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
    Editor->Init(WearerId, 0, UserId, 1);
    ASSERT_NO_FATAL_FAILURE(TypeEye(c.Family, c.Model, c.Addition));
    const int recordId = StoreThreeTracks();
    std::vector<nlohmann::ordered_json> stored;
    for (int position : {0, 1}) stored.push_back(Module.GetWearerRecord(recordId, position));
    Editor->CloseNotes();
    Editor->Init(WearerId, recordId, UserId, 1);
    ASSERT_EQ(Named<QTabBar>(*Editor, "TabControlEnabledEye")->count(), 4);

    for (int track : {0, 1}) {
      SCOPED_TRACE(track);
      ClickTab(track);
      ASSERT_EQ(Editor->GetEyeEnabled()->Position, track);
      TFrameLens* frame = Editor->EyeRecord() ? Editor->EyeRecord()->ActiveFrame() : nullptr;
      ASSERT_NE(frame, nullptr);
      for (QWidget* w : EnabledInputs(Editor->LayoutEnabled)) {
        if (viewing.count(w->objectName()) || qobject_cast<TExpander*>(w->parentWidget())) continue;
        // The spin buttons of an editor shown only: a click steps nothing.
        if (auto* spin = qobject_cast<QToolButton*>(w); spin && qobject_cast<TSpinEditButton*>(w->parentWidget())) {
          auto* editor = qobject_cast<TEditNumeric*>(w->parentWidget()->parentWidget());
          ASSERT_NE(editor, nullptr) << Name(w);
          const QString before = editor->text();
          QTest::mouseClick(spin, Qt::LeftButton);
          EXPECT_EQ(editor->text(), before) << Name(editor) << " stepped by " << Name(spin);
          continue;
        }
        // A button of the frame may open its dialog to show the track's values, none of them editable.
        auto* button = qobject_cast<QPushButton*>(w);
        if (!button || !frame->isAncestorOf(button)) {
          ADD_FAILURE() << Name(w) << " takes input";
          continue;
        }
        TWhenModal<QDialog> shown([&](QDialog& d) {
          for (QWidget* input : EnabledInputs(&d))
            if (input->objectName() != "ButtonClose" && !qobject_cast<QTabBar*>(input->parentWidget()))
              ADD_FAILURE() << Name(button) << " opens " << Name(&d) << " where " << Name(input) << " takes input";
          d.reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
      }
      Editor->SaveRecord(true);
    }
    ClickTab(2);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 2);
    for (int position : {0, 1}) {
      const auto changed =
          nlohmann::ordered_json::diff(stored[std::size_t(position)], Module.GetWearerRecord(recordId, position));
      EXPECT_TRUE(changed.empty()) << "track " << position << ": " << changed.dump();
    }
  }
}

// The practitioner scrolls the first lens and then a follow-up of each family, over the editor and over every
// fitting dialog, at the small station size: nothing without the focus takes a notch, the views scroll, and the
// server keeps the record as it was.
TEST_F(StoredTracks, TheWheelOverControlsWithoutTheFocusScrollsAndChangesNothingStored) {
  Editor->resize(1085, 600);
  for (const TFamilyCase& c : FamilyCases) {
    SCOPED_TRACE(c.Name);
    QApplication::setActiveWindow(Editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
    Editor->Init(WearerId, 0, UserId, 1);
    ASSERT_NO_FATAL_FAILURE(TypeEye(c.Family, c.Model, c.Addition));
    Editor->SaveRecord(true);
    const int recordId = Editor->GetEyeEnabled()->RecordId;
    {
      SCOPED_TRACE("first lens");
      ScrollOverTheTrack(false);
      const auto before = Stored(recordId, 1);
      ScrollOverTheTrack(true);
      EXPECT_EQ(Editor->GetEyeEnabled()->Position, 0);
      ExpectStored(recordId, before);
    }
    ASSERT_EQ(StoreThreeTracks(), recordId);
    Editor->CloseNotes();
    Editor->Init(WearerId, recordId, UserId, 1);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 2);
    {
      SCOPED_TRACE("follow-up");
      ScrollOverTheTrack(false);
      const auto before = Stored(recordId, 3);
      ScrollOverTheTrack(true);
      EXPECT_EQ(Editor->GetEyeEnabled()->Position, 2);
      ExpectStored(recordId, before);
    }
  }
}

// One dialog serves the worn lens and the optional parameters of both eyes: a read-only track of the rigid eye
// leaves it as the ortho-k eye's editable follow-up finds it, and the other way round.
TEST_F(StoredTracks, TheWornLensDialogIsEditableExactlyWhenTheTrackThatOpensItIs) {
  Editor->Init(WearerId, 0, UserId, 1);
  ASSERT_NO_FATAL_FAILURE(TypeEye(0, lmJovDS));
  Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
  ASSERT_NO_FATAL_FAILURE(TypeEye(2));
  const int recordId = StoreThreeTracks();
  Editor->CloseNotes();
  Editor->Init(WearerId, recordId, UserId, 1);
  if (Editor->GetEyeEnabled()->LensType() != 0) Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
  ASSERT_EQ(Editor->GetEyeEnabled()->LensType(), 0);
  const bool rigidIsRight = Editor->GetEyeEnabled()->EyeSide == esRight;

  // Whether every editor the dialog shows takes input, after a click on Button.
  const auto editable = [](QPushButton* Button, const std::function<void(TFormOptionalParameters&)>& Then = {}) {
    std::vector<bool> states;
    TWhenModal<TFormOptionalParameters> shown([&](TFormOptionalParameters& d) {
      for (TEditNumeric* e : d.findChildren<TEditNumeric*>())
        if (e->isVisible()) states.push_back(e->isEnabled());
      if (Then) Then(d);
      QTest::mouseClick(d.ButtonClose, Qt::LeftButton);
    });
    QTest::mouseClick(Button, Qt::LeftButton);
    EXPECT_TRUE(shown.Seen);
    EXPECT_FALSE(states.empty());
    const bool all = std::all_of(states.begin(), states.end(), [](bool b) { return b; });
    const bool none = std::none_of(states.begin(), states.end(), [](bool b) { return b; });
    EXPECT_TRUE(all || none) << "some editors take input, some not";
    return all && !states.empty();
  };

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The rigid eye's follow-up 1, read-only: its optional parameters are shown only.
    ClickTab(1);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
    auto* optional = Editor->EyeRecord()->ActiveFrame()->findChild<QPushButton*>("ButtonOptionalParameters");
    ASSERT_NE(optional, nullptr);
    if (round == 1) {
      EXPECT_FALSE(editable(optional));
    }
    // The ortho-k eye's last follow-up: "Modifier" edits the worn lens.
    Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
    ASSERT_EQ(Editor->GetEyeEnabled()->LensType(), 2);
    if (Editor->GetEyeEnabled()->Position != 2) ClickTab(2);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 2);
    const std::string typed = round == 0 ? "8.10" : "8.20";
    EXPECT_TRUE(editable(Named<QPushButton>(*Editor, "ButtonChangePrev"), [&](TFormOptionalParameters& d) {
      TEditNumeric* cz = d.Editor(QStringLiteral("EditNumericCZ"));
      ASSERT_NE(cz, nullptr);
      Type(cz, typed.c_str());
    }));
    Editor->SaveRecord(true);
    TEyeData left, right;
    Editor->LoadRecord(left, right, recordId, 2);
    EXPECT_FLOAT_EQ((rigidIsRight ? left : right).GetDataFloat("old_CZ", NAN), std::stof(typed));
    // Back to the rigid eye, which keeps the track it showed.
    Named<QPushButton>(*Editor, "LabelEyeDisabled")->click();
    ASSERT_EQ(Editor->GetEyeEnabled()->LensType(), 0);
  }
}

// A rigid follow-up's rotation with a biomicroscopy answer stored beside it: the record opens at follow-up 2,
// goes to follow-up 1 and back, and each step saves; only the practitioner's own typing changes it.
TEST_F(StoredTracks, ARigidFollowUpKeepsTheRotationNobodyTyped) {
  struct TCase {
    const char* Name;
    float First, Second;  // the rotations of follow-ups 1 and 2 (NaN: none)
  };
  const std::vector<TCase> cases = {
      {"both set", 5, 12},
      {"only the earlier one", 5, NAN},
      {"only the last one", NAN, 12},
  };
  const auto same = [](float A, float B) { return (std::isnan(A) && std::isnan(B)) || A == B; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Editor->Init(WearerId, 0, UserId, 1);
    ASSERT_NO_FATAL_FAILURE(TypeEye(0, lmJovDS, nullptr));
    const int recordId = StoreThreeTracks([&](TEyeData& Eye, int Position) {
      Eye.SetDataFloat("BioValuesRotation", Position == 1 ? c.First : c.Second);
      Eye.SetDataInteger("BioValuesMobility", Position);
    });
    Editor->CloseNotes();
    Editor->Init(WearerId, recordId, UserId, 1);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 2);
    auto& frame = *qobject_cast<TFrameRigidN*>(Editor->EyeRecord()->ActiveFrame());
    EXPECT_TRUE(same(frame.EditRotation->Value(), c.Second));
    Editor->SaveRecord(true);
    EXPECT_TRUE(same(StoredRotation(recordId, 2), c.Second)) << StoredRotation(recordId, 2);

    ClickTab(1);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 1);
    EXPECT_TRUE(same(frame.EditRotation->Value(), c.First));
    ClickTab(2);
    ASSERT_EQ(Editor->GetEyeEnabled()->Position, 2);
    EXPECT_TRUE(same(frame.EditRotation->Value(), c.Second));
    Editor->SaveRecord(true);
    EXPECT_TRUE(same(StoredRotation(recordId, 1), c.First)) << StoredRotation(recordId, 1);
    EXPECT_TRUE(same(StoredRotation(recordId, 2), c.Second)) << StoredRotation(recordId, 2);

    // What is typed is what is stored, also when another track is chosen before the editor is left.
    Type(frame.EditRotation, "8");
    Editor->SaveRecord(true);
    EXPECT_FLOAT_EQ(StoredRotation(recordId, 2), 8.0F);
    frame.EditRotation->setFocus();
    frame.EditRotation->selectAll();
    QTest::keyClicks(frame.EditRotation, "9");
    ClickTab(1);
    EXPECT_TRUE(same(StoredRotation(recordId, 1), c.First)) << StoredRotation(recordId, 1);
    EXPECT_FLOAT_EQ(StoredRotation(recordId, 2), 9.0F);
  }
}

}  // namespace
