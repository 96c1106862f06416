// Quillet's arguments and its link file, byte for byte, in a private home; and the program itself.
#include <gtest/gtest.h>

#include "ScriptedDialogs.h"
#include "UnitDialogs.h"
#include "UnitQuillet.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// Handed to posix_spawn in the last test, so the child process sees the XDG_DATA_HOME that SetUp
// sets.
extern char** environ;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& File) {
  // A file that can't be opened gives an empty string, not an exception, so a missing link file
  // shows up as a failed comparison.
  std::ifstream in(File, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a private folder tree under /tmp, with XDG_DATA_HOME pointing into it and
// recording dialogs in place of the current ones. Run calls RunQuillet inside the test process,
// which is why Dialogs->Shown can tell what the user would have seen.
class Quillet : public ::testing::Test {
 protected:
  fs::path Home, Links, Install;
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> Previous;
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it picked.
    char pattern[] = "/tmp/quillet-test-XXXXXX";
    Home = mkdtemp(pattern);
    Links = Home / "Medmont Studio" / "Links";
    Install = Home / "Program Files" / "Tessalune";
    fs::create_directories(Links);
    fs::create_directories(Install);
    setenv("XDG_DATA_HOME", (Home / "data").c_str(), 1);
    // The dialogs are shared by the whole process; TearDown puts the earlier ones back, so later
    // tests don't report into this fixture's recorder.
    Previous = SetDialogs(Dialogs);
  }
  void TearDown() override {
    SetDialogs(Previous);
    // With an error code, remove_all reports a failed clean-up there and doesn't throw out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(Home, ec);
  }
  int Run(std::vector<std::string> Args) { return RunQuillet(Args, Install); }
};

}  // namespace

TEST_F(Quillet, InstallWritesTheLinkFileByteForByte) {
  ASSERT_EQ(Run({Links.string(), "1"}), 0);
  // Only two parts vary with the fixture: Command follows the install folder passed to RunQuillet,
  // and ExportPath follows XDG_DATA_HOME and ends in a slash. The rest is fixed text with CRLF
  // line breaks.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<Link xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
      "\t<DDEApplication>Tessalune</DDEApplication>\r\n"
      "\t<DDETopic>Main</DDETopic>\r\n"
      "\t<DDEMessage>%f</DDEMessage>\r\n"
      "\t<Command>" +
      (Install / "medmont" / "Relayster").string() +
      "</Command>\r\n"
      "\t<Arguments>%f</Arguments>\r\n"
      "\t<ExportPath>" +
      (Home / "data" / "Ostrevane" / "Tessalune" / "Medmont").string() +
      "/</ExportPath>\r\n"
      "\t<ExportName>TessaluneExport</ExportName>\r\n"
      "\t<Text>Export Tessalune</Text>\r\n"
      "\t<Tooltip>Extract patient name, flat K, and average curvature from E300 data</Tooltip>\r\n"
      "\t<IconFile />\r\n"
      "\t<ExportableItems>\r\n"
      "\t\t<ExportType>E300Exam</ExportType>\r\n"
      "\t</ExportableItems>\r\n"
      "\t<Flags />\r\n"
      "</Link>";
  EXPECT_EQ(ReadFile(Links / "Tessalune.linksettings"), expected);  // no BOM, no final line break
  // SetUp creates neither this folder nor the export folder, so finding them proves that the
  // install made them.
  EXPECT_TRUE(fs::is_directory(Install / "medmont"));
  EXPECT_TRUE(fs::is_directory(Home / "data" / "Ostrevane" / "Tessalune" / "Medmont"));
  EXPECT_TRUE(Dialogs->Shown.empty());

  // A second install replaces the file; remove deletes it; remove again does nothing.
  ASSERT_EQ(Run({Links.string(), "1"}), 0);
  EXPECT_EQ(ReadFile(Links / "Tessalune.linksettings"), expected);
  ASSERT_EQ(Run({Links.string(), "2"}), 0);
  EXPECT_FALSE(fs::exists(Links / "Tessalune.linksettings"));
  ASSERT_EQ(Run({Links.string(), "2"}), 0);
  EXPECT_TRUE(Dialogs->Shown.empty());
}

TEST_F(Quillet, ArgumentTable) {
  // Accented letters are spelled as UTF-8 bytes. A hex escape swallows every hex digit that
  // follows it, so the next letter must not be one of a to f; here it is a t.
  const std::string count = "Le nombre de param\xC3\xA8tres est incorrect.";
  const std::string first = "Le premier param\xC3\xA8tre est incorrect (pas un nom de dossier).";
  const std::string second = "Le second param\xC3\xA8tre est incorrect (doit \xC3\xAAtre 1 ou 2).";
  // This folder really exists, so its case below is refused for the asterisk in the name and not
  // because the folder is missing.
  fs::create_directories(Home / "star*");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, count},
      {{Links.string()}, count},
      {{Links.string(), "1", "x"}, count},
      {{(Home / "missing").string(), "1"}, first},
      {{(Home / "star*").string(), "1"}, first},
      {{(Links / "..").string() + "/Links?", "1"}, first},
      {{Links.string(), "3"}, second},
      {{Links.string(), " 1"}, second},
      {{Links.string(), ""}, second},
  };
  for (const auto& [args, message] : cases) {
    // The recorder accumulates messages; emptying it per case lets the comparison demand exactly
    // one message, the right one.
    Dialogs->Shown.clear();
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(Dialogs->Shown, std::vector<std::string>{message});
    EXPECT_FALSE(fs::exists(Links / "Tessalune.linksettings"));
  }
}

TEST_F(Quillet, WriteFailureIsReported) {
  // Opening a folder for writing fails for every user, even root, whereas withdrawn write
  // permission would not stop root.
  fs::create_directories(Links / "Tessalune.linksettings");  // a folder where the file should go
  EXPECT_EQ(Run({Links.string(), "1"}), 1);
  ASSERT_EQ(Dialogs->Shown.size(), 1u);
}

// Runs the built program as its own process, so the recording dialogs can't observe it and only
// the exit status and the file count. The expected Command lies under the distribution folder, not
// under the fixture's Install.
TEST_F(Quillet, InstalledProgramWritesTheFile) {
  const std::string program = std::string(TESSALUNE_DIST_DIR) + "/Quillet";
  std::string links = Links.string(), mode = "1";
  char* argv[] = {const_cast<char*>(program.c_str()), links.data(), mode.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  // Waiting comes before reading: the link file is complete only once the child has ended.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string text = ReadFile(Links / "Tessalune.linksettings");
  EXPECT_NE(text.find("\t<Command>" + std::string(TESSALUNE_DIST_DIR) + "/medmont/Relayster</Command>"),
            std::string::npos);
}
