// The station set-up command as the installation runs it: what it writes into the settings store, and what it
// refuses with nothing written.
#include <gtest/gtest.h>

#include <set>

#include "StationSupport.h"

namespace {

// 64 hexadecimal digits, the length the command accepts. It differs from KeyB, so a test can tell
// a kept key from a newly written one.
const std::string KeyA(64, 'a');
// Mixes small and capital letters, so comparing it with the stored key also shows that its case is
// kept. Cutting one character gives the 63 of the short key case.
const std::string KeyB = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

// A station set up before: a secondary station of 10.0.0.5, in English.
const std::string EarlierStore = R"({
  "Software\\Ostrevane\\Tessalune": {
    "AppType": { "type": "integer", "value": 2 },
    "Language": { "type": "string", "value": "en" },
    "MainIP": { "type": "string", "value": "10.0.0.5" },
    "ServerKey": { "type": "string", "value": ")" +
                                 KeyA + R"(" }
  }
}
)";

// One row of the table below. The members after Status have defaults, so a row can stop early;
// rows that expect a refusal fill role, address and key with 0 and empty texts, which are then not
// looked at.
struct TCase {
  const char* Name;
  std::vector<std::string> Arguments;
  // Raw file text, not values, so that a row can also give a store that is broken JSON.
  std::string Before;  // the store before; empty: none
  // 0 when the station is set up, 1 when a value or the store is refused, 2 when the arguments
  // themselves do not fit together, such as a secondary station without its key.
  int Status;
  // What the store holds afterwards (when Status is 0): role, master address, key.
  int Role = 0;
  // Empty means that the value must be absent from the store, not stored as an empty text.
  std::string MasterIP, Key;
  std::string Says;  // a part of the message
  // The store's mode before (0: as the test writes it), and whether the store is a link to a file elsewhere.
  std::filesystem::perms Mode = std::filesystem::perms::none;
  // When set, Mode applies to the file the link points to.
  bool Linked = false;
};

// The names in a folder, compared before and after a run to catch files left behind. A folder that
// cannot be opened gives an empty set, because the error code turns the iterator into the end.
std::set<std::string> FilesOf(const std::filesystem::path& Folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, ec))
    // The lock file is the store's own, made by any reader.
    if (entry.path().extension() != ".lock") names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

// Each row prepares a store in a home of its own, runs the command once and compares the result.
// The checks on link, mode and neighbouring files come first, since they hold for success and
// refusal alike; then a refusal must have left everything as it was, and a success must show the
// expected values, both in the raw store and through the settings class the programs use.
TEST(StationCommand, WritesTheRoleOrRefusesWithNothingWritten) {
  const std::string host = "192.168.1.20";
  // clang-format off
  const std::vector<TCase> cases = {
      {"master on a fresh station", {"master"}, "", 0, 1, "", "", "TessaluneServer makes it when it first starts"},
      {"master over a secondary station keeps the rest", {"master"}, EarlierStore, 0, 1, "10.0.0.5", KeyA,
       "it is there already"},
      {"master unless set, on a fresh station", {"master", "--unless-set"}, "", 0, 1, "", "", ""},
      {"master unless set leaves a secondary station", {"master", "--unless-set"}, EarlierStore, 0, 2, "10.0.0.5",
       KeyA, "a secondary station already"},
      {"secondary by address", {"secondary", "--master", host, "--key", KeyB}, "", 0, 2, host, KeyB,
       "master station 192.168.1.20"},
      {"secondary by name, over an earlier set-up", {"secondary", "--key", KeyB, "--master", "poste-1.cabinet"},
       EarlierStore, 0, 2, "poste-1.cabinet", KeyB, ""},
      {"secondary by IPv6 address: the server listens on IPv4", {"secondary", "--master", "fe80::1", "--key", KeyB},
       EarlierStore, 1, 0, "", "", "listens on IPv4 addresses only"},
      {"secondary by IPv4-mapped IPv6 address", {"secondary", "--master", "::ffff:192.168.1.20", "--key", KeyB}, "",
       1, 0, "", "", "IPv4 addresses only"},
      {"read-only store", {"secondary", "--master", host, "--key", KeyB}, EarlierStore, 1, 0, "", "", "read-only",
       std::filesystem::perms::owner_read},
      {"read-only store, master", {"master"}, EarlierStore, 1, 0, "", "", "read-only",
       std::filesystem::perms::owner_read | std::filesystem::perms::group_read},
      {"a store readable by the group keeps its mode", {"secondary", "--master", host, "--key", KeyB}, EarlierStore, 0,
       2, host, KeyB, "", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
       std::filesystem::perms::group_read},
      {"a linked store is written through the link", {"secondary", "--master", host, "--key", KeyB}, EarlierStore, 0,
       2, host, KeyB, "", std::filesystem::perms::none, true},
      {"a linked read-only store", {"master"}, EarlierStore, 1, 0, "", "", "read-only",
       std::filesystem::perms::owner_read, true},
      {"bad host: blank inside", {"secondary", "--master", "poste 1", "--key", KeyB}, EarlierStore, 1, 0, "", "",
       "\"poste 1\" is not an address or host name"},
      {"bad host: a URL", {"secondary", "--master", "http://" + host, "--key", KeyB}, EarlierStore, 1, 0, "", "", ""},
      {"bad host: an address out of range", {"secondary", "--master", "300.1.1.1", "--key", KeyB}, EarlierStore, 1,
       0, "", "", ""},
      {"bad host: a port", {"secondary", "--master", host + ":45987", "--key", KeyB}, "", 1, 0, "", "", ""},
      {"bad host: empty", {"secondary", "--master", "", "--key", KeyB}, "", 1, 0, "", "", ""},
      {"bad host: leading hyphen", {"secondary", "--master", "-poste", "--key", KeyB}, "", 1, 0, "", "", ""},
      {"short key", {"secondary", "--master", host, "--key", KeyB.substr(1)}, EarlierStore, 1, 0, "", "",
       "has 63 characters"},
      {"long key", {"secondary", "--master", host, "--key", KeyB + "0"}, EarlierStore, 1, 0, "", "", ""},
      {"key not hexadecimal", {"secondary", "--master", host, "--key", std::string(64, 'g')}, "", 1, 0, "", "",
       "not all of them hexadecimal digits"},
      {"unreadable store, master", {"master"}, "{ \"Software\\\\Ostrevane", 1, 0, "", "",
       "The settings cannot be read or written"},
      {"unreadable store, secondary", {"secondary", "--master", host, "--key", KeyB}, "[1, 2", 1, 0, "", "", ""},
      {"secondary without its key", {"secondary", "--master", host}, EarlierStore, 2, 0, "", "",
       "needs --master HOST and --key KEY"},
      {"no kind of station", {"principal"}, EarlierStore, 2, 0, "", "", ""},
      {"master takes no key", {"master", "--key", KeyB}, EarlierStore, 2, 0, "", "", ""},
  };
  // clang-format on
  for (const TCase& c : cases) {
    // Names the row in every failure message, as all rows share the same checks.
    SCOPED_TRACE(c.Name);
    TTempFolder home;
    const TStation station{home.Path};
    std::filesystem::create_directories(station.Store().parent_path());
    // A linked store: the file lives in another folder, the store's name is a link to it.
    const std::filesystem::path file = c.Linked ? home.Path / "elsewhere" / "settings.json" : station.Store();
    std::filesystem::create_directories(file.parent_path());
    // A row with an empty Before gets no file at all, which is what a fresh station looks like.
    if (!c.Before.empty()) std::ofstream(file, std::ios::binary) << c.Before;
    if (c.Linked) std::filesystem::create_symlink(file, station.Store());
    // Comes after the writing: on a file already made read-only, the stream above could not be
    // opened by an ordinary user.
    if (c.Mode != std::filesystem::perms::none) std::filesystem::permissions(file, c.Mode);
    // Read back from the file instead of taken from the row, since a row without a Mode gets
    // whatever the process's umask leaves.
    const auto modeBefore = std::filesystem::status(file).permissions();
    const auto filesBefore = FilesOf(station.Store().parent_path());
    // For a linked store this is the folder of the real file; otherwise it is the same folder as
    // the line before. Both are listed because a file left behind could lie in either.
    const auto filesBeside = FilesOf(file.parent_path());

    const TRun run = station.Setup(c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << run.Out << run.Err;
    if (!c.Says.empty()) {
      EXPECT_NE((run.Out + run.Err).find(c.Says), std::string::npos) << run.Out << run.Err;
    }
    // A new file renamed over the store's name would replace the link with an ordinary file and
    // leave the real one out of date.
    EXPECT_EQ(std::filesystem::is_symlink(station.Store()), c.Linked);
    // Only for a store that existed: on a fresh station the run itself creates the file, so there
    // is no earlier mode and the folder gains a name.
    if (!c.Before.empty()) {
      EXPECT_EQ(std::filesystem::status(file).permissions(), modeBefore);
      EXPECT_EQ(FilesOf(file.parent_path()), filesBeside);
    }
    if (c.Status != 0) {
      // FileText gives an empty text for a missing file, so this also holds for rows without a
      // store. The comparison of names after it tells a missing store from an empty one.
      EXPECT_EQ(FileText(file), c.Before);
      EXPECT_EQ(FilesOf(station.Store().parent_path()), filesBefore);
      // Status 2 is left out: there the command is expected to explain its usage, and this
      // sentence is not asked for.
      if (c.Status == 1) {
        EXPECT_NE(run.Err.find("Nothing was written."), std::string::npos) << run.Err;
      }
      continue;
    }
    const TRegistryKeyValues values = station.Values();
    // The role is stored as a number: 1 for the master station, 2 for a secondary one.
    EXPECT_EQ(values.ReadInteger("AppType"), c.Role);
    if (c.MasterIP.empty()) {
      EXPECT_FALSE(values.ValueExists("MainIP"));
    } else {
      EXPECT_EQ(values.ReadString("MainIP"), c.MasterIP);
    }
    if (c.Key.empty()) {
      EXPECT_FALSE(values.ValueExists("ServerKey"));
    } else {
      EXPECT_EQ(values.ReadString("ServerKey"), c.Key);
    }
    // Each successful row with a store starts from EarlierStore, so its "en" must survive: the
    // command changes its own values and keeps the rest.
    if (!c.Before.empty()) {
      EXPECT_EQ(values.ReadString("Language"), "en");
    }
    // The programs load these settings as written.
    TSettingsLinux settings;
    {
      // The text is copied at once, because setenv may invalidate the pointer getenv returned.
      // Afterwards the pointer only tells whether the variable was set.
      const char* old = std::getenv("XDG_CONFIG_HOME");
      const std::string saved = old ? old : "";
      ::setenv("XDG_CONFIG_HOME", station.Config().c_str(), 1);
      // Loading and reading happen while the variable points at this station's config folder;
      // outside this block the test process has its own settings again.
      settings.Load();
      EXPECT_EQ(settings.ReadStoredText("ServerKey"), c.Key);
      old ? (void)::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(static_cast<int>(settings.AppType()), c.Role);
    // A master address missing from the store reads as an empty text here, which matches the row's
    // empty MasterIP.
    EXPECT_EQ(settings.MasterIP(), c.MasterIP);
  }
}

// Follows one station through its steps: set up as master, asked for the key too early, given a
// key, asked again, and asked once more with a damaged store. The order matters, as each step
// works on the store the earlier ones left.
TEST(StationCommand, MasterShowsWhereTheKeyIsAndPrintsIt) {
  TTempFolder home;
  const TStation station{home.Path};
  const TRun master = station.Setup({"master"});
  ASSERT_EQ(master.Status, 0) << master.Err;
  EXPECT_NE(master.Out.find(station.Store().string()), std::string::npos) << master.Out;
  EXPECT_NE(master.Out.find("tessalune-station key"), std::string::npos) << master.Out;
  EXPECT_NE(master.Out.find("secondary --master "), std::string::npos) << master.Out;

  // Before the server made the key there is none to give.
  const TRun none = station.Setup({"key"});
  EXPECT_EQ(none.Status, 1);
  EXPECT_NE(none.Err.find("start TessaluneServer once"), std::string::npos) << none.Err;
  // Puts the key straight into the store, in place of a first start of the server.
  TRegistryStore(station.Store()).UpdateKey(SettingsKey, [](TRegistryKeyValues& v) {
    v.WriteString("ServerKey", KeyB);
  });
  const TRun key = station.Setup({"key"});
  EXPECT_EQ(key.Status, 0) << key.Err;
  // The whole output is the key and a line end, with no words around it, so it can be copied or
  // passed on as it is.
  EXPECT_EQ(key.Out, KeyB + "\n");

  // A store that cannot be read is left where it is.
  std::ofstream(station.Store(), std::ios::binary | std::ios::trunc) << "{";
  // A lone brace is no complete JSON: the command must fail and neither repair nor replace the
  // file.
  EXPECT_EQ(station.Setup({"key"}).Status, 1);
  EXPECT_EQ(FileText(station.Store()), "{");
}

// The rows set the stored language against the locale. A stored language wins; without one, or
// with unreadable settings, the locale decides, LC_ALL before LANG, and a locale that is neither
// French nor English gives English.
TEST(StationCommand, SpeaksTheLanguageOfTheSettingsElseOfTheSystemLocale) {
  // A store that holds nothing but the language. The doubled backslashes are JSON escapes, each
  // standing for one backslash in the key's name.
  const auto storeIn = [](const char* Language) {
    return std::string(R"({ "Software\\Ostrevane\\Tessalune": { "Language": { "type": "string", "value": ")") +
           Language + "\" } } }\n";
  };
  // A refused command whose message exists in both languages and quotes the value, so the
  // quotation marks are checked too.
  const std::vector<std::string> badHost = {"secondary", "--master", "poste 1", "--key", KeyB};
  const struct {
    const char* Name;
    std::string Before;
    // The complete locale of the run: RunProgram drops the inherited variables, so the developer's
    // own language cannot change the result.
    std::vector<std::string> Locale;
    std::vector<std::string> Arguments;
    // Part of the expected text, long enough to settle the language. The short key "12g" shows two
    // findings in one sentence: 3 characters, and a g that is no hexadecimal digit.
    std::string Says;
  } cases[] = {
      {"fresh station, French locale",
       "",
       {"LANG=fr_FR.UTF-8"},
       {"master"},
       "Ce poste est paramétré comme poste principal (paramètres dans "},
      {"fresh station, English locale",
       "",
       {"LANG=en_GB.UTF-8"},
       {"master"},
       "This station is set up as the master station (settings in "},
      {"fresh station, German locale", "", {"LANG=de_DE.UTF-8"}, {"master"}, "This station is set up as the master"},
      {"LC_ALL before LANG",
       "",
       {"LC_ALL=fr_FR.UTF-8", "LANG=en_GB.UTF-8"},
       {"master"},
       "TessaluneServer la crée à son premier démarrage.\nChaque poste secondaire en a besoin."},
      {"English settings on a French system",
       storeIn("en"),
       {"LANG=fr_FR.UTF-8"},
       badHost,
       "\"poste 1\" is not an address or host name of the master station (for example 192.168.1.20 or "
       "master.local).\nNothing was written.\n"},
      {"French settings on an English system",
       storeIn("fr"),
       {"LANG=en_US.UTF-8"},
       badHost,
       "« poste 1 » n'est ni une adresse ni un nom d'hôte du poste principal (par exemple 192.168.1.20 ou "
       "principal.local).\nRien n'a été écrit.\n"},
      {"French settings, a short key",
       storeIn("fr"),
       {"LANG=C.UTF-8"},
       {"secondary", "--master", "192.168.1.20", "--key", "12g"},
       "celle donnée a 3 caractères, dont certains ne sont pas des chiffres hexadécimaux."},
      {"French settings, the usage",
       storeIn("fr"),
       {"LANG=C.UTF-8"},
       {"principal"},
       "« principal » n'est pas un type de poste.\nParamètre ce poste pour Tessalune"},
      {"unreadable settings, French locale",
       "[1, 2",
       {"LANG=fr_FR.UTF-8"},
       {"master"},
       "Les paramètres ne peuvent être ni lus ni écrits : "},
      {"French settings, no key yet",
       storeIn("fr"),
       {"LANG=C.UTF-8"},
       {"key"},
       "Il n'y a pas encore de clé d'installation dans "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder home;
    TStation station{home.Path};
    station.Locale = c.Locale;
    std::filesystem::create_directories(station.Store().parent_path());
    if (!c.Before.empty()) std::ofstream(station.Store(), std::ios::binary) << c.Before;
    const TRun run = station.Setup(c.Arguments);
    // Both outputs are searched together, since confirmations go to the standard output and
    // refusals to the error output. The exit status is left to the first test.
    EXPECT_NE((run.Out + run.Err).find(c.Says), std::string::npos) << run.Out << run.Err;
  }
}
