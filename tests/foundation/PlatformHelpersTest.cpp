// The platform layer: data folder, registry store, named mutex and busy marker, processes, dialogs, version.
#include "PlatformTestEnvironment.h"

#include "NamedMutex.h"
#include "NetworkAddresses.h"
#include "PlatformExtensions.h"
#include "Processes.h"
#include "RegistryStore.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitDialogs.h"
#include "UnitFileInfos.h"
#include "UnitFileLauncher.h"
#include "UnitTranslations.h"
#include "XdgFolders.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <chrono>
#include <fstream>
#include <set>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as an empty string, just like an empty one, so a test that
// cares about the difference also checks that the file exists. Binary mode keeps the bytes as they
// are.
std::string ReadFile(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders first, so a test can plant a store file before any other code has
// created its folder. The stream is a temporary that closes at the end of the statement, so the
// text is in the file when the call returns.
void WriteFile(const fs::path& File, const std::string& Text) {
  fs::create_directories(File.parent_path());
  std::ofstream(File, std::ios::binary) << Text;
}

// Waits until a helper process has created its ready file.
bool WaitForFile(const fs::path& File, std::chrono::milliseconds Timeout = 10s) {
  auto deadline = std::chrono::steady_clock::now() + Timeout;
  // The file is looked for before the clock is read, so even a timeout of zero gives one check. A
  // steady clock keeps the wait right when the system time is changed.
  while (!fs::exists(File)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

// ---- data folder and address ----------------------------------------------------------------------------

using DataFolderTest = PlatformTestEnvironment;

TEST_F(DataFolderTest, CreatesBothLevelsPrivateAndWithoutTrailingSeparator) {
  std::string folder = GetDataFolder();
  EXPECT_EQ(folder, DataFolder().string());
  // The fixture creates only the "data" folder above these two levels, so both must come from
  // GetDataFolder, each with access for the owner alone.
  for (const fs::path& level : {DataFolder().parent_path(), DataFolder()}) {
    struct stat st {};
    ASSERT_EQ(stat(level.c_str(), &st), 0) << level;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
  }
  // Removes the upper of the two levels as well, so the next call has to rebuild both and cannot
  // rely on having created them once.
  fs::remove_all(DataFolder().parent_path());
  EXPECT_EQ(GetDataFolder(), folder);  // created again at the next call
  EXPECT_TRUE(fs::is_directory(DataFolder()));
}

TEST_F(DataFolderTest, ReportsAFolderThatCannotBeCreated) {
  WriteFile(Root / "file", "x");
  // A path below a plain file cannot become a folder for any user, root included, which taking
  // away permissions would not guarantee. TearDown puts the variable back.
  setenv("XDG_DATA_HOME", (Root / "file").c_str(), 1);
  EXPECT_THROW(GetDataFolder(), std::system_error);
}

TEST(LocalAddressTest, FirstUpNonLoopbackIPv4) {
  sockaddr_in loopback{}, down{}, up{}, later{};
  sockaddr_in6 v6{};
  for (auto [address, text] :
       {std::pair{&loopback, "127.0.0.1"}, {&down, "10.0.0.1"}, {&up, "192.168.1.7"}, {&later, "192.168.1.8"}}) {
    address->sin_family = AF_INET;
    inet_pton(AF_INET, text, &address->sin_addr);
  }
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
  char lo[] = "lo", eth[] = "eth0";
  // A hand-built list in place of the one getifaddrs gives, so the result does not depend on the
  // machine's network. Each entry before the expected one fails one condition: the first is
  // loopback, the second is IPv6, the third is not up. The last entry would qualify too and shows
  // that the first match wins.
  ifaddrs items[5] = {};
  auto fill = [](ifaddrs& item, char* name, void* address, unsigned flags, ifaddrs* next) {
    item.ifa_name = name;
    item.ifa_addr = static_cast<sockaddr*>(address);
    item.ifa_flags = flags;
    item.ifa_next = next;
  };
  fill(items[0], lo, &loopback, IFF_UP | IFF_LOOPBACK, &items[1]);
  fill(items[1], eth, &v6, IFF_UP, &items[2]);
  fill(items[2], eth, &down, 0, &items[3]);
  fill(items[3], eth, &up, IFF_UP, &items[4]);
  fill(items[4], eth, &later, IFF_UP, nullptr);
  EXPECT_EQ(FirstNonLoopbackIPv4(&items[0]), "192.168.1.7");
  // Ends the list after its second entry, so no entry qualifies and the answer is an empty text,
  // as for a null list.
  items[1].ifa_next = nullptr;  // loopback and IPv6 only
  EXPECT_EQ(FirstNonLoopbackIPv4(&items[0]), "");
  EXPECT_EQ(FirstNonLoopbackIPv4(nullptr), "");
}

TEST(LocalAddressTest, IsAnIPv4Address) {
  in_addr address{};
  std::string text = GetLocalIPAddress();
  // inet_pton returns 1 only for a complete dotted address and 0 for an empty text, so this also
  // requires that some address was found.
  EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &address), 1) << text;
}

// ---- registry store ------------------------------------------------------------------------------------

using RegistryStoreTest = PlatformTestEnvironment;

TEST_F(RegistryStoreTest, KeepsTypedValuesAcrossStoresAndRefusesTheWrongType) {
  TRegistryStore store = TRegistryStore::CurrentUser();
  EXPECT_EQ(store.File(), StoreFile());
  // Asking for a key that was never written is no error: it does not exist and reads as a key
  // without values.
  EXPECT_FALSE(store.KeyExists("\\Software\\Ostrevane\\Tessalune\\"));
  EXPECT_TRUE(store.ReadKey("\\Software\\Ostrevane\\Tessalune\\").Values().empty());
  store.UpdateKey("\\Software\\Ostrevane\\Tessalune\\", [](TRegistryKeyValues& values) {
    values.WriteString("MainIP", "192.168.1.20");
    values.WriteInteger("AppType", -7);
    values.WriteBool("StartFullScreen", true);
  });
  struct stat st {};
  ASSERT_EQ(stat(StoreFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second store object and the key spelled without its outer backslashes must lead to the same
  // values, so both spellings name one key.
  TRegistryKeyValues values = TRegistryStore::CurrentUser().ReadKey("Software\\Ostrevane\\Tessalune");
  EXPECT_EQ(values.ReadString("MainIP"), "192.168.1.20");
  EXPECT_EQ(values.ReadInteger("AppType"), -7);
  EXPECT_TRUE(values.ReadBool("StartFullScreen"));
  // No conversion is tried between text and number, and a missing name raises the same exception
  // type as a wrong type.
  EXPECT_THROW(values.ReadInteger("MainIP"), ERegistryException);
  EXPECT_THROW(values.ReadString("AppType"), ERegistryException);
  EXPECT_THROW(values.ReadString("Missing"), ERegistryException);
  EXPECT_TRUE(store.ReadKey("Software\\Other").Values().empty());
}

TEST_F(RegistryStoreTest, ABrokenFileIsKeptAsideAndReportedOnce) {
  std::vector<std::string> reports;
  // The reporter is replaced for the whole process and refers to the local list, so the previous
  // one must be back in place before this test returns.
  auto previous = SetRegistryProblemReporter([&](const std::string& message) { reports.push_back(message); });
  struct Case {
    const char* Name;
    const char* Text;
  };
  // Nested far deeper than any store, with a member after the deep one: set aside, not a stack overflow.
  const std::string deep =
      "{\"K\": {\"AppType\": " + std::string(100000, '[') + std::string(100000, ']') + "}, \"L\": {}}";
  // Each text breaks a different rule: unfinished JSON, a value without its type, a number too
  // large, a list where an object belongs, and nesting beyond the limit. 4294967296 is 2 to the
  // power 32; cut to 32 bits it would pass as 0, so the range has to be checked before narrowing.
  for (const Case& c : {Case{"not JSON", "{\"Software\\\\Ostrevane\\\\Tessalune\": {"},
                        Case{"no type", "{\"K\": {\"AppType\": {\"value\": 1}}}"},
                        Case{"out of range", "{\"K\": {\"AppType\": {\"type\": \"integer\", \"value\": 4294967296}}}"},
                        Case{"array", "[1, 2]"}, Case{"nested too deep", deep.c_str()}}) {
    SCOPED_TRACE(c.Name);
    reports.clear();
    // Starts each case with an empty folder; otherwise the files set aside by earlier cases would
    // add to the count below.
    fs::remove_all(StoreFile().parent_path());
    WriteFile(StoreFile(), c.Text);
    TRegistryStore store = TRegistryStore::CurrentUser();
    EXPECT_TRUE(store.ReadKey("K").Values().empty());
    // The first read moved the broken file away, so the second finds no file and has nothing to
    // report: two reads, one message.
    EXPECT_TRUE(store.ReadKey("K").Values().empty());
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(fs::exists(StoreFile()));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(StoreFile().parent_path()))
      if (entry.path().filename().string().rfind("HKEY_CURRENT_USER.json.broken-", 0) == 0) {
        ++aside;
        // The file set aside must hold the original bytes, so nothing the user had is lost.
        EXPECT_EQ(ReadFile(entry.path()), c.Text);
      }
    EXPECT_EQ(aside, 1);
    // The store must be usable straight after the broken file was moved, without a new store
    // object.
    store.UpdateKey("K", [](TRegistryKeyValues& values) { values.WriteInteger("AppType", 1); });
    EXPECT_EQ(store.ReadKey("K").ReadInteger("AppType"), 1);
  }
  SetRegistryProblemReporter(previous);
}

TEST_F(RegistryStoreTest, AFailedWriteThrowsAndLeavesTheFileAsItWas) {
  TRegistryStore store = TRegistryStore::CurrentUser();
  store.UpdateKey("K", [](TRegistryKeyValues& values) { values.WriteString("A", "1"); });
  const std::string before = ReadFile(StoreFile());
  // A file size limit makes the write fail for any user, root included.
  signal(SIGXFSZ, SIG_IGN);
  // Since SIGXFSZ is ignored, a write past the limit returns an error instead of ending the
  // process. Only the soft limit is lowered, so the old value can be restored without special
  // rights.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // The one-letter value written above fits well within 4096 bytes, while the 10000 characters
  // below cannot.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(
      store.UpdateKey("K", [](TRegistryKeyValues& values) { values.WriteString("A", std::string(10000, 'x')); }),
      ERegistryException);
  // Lifted before the checks, because the limit holds for every file this process writes, not just
  // the store.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(ReadFile(StoreFile()), before);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(StoreFile().parent_path())) ++files;
  EXPECT_EQ(files, 2);  // the store and its lock file: no temporary file left behind
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int count = 60;
  // Both processes change the same key, each with names of its own prefix. If an update read,
  // changed and wrote the file without keeping the other process out, one would write back an old
  // copy and drop the other's values.
  int other =
      SpawnProcess({PLATFORM_TEST_HELPER, "store-write", "Software\\Ostrevane\\Tessalune", "b", std::to_string(count)});
  ASSERT_GT(other, 0);
  TRegistryStore store = TRegistryStore::CurrentUser();
  for (int i = 0; i < count; ++i)
    store.UpdateKey("Software\\Ostrevane\\Tessalune",
                    [&](TRegistryKeyValues& values) { values.WriteInteger("a" + std::to_string(i), i); });
  // The helper has to finish before the key is read, or its last values could still be missing.
  // Its exit status also tells whether its own writes succeeded.
  ASSERT_EQ(WaitForProcess(other), 0);
  TRegistryKeyValues values = store.ReadKey("Software\\Ostrevane\\Tessalune");
  // 60 names starting with "a" and 60 starting with "b" make 120 values.
  EXPECT_EQ(values.Values().size(), 2u * count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(values.ReadInteger("a" + std::to_string(i)), i);
    EXPECT_EQ(values.ReadInteger("b" + std::to_string(i)), i);
  }
}

// ---- named mutex and busy marker -----------------------------------------------------------------------

using NamedMutexTest = PlatformTestEnvironment;

TEST_F(NamedMutexTest, ExistsWhileOpenAndTellsTheSecondOpener) {
  const std::string name = "[{11111111-2222-3333-4444-555555555555}]";
  EXPECT_FALSE(TNamedMutex::Exists(name));
  {
    // The inner block sets the lifetime: the name exists as long as an object has it open, and it
    // must be gone once both are destroyed.
    TNamedMutex first(name);
    EXPECT_FALSE(first.AlreadyExisted());
    EXPECT_TRUE(TNamedMutex::Exists(name));
    TNamedMutex second(name);
    EXPECT_TRUE(second.AlreadyExisted());
    // Opening does not own: both can take it in turn.
    EXPECT_TRUE(first.Wait(0ms));
    // Both objects live in the same thread, yet the second wait fails: ownership belongs to the
    // object that waited, not to its thread.
    EXPECT_FALSE(second.Wait(50ms));
    first.Release();
    // The second object still owns the mutex when the block ends, and the name has to disappear
    // all the same.
    EXPECT_TRUE(second.Wait(0ms));
  }
  EXPECT_FALSE(TNamedMutex::Exists(name));
}

TEST_F(NamedMutexTest, WithoutARuntimeFolderTheLocksGoToAPrivateFolderInTmp) {
  unsetenv("XDG_RUNTIME_DIR");
  // This folder lies outside Root and is shared by all runs of the same user. TearDown does not
  // remove it, so the test cleans up its own files there.
  const fs::path expected = "/tmp/tessalune-" + std::to_string(getuid());
  EXPECT_EQ(XdgRuntimeDir(), expected);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in this place would fail the directory check
  // even if it led to a directory.
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The process id keeps parallel runs apart, since they share the folder in /tmp.
  const std::string name = "fallback-" + std::to_string(getpid());
  {
    TNamedMutex mutex(name);
    EXPECT_TRUE(TNamedMutex::Exists(name));
  }
  EXPECT_FALSE(TNamedMutex::Exists(name));
  // Has to happen while XDG_RUNTIME_DIR is still unset, because BasePath must lead to the same
  // fallback folder as when the mutex was opened.
  for (const char* extension : {".exists", ".owner", ".guard"})
    fs::remove(TNamedMutex::BasePath(name).string() + extension);
}

TEST_F(NamedMutexTest, BusyMarkerHeldByAnotherProcess) {
  const fs::path ready = Root / "ready";
  // The helper is asked to hold the marker for 1500 ms. That is longer than the 100 ms wait below,
  // which must fail, and shorter than the 10 s wait, which must succeed.
  int other = SpawnProcess({PLATFORM_TEST_HELPER, "hold-mutex", BusyMutexName, ready.string(), "1500"});
  ASSERT_GT(other, 0);
  // Without this wait the test could take the marker before the helper does, and the first call
  // below would succeed.
  ASSERT_TRUE(WaitForFile(ready));
  EXPECT_TRUE(TNamedMutex::Exists(BusyMutexName));
  int owner = 0;
  EXPECT_FALSE(SetBusyMutex(true, &owner, 100ms));  // busy: reported, no freeze
  EXPECT_TRUE(SetBusyMutex(true, &owner, 10s));     // taken once the other one releases it
  // With the helper ended, only this process can keep the marker in existence, which gives the
  // next check its meaning.
  ASSERT_EQ(WaitForProcess(other), 0);
  EXPECT_TRUE(TNamedMutex::Exists(BusyMutexName));  // we hold it now
  EXPECT_TRUE(SetBusyMutex(false, &owner));
  EXPECT_FALSE(TNamedMutex::Exists(BusyMutexName));
}

TEST_F(NamedMutexTest, BusyMarkerCallsThatDoNothing) {
  // No owner is a caller's mistake, not a marker taken: refused, and nothing exists.
  EXPECT_THROW(SetBusyMutex(false, nullptr), std::invalid_argument);
  EXPECT_THROW(SetBusyMutex(true, nullptr), std::invalid_argument);
  EXPECT_FALSE(TNamedMutex::Exists(BusyMutexName));
  int owner = 0;
  // Releasing a marker that was not taken counts as success and must not create one on the way.
  EXPECT_TRUE(SetBusyMutex(false, &owner));  // release before any take
  EXPECT_FALSE(TNamedMutex::Exists(BusyMutexName));
  // A link program that only opens the marker (it never owns it) does not keep the client waiting.
  const fs::path ready = Root / "ready";
  int other = SpawnProcess({PLATFORM_TEST_HELPER, "open-mutex", BusyMutexName, ready.string(), "300"});
  ASSERT_TRUE(WaitForFile(ready));
  // A wait of 0 ms succeeds only if the marker is free at once, although the helper has it open.
  EXPECT_TRUE(SetBusyMutex(true, &owner, 0ms));
  EXPECT_TRUE(SetBusyMutex(true, &owner, 0ms));  // a second take keeps the one marker
  // One release follows the two takes. Whether the marker still exists is not checked here, since
  // the helper may still have it open.
  EXPECT_TRUE(SetBusyMutex(false, &owner));
  EXPECT_EQ(WaitForProcess(other), 0);
}

// ---- processes -----------------------------------------------------------------------------------------

TEST(ProcessTest, RunProcessGivesTheExitStatus) {
  struct Case {
    std::vector<std::string> Command;
    int Status;
  };
  // The rows cover an exit code passed through, then -1 for whatever cannot be started: a missing
  // path, a name not found on the search path, an empty command. A program ended by a signal gives
  // 128 plus its number, as in a shell, so signal 9 gives 137.
  for (const Case& c :
       {Case{{"sh", "-c", "exit 3"}, 3}, Case{{"/bin/sh", "-c", "exit 0"}, 0}, Case{{"/nonexistent/program"}, -1},
        Case{{"no-such-program-tessalune"}, -1}, Case{{}, -1}, Case{{"sh", "-c", "kill -9 $$"}, 128 + 9}}) {
    EXPECT_EQ(RunProcess(c.Command), c.Status) << (c.Command.empty() ? "(empty)" : c.Command.back());
  }
  // Arguments reach the program as they are: no shell reads them.
  EXPECT_EQ(TFileLauncher::ExecAndWait("/bin/sh", {"-c", "test \"$0\" = 'a b; exit 9'", "a b; exit 9"}), 0);
  EXPECT_EQ(TFileLauncher::ExecAndWait("/bin/false"), 1);
}

TEST(ProcessTest, TheChildGetsNeitherOurDescriptorsNorOurSignalSettings) {
  int inherited = open("/dev/null", O_RDONLY);  // no close-on-exec
  // Descriptors 0 to 2 are the standard streams, which a child normally keeps, so the check only
  // means something for a higher number.
  ASSERT_GE(inherited, 3);
  // The shell looks in its own descriptor folder. A descriptor without close-on-exec survives exec
  // by default, so this passes only if it was closed for the child.
  EXPECT_EQ(RunProcess({"/bin/sh", "-c", "test ! -e /proc/self/fd/" + std::to_string(inherited)}), 0);
  close(inherited);
  // An ignored signal stays ignored across exec. If the child kept that setting, its kill would do
  // nothing and it would exit with 0 instead of 128 + 15 = 143.
  auto previous = signal(SIGTERM, SIG_IGN);
  EXPECT_EQ(RunProcess({"/bin/sh", "-c", "kill -TERM $$; exit 0"}), 128 + SIGTERM);
  signal(SIGTERM, previous);
}

TEST(ProcessTest, ProcessListCountsProgramsByName) {
  // The list starts with an entry to show that names are added after what the caller already has.
  std::vector<std::string> list{"kept"};
  GetRunningProcesses(list);
  EXPECT_EQ(list.front(), "kept");
  std::string self = fs::read_symlink("/proc/self/exe").filename().string();
  EXPECT_NE(std::find(list.begin(), list.end(), self), list.end());

  // A program name no other test uses, so parallel test runs do not disturb the counts.
  const std::string name = "TessaluneProbe" + std::to_string(getpid());
  // With a process id of two or more digits, the name is longer than the 15 characters Linux keeps
  // as a process's short name. Comparing with that short name alone would not find it.
  const fs::path program = fs::temp_directory_path() / name;
  fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
  std::string upper = name;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(IsProcessRunningMoreThan(name, 0));
  int first = SpawnProcess({program.string(), "5"});
  ASSERT_GT(first, 0);
  // Letter case and a trailing ".exe" must not matter, so names written the Windows way find the
  // same program.
  EXPECT_TRUE(IsProcessRunningMoreThan(upper, 0));
  EXPECT_TRUE(IsProcessRunningMoreThan(name + ".exe", 0));
  EXPECT_FALSE(IsProcessRunningMoreThan(name, 1));  // exactly one runs
  int second = SpawnProcess({program.string(), "5"});
  ASSERT_GT(second, 0);
  EXPECT_TRUE(IsProcessRunningMoreThan(name, 1));
  kill(first, SIGKILL);
  kill(second, SIGKILL);
  // Waiting also collects the ended children, so that they do not stay in the process table as
  // zombies.
  WaitForProcess(first);
  WaitForProcess(second);
  fs::remove(program);
  EXPECT_FALSE(IsWindowVisibleByCaption("Tomey"));
}

TEST(ProcessTest, OpenStartsAnExecutableWithItsArguments) {
  fs::path marker = fs::temp_directory_path() / ("tessalune-open-" + std::to_string(getpid()));
  // A file left by an earlier run with the same process id would make the wait below succeed
  // without any program having run.
  fs::remove(marker);
  EXPECT_TRUE(TFileLauncher::Open("/usr/bin/touch", {marker.string()}));
  // A true result from Open is not taken as proof; the file appears only once the program has
  // really run with its argument.
  EXPECT_TRUE(WaitForFile(marker));
  fs::remove(marker);
  EXPECT_FALSE(TFileLauncher::Open(""));
}

// ---- dialogs and version -------------------------------------------------------------------------------

namespace {
// Stands in for the real dialogs so that nothing appears on screen. It answers Yes, the opposite
// of what Confirm gives without any dialogs, so the two sources of an answer can be told apart.
class RecordingDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& Text, TMsgDlgType DialogType) override { Shown.push_back({Text, DialogType}); }
  bool AskYesNo(const std::string& Text) override { return Answer; }
  std::vector<std::pair<std::string, TMsgDlgType>> Shown;
  bool Answer = true;
};
}  // namespace

TEST(DialogsTest, ErrorTextAndDialogTypes) {
  std::runtime_error x("x");
  // No text: the heading in the interface language.
  SetLanguageFolder(std::filesystem::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
  const struct {
    uint32_t Language;
    std::string Heading;
  } languages[] = {{LanguageFrench, "Erreur imprévue"}, {LanguageEnglish, "Unexpected error"}};
  // A text that is empty or only blanks is replaced by the heading, while a text of its own takes
  // the heading's place. The exception's message follows on a new line after CR LF. For example,
  // no text with exception "x" gives the French heading, CR LF, then "x".
  for (const auto& l : languages) {
    SetTranslationLanguage(l.Language);
    EXPECT_EQ(ErrorDialogText("", nullptr), l.Heading);
    EXPECT_EQ(ErrorDialogText(" \t ", nullptr), l.Heading);
    EXPECT_EQ(ErrorDialogText("", &x), l.Heading + "\r\nx");
    EXPECT_EQ(ErrorDialogText("Échec", &x), "Échec\r\nx");
  }
  // The language is shared by the whole process, so it is set back to French for the tests that
  // follow.
  SetTranslationLanguage(LanguageFrench);

  auto recording = std::make_shared<RecordingDialogs>();
  auto previous = SetDialogs(recording);
  ShowInformation("i");
  ShowWarning("w");
  ShowError("Échec", &x);
  EXPECT_TRUE(Confirm("?"));
  // Four calls but three entries: Confirm goes through AskYesNo, which records nothing.
  ASSERT_EQ(recording->Shown.size(), 3u);
  EXPECT_EQ(recording->Shown[0], std::make_pair(std::string("i"), TMsgDlgType::mtInformation));
  EXPECT_EQ(recording->Shown[1], std::make_pair(std::string("w"), TMsgDlgType::mtWarning));
  EXPECT_EQ(recording->Shown[2], std::make_pair(std::string("Échec\r\nx"), TMsgDlgType::mtError));
  SetDialogs(nullptr);
  EXPECT_FALSE(Confirm("nobody answers"));  // standard error: No
  SetDialogs(previous);
}

// The short version is the first three parts. Three parts come back unchanged, and fewer than
// three throw instead of giving a partial version.
TEST(VersionTest, ShortAndFullVersions) {
  EXPECT_EQ(ShortVersionOf("2.3.14.120"), "2.3.14");
  EXPECT_EQ(ShortVersionOf("2.3.14"), "2.3.14");
  EXPECT_THROW(ShortVersionOf("2.3"), std::out_of_range);
  std::string version = GetProgramVersion();
  // Three dots mean four parts; the numbers themselves are left open, so a new version does not
  // break the test.
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
  EXPECT_EQ(GetShortProgramVersion(), ShortVersionOf(version));
}
