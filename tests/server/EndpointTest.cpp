/*
 * Covers what surrounds the REST methods: translated texts, the check of the authorization header,
 * the choice of port, and the starting and stopping of the web module. The last two tests use real
 * loopback connections. One holds the data module's lock to show that a request waits for it, the
 * other occupies a port to make the start fail.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <future>

#include "LoopbackHttp.h"
#include "RestEnvelope.h"
#include "ServerTestSupport.h"
#include "UnitTranslate.h"
#include "WebModuleUnitVusk.h"

using namespace std::chrono_literals;

TEST(Translate, FrenchFor1036EnglishOtherwiseKeysWithoutCase) {
  struct Case {
    std::string Key;
    std::uint32_t Language;
    std::string Text;
  };
  // Any number but 1036, even 0, gives English, and an unknown or empty key gives empty text
  // rather than the key itself.
  const std::vector<Case> cases = {
      {"Backup", 1036, "Sauvegardes"}, {"Exit", 1036, "Quitter"}, {"ServerName", 1036, "Tessalune Serveur %s"},
      {"Backup", 1033, "Backup"},      {"Exit", 0, "Exit"},       {"servername", 2057, "Tessalune Server %s"},
      {"EXIT", 1036, "Quitter"},       {"Unknown", 1036, ""},     {"", 1033, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Translate(c.Key, c.Language), c.Text) << c.Key << " " << c.Language;
  EXPECT_EQ(Translate("TextBackup", 1036),
            "Ouvrir l'utilitaire des sauvegardes ?\nTous les clients connectés n'auront plus accès aus données pendant "
            "cette action.");
  EXPECT_TRUE(Translate("ErrorVersionServerData", 1033).starts_with("The current Tessalune version is not compatible"));
}

TEST(Endpoint, AuthorizationComparesTheWholeBearerValue) {
  const std::string key(64, 'a');
  EXPECT_TRUE(AuthorizationMatches("Bearer " + key, key));
  EXPECT_FALSE(AuthorizationMatches("bearer " + key, key));
  // Hexadecimal digits in capitals are the same key, whichever side holds them.
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(AuthorizationMatches("Bearer " + upper, key));
  EXPECT_TRUE(AuthorizationMatches("Bearer " + key, upper));
  EXPECT_FALSE(AuthorizationMatches("Bearer " + key + "a", key));
  EXPECT_FALSE(AuthorizationMatches("Bearer " + std::string(63, 'a') + "b", key));
  EXPECT_FALSE(AuthorizationMatches("", key));
  // An empty key matches nothing, although the two sides would be equal as text.
  EXPECT_FALSE(AuthorizationMatches("Bearer ", ""));
}

TEST(Endpoint, PortComesFromTheEnvironmentWhenValid) {
  // Cleared first, so that a value from the surrounding environment cannot change the default.
  unsetenv("TESSALUNE_REST_PORT");
  EXPECT_EQ(RestPort(), 45987);
  // Empty, zero, above 65535, trailing letters and negative: each falls back to the default as a
  // whole, so 12x is not read as 12.
  for (const char* bad : {"", "0", "70000", "12x", "-5"}) {
    setenv("TESSALUNE_REST_PORT", bad, 1);
    EXPECT_EQ(RestPort(), 45987) << bad;
  }
  setenv("TESSALUNE_REST_PORT", "47001", 1);
  EXPECT_EQ(RestPort(), 47001);
  unsetenv("TESSALUNE_REST_PORT");
}

TEST(Endpoint, RequestsWaitWhileTheDataModuleLockIsHeld) {
  TTempFolder folder;
  TDModData data(folder.Path.string(), {});
  ASSERT_EQ(data.InitializeDatasource().Status, isOpened);
  TWebModule1 web(data, std::string(64, 'k'));
  std::string error;
  int port = 0;
  for (int attempt = 0; attempt < 20 && !web.Running(); ++attempt) {
    // The process id spreads parallel runs over 47200 to 49199, and each retry moves on by 37:
    // process 5000 tries 48200, then 48237.
    port = 47200 + (static_cast<int>(::getpid()) + attempt * 37) % 2000;
    web.Start("127.0.0.1", port, error);
  }
  ASSERT_TRUE(web.Running()) << error;
  std::unique_lock lock(data.Lock());  // as the backup command holds it while the connection is closed
  // The request needs its own thread, because this one holds the lock and must go on to release
  // it.
  auto answer = std::async(std::launch::async, [port] {
    TLoopbackClient c(port);
    auto r = c.Get(std::string(RestPathPrefix) + "Version");
    return r ? r->Status : -1;
  });
  EXPECT_EQ(answer.wait_for(300ms), std::future_status::timeout);
  lock.unlock();
  // get() waits for the reply, so it may only come after the unlock.
  EXPECT_EQ(answer.get(), 200);
  web.Stop();
  EXPECT_FALSE(web.Running());
}

TEST(Endpoint, PortHeldByAnotherProgramIsReported) {
  TTempFolder folder;
  TDModData data(folder.Path.string(), {});
  ASSERT_EQ(data.InitializeDatasource().Status, isOpened);
  // Holds the port for as long as it lives, so it must outlast the Start call below.
  TScriptedServer other([](const THttpRequest&, THttpAnswer&) {});
  const int port = other.Port;
  TWebModule1 web(data, "k");
  std::string error;
  EXPECT_FALSE(web.Start("127.0.0.1", port, error));
  EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
}
