// Transfers against a real FTP server on loopback (Debian's python3-pyftpdlib), with TLS where a
// certificate can be made.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>

#include "ClientCoreTestSupport.h"
#include "FtpServerFixture.h"
#include "UnitCommonTypes.h"
#include "UnitFtp.h"

namespace {

// The fixture puts two hooks in place of the program's own: log entries land in Events as pairs,
// and the partner source returns whatever Partner holds when it is asked. A test can therefore
// change Partner between two transfers without installing anything again.
class Ftp : public ::testing::Test {
 protected:
  std::vector<std::pair<std::string, std::string>> Events;
  TPartnerData Partner;
  TTempDir Local;
  // The setters hand back what was installed before, kept here so that TearDown can restore it.
  TEventLogWriter FPreviousLog;
  TPartnerSource FPreviousPartner;

  void SetUp() override {
    FPreviousLog = SetEventLogWriter([this](const std::string& s, const std::string& t) { Events.emplace_back(s, t); });
    FPreviousPartner = SetFtpPartnerSource([this] { return Partner; });
  }
  void TearDown() override {
    // Both hooks capture this, so they must be out before the fixture is destroyed; a later
    // transfer would otherwise write into a dead object.
    SetEventLogWriter(FPreviousLog);
    SetFtpPartnerSource(FPreviousPartner);
  }
  // Starts again from built-in row 0, which drops any change a test made to Partner. The default
  // password is the one the servers here are started with, so passing another makes the login
  // fail.
  void UseServer(const TFtpServer& S, const std::string& Password = "abcdefghi") {
    Partner = BuiltInPartner(0);
    Partner.FTPhost = "127.0.0.1:" + std::to_string(S.Port);
    Partner.FTPusername = "maker";
    Partner.FTPpassword = Password;
    Partner.FTPCAFile = S.Cert;
  }
  // Each call rewrites the same order.txt, so the path returned holds the given text only until
  // the next call.
  std::string LocalFile(const std::string& Text) {
    const auto file = Local.Path / "order.txt";
    WriteAll(file, Text);
    return file.string();
  }
};

}  // namespace

TEST(FtpNames, RemoteNamesAreOnePlainComponent) {
  // A slash, space, backslash, control byte or stray non-UTF-8 byte becomes one underscore each,
  // while accented letters keep their base letter and "œ" gives "oe". A name that starts with a
  // dot gets an underscore in front, so ".." cannot mean the parent folder, and an empty name
  // becomes "_". The literal with \x01 is split because the "c" after it would be read as another
  // hex digit.
  const std::pair<const char*, const char*> cases[] = {
      {"Commande Léa/../é?.txt", "Commande_Lea_.._e_.txt"},
      {"MÜLLER Jürgen..txt", "MULLER_Jurgen..txt"},
      {"..", "_.."},
      {".hidden", "_.hidden"},
      {"", "_"},
      {"Cœur #1;rm -rf", "Coeur__1_rm_-rf"},
      {"a\\b\x01"
       "c\xff",
       "a_b_c_"},
      {"Été_2026-01.tzr", "Ete_2026-01.tzr"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FtpRemoteFileName(in), out) << in;
}

TEST_F(Ftp, OrdersRecordsAndTheVersionFileTravelOverTls) {
  TFtpServer server(true, "maker", "abcdefghi");
  if (!server.Ready()) GTEST_SKIP() << "no TLS FTP server could be started";
  UseServer(server);
  // Starts non-empty, so that the empty text expected below shows that a successful call clears
  // it.
  std::string error = "x";
  SendOrderFile(LocalFile("commande"), "Commande Léa/../é?.txt", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(server.Root / "Commandes" / "Commande_Lea_.._e_.txt"), "commande");
  SendRecordFile(LocalFile("dossier"), "Petit Léa.tzr", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(server.Root / "Dossiers" / "Petit_Lea.tzr"), "dossier");
  EXPECT_TRUE(std::filesystem::exists(Local.Path / "order.txt")) << "the caller's file is the caller's";
  // A transfer over TLS that succeeds writes nothing to the event log.
  EXPECT_TRUE(Events.empty()) << (Events.empty() ? "" : Events[0].second);

  WriteAll(server.Root / "Version" / "version.txt", "4.1.0.0\nhttps://example.test/setup\n");
  std::string path;
  // Neither name given here exists on the server: the file fetched is the one named by the
  // partner's version folder and version file.
  FtpDownload("ignored", "ignored.txt", error, path);
  EXPECT_EQ(error, "");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(ReadAll(path), "4.1.0.0\nhttps://example.test/setup\n");
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The downloaded copy is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove(path);
}

TEST_F(Ftp, TheFoldersAreTakenFromTheServersRootNotFromTheLoginFolder) {
  // The last argument gives the account a login folder below the server's root, so a path resolved
  // from the login folder and one resolved from the root end in different places.
  TFtpServer server(true, "maker", "abcdefghi", "home/maker");
  if (!server.Ready()) GTEST_SKIP() << "no TLS FTP server could be started";
  UseServer(server);
  Partner.FTPRecordFolder = "/Dossiers";  // with or without a leading slash, the same folder
  std::string error = "x";
  SendOrderFile(LocalFile("commande"), "c.txt", error);
  EXPECT_EQ(error, "");
  SendRecordFile(LocalFile("dossier"), "d.tzr", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(server.Root / "Commandes" / "c.txt"), "commande");
  EXPECT_EQ(ReadAll(server.Root / "Dossiers" / "d.tzr"), "dossier");
  WriteAll(server.Root / "Version" / "version.txt", "4.1.0.0\n");
  std::string path;
  FtpDownload("ignored", "ignored.txt", error, path);
  EXPECT_EQ(error, "");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(ReadAll(path), "4.1.0.0\n");
  std::filesystem::remove(path);
  // Had "./Commandes" been taken relative to the login folder, something would have been created
  // in here.
  EXPECT_TRUE(std::filesystem::is_empty(server.Root / "home" / "maker"));
}

TEST_F(Ftp, AFailedUploadIsLoggedAndReportedAsErrorFTP) {
  TFtpServer server(true, "maker", "abcdefghi");
  if (!server.Ready()) GTEST_SKIP() << "no TLS FTP server could be started";
  // The server is started with another password, so the failure comes from the login and nothing
  // is uploaded.
  UseServer(server, "wrongpass");
  std::string error;
  SendOrderFile(LocalFile("commande"), "c.txt", error);
  EXPECT_EQ(error, TranslateConstant("ErrorFTP"));
  EXPECT_EQ(error, "Connexion au serveur de Ostrevane impossible.");
  // Asserted rather than expected, because the lines below index the first entry.
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].first, "Tessalune");
  EXPECT_NE(Events[0].second.find("upload of c.txt"), std::string::npos) << Events[0].second;
  EXPECT_EQ(Events[0].second.find("wrongpass"), std::string::npos) << "no password in the log";
  EXPECT_FALSE(std::filesystem::exists(server.Root / "Commandes" / "c.txt"));

  // A download failure gives no file and no log entry.
  std::string path = "x";
  // Path starts as "x" and must come back empty, so a caller can tell from the path alone that
  // there is no file.
  FtpDownload("", "", error, path);
  EXPECT_EQ(path, "");
  EXPECT_EQ(error, TranslateConstant("ErrorFTP"));
  EXPECT_EQ(Events.size(), 1u);

  // A local file that cannot be read fails the same way.
  UseServer(server);
  // The password is right again, which leaves the unreadable local file as the cause. The count
  // goes from one to two: one entry for each failed upload, none for the download between them.
  SendOrderFile((Local.Path / "missing.txt").string(), "c.txt", error);
  EXPECT_EQ(error, TranslateConstant("ErrorFTP"));
  EXPECT_EQ(Events.size(), 2u);
}

TEST_F(Ftp, AServerWithoutTlsIsRefusedUnlessTheInstallationAllowsIt) {
  TFtpServer server(false, "maker", "abcdefghi");
  // A server without TLS needs no certificate, so failing to start is an error here and not a
  // reason to skip.
  ASSERT_TRUE(server.Ready()) << "pyftpdlib (python3-pyftpdlib) is needed";
  UseServer(server);
  std::string error;
  SendOrderFile(LocalFile("commande"), "c.txt", error);
  EXPECT_EQ(error, TranslateConstant("ErrorFTP"));
  EXPECT_FALSE(std::filesystem::exists(server.Root / "Commandes" / "c.txt"));
  ASSERT_EQ(Events.size(), 1u);
  std::string path;
  FtpDownload("", "", error, path);
  EXPECT_EQ(path, "");

  // Emptied so that the count below covers the allowed transfer alone.
  Events.clear();
  Partner.FTPAllowPlain = true;
  SendOrderFile(LocalFile("commande"), "c.txt", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(server.Root / "Commandes" / "c.txt"), "commande");
  // Even when plain FTP is allowed and the upload succeeds, one entry records that it went without
  // TLS.
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_NE(Events[0].second.find("without TLS"), std::string::npos);
}

TEST_F(Ftp, EveryConnectionOfATransferSendsWithoutWaiting) {
  TFtpServer server(false, "maker", "abcdefghi");
  ASSERT_TRUE(server.Ready()) << "pyftpdlib (python3-pyftpdlib) is needed";
  UseServer(server);
  Partner.FTPAllowPlain = true;
  std::vector<int> noDelay;
  // Called with each socket the transfers open; the option is read at that moment, while the
  // socket is still open.
  const TFtpSocketOpened previous = SetFtpSocketOpened([&](int Socket) { noDelay.push_back(NoDelayOf(Socket)); });
  std::string error, path;
  SendOrderFile(LocalFile("commande"), "c.txt", error);
  EXPECT_EQ(error, "");
  WriteAll(server.Root / "Version" / "version.txt", "4.1.0.0");
  FtpDownload("", "", error, path);
  // The hook refers to the local vector, so it is taken out before the test ends. Only EXPECT
  // checks stand between setting and restoring it, because a failing ASSERT would return and leave
  // it installed.
  SetFtpSocketOpened(previous);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(path), "4.1.0.0");
  std::filesystem::remove(path);
  // A control and a data connection each.
  ASSERT_GE(noDelay.size(), 4u);
  for (int v : noDelay) EXPECT_EQ(v, 1);
}
