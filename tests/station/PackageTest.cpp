// The install tree and the Debian package built from this build folder: what they install where, and the
// package's programs run from the unpacked tree as they run from build/dist.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ServerProcess.h"
#include "StationSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string Root = "opt/ostrevane/tessalune/";

// What the install folder holds, beside one another.
const std::vector<std::string> TreeFiles = {
    "Tessalune",          "TessaluneServer",       "Quillet",           "TessaluneBackup",    "tessalune-station",
    "libTessaluneEcc.so", "languages/English.lng", "medmont/Relayster", "keratron/Relayster", "pictures/Tessalune.svg"};
// And what goes to the desktop's places.
const std::vector<std::string> DesktopFiles = {"applications/ostrevane-tessalune.desktop",
                                               "mime/packages/ostrevane-tessalune.xml",
                                               "icons/hicolor/scalable/apps/ostrevane-tessalune.svg"};

// The output of a shell command line (the paths it names are the test's own folders).
std::string Shell(const std::string& Command, int* Status = nullptr) {
  std::string out;
  if (FILE* pipe = ::popen((Command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    const int status = ::pclose(pipe);
    if (Status) *Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return out;
}

std::string Quoted(const fs::path& Path) { return "'" + Path.string() + "'"; }

// What the server of a folder answers to Version, started on a station of its own.
std::string VersionOf(const fs::path& Folder, const fs::path& Home) {
  fs::create_directories(Home);
  TServerProcess server(Home, 0, Folder / "TessaluneServer");
  server.Start();
  if (!server.WaitReady()) return "no answer: " + FileText(Home / "stderr.txt");
  const auto answer = server.Client().Get("/datasnap/rest/TServerMethodsVusk/Version");
  return answer && answer->Status == 200 ? answer->Body : "no answer: " + FileText(Home / "stderr.txt");
}

}  // namespace

TEST(DebianPackage, InstallsTheProgramsTogetherAndTheLauncherInItsSystemPlaces) {
  TTempFolder work;
  int status = -1;
  const std::string log = Shell("cd " + Quoted(TESSALUNE_BUILD_DIR) + " && " + Quoted(TESSALUNE_CPACK) + " -G DEB -B " +
                                    Quoted(work.Path / "out"),
                                &status);
  ASSERT_EQ(status, 0) << log;
  std::vector<fs::path> packages;
  for (const auto& entry : fs::directory_iterator(work.Path / "out"))
    if (entry.path().extension() == ".deb") packages.push_back(entry.path());
  ASSERT_EQ(packages.size(), 1u) << log;
  const fs::path deb = packages.front();

  std::set<std::string> files;
  {
    std::istringstream list(Shell("dpkg-deb -c " + Quoted(deb) + " | awk '{print $6}'"));
    for (std::string line; std::getline(list, line);)
      if (!line.empty() && line.back() != '/') files.insert(line.substr(line.starts_with("./") ? 2 : 0));
  }
  for (const std::string& file : TreeFiles) EXPECT_TRUE(files.count(Root + file)) << file << " is not in the package";
  for (const std::string& file : DesktopFiles)
    EXPECT_TRUE(files.count("usr/share/" + file)) << file << " is not in the package";
  for (const std::string& file : files)
    EXPECT_TRUE(file.starts_with(Root) || file.starts_with("usr/share/")) << file << " lies outside its places";

  // The dependencies are Debian's package names: every one is known to this Debian system.
  const std::string depends = Shell("dpkg-deb -f " + Quoted(deb) + " Depends");
  std::set<std::string> depended;
  std::istringstream names(depends);
  for (std::string name; std::getline(names, name, ',');) {
    name.erase(0, name.find_first_not_of(" \n"));
    name = name.substr(0, name.find_first_of(" (\n"));
    if (name.empty()) continue;
    depended.insert(name);
    int known = -1;
    Shell("dpkg-query -W " + name, &known);
    EXPECT_EQ(known, 0) << name << " is no installed Debian package";
  }
  // What the interface needs beyond the libraries: the desktop's platform plugins and Qt's French texts.
  for (const char* needed : {"libqt6widgets6", "qt6-qpa-plugins", "qt6-translations-l10n"})
    EXPECT_TRUE(depended.count(needed)) << needed << " is not in Depends: " << depends;

  const fs::path tree = work.Path / "tree";
  ASSERT_EQ(Shell("dpkg-deb -x " + Quoted(deb) + " " + Quoted(tree), &status), "");
  const fs::path folder = tree / Root;
  // Every program and library finds the libraries it links.
  for (const char* program : {"Tessalune", "TessaluneServer", "Quillet", "TessaluneBackup", "tessalune-station",
                              "libTessaluneEcc.so", "medmont/Relayster", "keratron/Relayster"}) {
    const std::string ldd = Shell("ldd " + Quoted(folder / program), &status);
    EXPECT_EQ(status, 0) << program << ldd;
    EXPECT_EQ(ldd.find("not found"), std::string::npos) << program << "\n" << ldd;
  }
  const std::string desktop = FileText(tree / "usr/share/applications/ostrevane-tessalune.desktop");
  EXPECT_NE(desktop.find("Exec=\"/" + Root + "Tessalune\" %f\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("MimeType=application/x-tessalune-record;"), std::string::npos) << desktop;
  EXPECT_NE(FileText(tree / "usr/share/mime/packages/ostrevane-tessalune.xml").find("<glob pattern=\"*.tzr\"/>"),
            std::string::npos);

  // The unpacked programs answer as those of build/dist.
  const std::string version = VersionOf(TESSALUNE_DIST_DIR, work.Path / "dist-station");
  EXPECT_NE(version.find("{\"result\":[\""), std::string::npos) << version;
  EXPECT_EQ(VersionOf(folder, work.Path / "package-station"), version);
  const TStation station{work.Path / "set-up"};
  const TRun setup = station.Setup({"secondary", "--master", "127.0.0.1", "--key", std::string(64, 'c')}, folder);
  EXPECT_EQ(setup.Status, 0) << setup.Err;
  EXPECT_EQ(station.Values().ReadString("MainIP"), "127.0.0.1");
}

TEST(InstallTree, CmakeInstallLaysOutTheProgramsUnderThePrefixGiven) {
  TTempFolder work;
  int status = -1;
  const std::string log = Shell("DESTDIR=" + Quoted(work.Path) + " " + Quoted(TESSALUNE_CMAKE) + " --install " +
                                    Quoted(TESSALUNE_BUILD_DIR) + " --prefix /srv/tessalune",
                                &status);
  ASSERT_EQ(status, 0) << log;
  for (const std::string& file : TreeFiles)
    EXPECT_TRUE(fs::is_regular_file(work.Path / "srv/tessalune" / file)) << file << "\n" << log;
  for (const std::string& file : DesktopFiles)
    EXPECT_TRUE(fs::is_regular_file(work.Path / "usr/share" / file)) << file << "\n" << log;
  const std::string desktop = FileText(work.Path / "usr/share/applications/ostrevane-tessalune.desktop");
  EXPECT_NE(desktop.find("Exec=\"/srv/tessalune/Tessalune\" %f\n"), std::string::npos) << desktop;
}
