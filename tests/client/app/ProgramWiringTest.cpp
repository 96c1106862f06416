// The shipped program's wiring: every hook of the record editor and of each lens frame the record editor builds is
// set; none is left to do nothing. (The main window's parts are interfaces: the compiler sees that each is there.)
#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClientWiring.h"
#include "UnitClientModuleVusk.h"
#include "UnitFrameRecord.h"
#include "UnitOrthokN.h"
#include "UnitRecord.h"
#include "RecordTracks.h"

namespace {

// A hook of the table: its name and whether it is set.
using THookTable = std::vector<std::pair<const char*, bool>>;

void ExpectAllSet(const THookTable& Hooks, const std::string& Owner) {
  for (const auto& [name, set] : Hooks) EXPECT_TRUE(set) << Owner << "::" << name << " is left empty";
}

class ProgramWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's settings store and data folder stay in the test's own folder.
    setenv("XDG_CONFIG_HOME", QDir::temp().filePath("tessalune-wiring-test/config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", QDir::temp().filePath("tessalune-wiring-test/data").toLocal8Bit().constData(), 1);
    Wiring = std::make_unique<TClientWiring>(Module, Settings);
  }

  TClientModuleVusk Module;
  TSettings Settings;
  std::unique_ptr<TClientWiring> Wiring;
};

}  // namespace

TEST_F(ProgramWiring, TheRecordEditorAndEveryLensFrameItBuildsHaveTheirLinksSet) {
  const std::unique_ptr<IRecordEditor> editor = Wiring->Dialogs.CreateRecordEditor();
  auto* record = qobject_cast<TFrameRecord*>(editor->Widget());
  ASSERT_NE(record, nullptr) << "the program's record editor is not the record editor";
  ExpectAllSet({{"TopographyImport", bool(record->TopographyImport)},
                {"ImportEyeTopography", bool(record->ImportEyeTopography)},
                {"DeleteEyeTopography", bool(record->DeleteEyeTopography)},
                {"OnRequestClose", bool(record->OnRequestClose)},
                {"Clock", bool(record->Clock)},
                {"OrderDialog", record->OrderDialog != nullptr},
                {"Tracks.CheckTopographerReady", bool(record->Tracks().CheckTopographerReady)}},
               "TFrameRecord");

  // The frames as the record editor makes them: from the program's record parts, linked to one record's dialogs.
  IRecordParts& parts = Wiring->RecordParts;
  const std::unique_ptr<ISharedFittingDialogs> dialogs = parts.MakeFittingDialogs();
  for (int family : {0, 1, 2})
    for (int track : {0, 1}) {
      const std::string where = "family " + std::to_string(family) + ", track " + std::to_string(track);
      SCOPED_TRACE(where);
      const std::unique_ptr<TFrameLens> frame = parts.MakeLensFrame(family, track);
      ASSERT_NE(frame, nullptr);
      dialogs->ConnectFrame(*frame);
      EXPECT_EQ(frame->LensDialogs(), dynamic_cast<ILensFrameDialogs*>(dialogs.get()))
          << "the frame's buttons open no dialog of the record";
      if (auto* n = qobject_cast<TFrameOrthokN*>(frame.get())) {
        EXPECT_EQ(n->FollowUpDialogs(), dynamic_cast<IOrthokFollowUpDialogs*>(dialogs.get()))
            << "TFrameOrthokN opens no dialog of the record";
      }
    }
}
