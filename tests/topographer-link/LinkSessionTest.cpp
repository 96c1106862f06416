// The link program's run without its window: folder rule, message frame, and whole transfers to a real listener
// on 127.0.0.1.
#include "LinkTestSupport.h"
#include "ScriptedDialogs.h"
#include "TopographerFixtures.h"

#include "UnitDialogs.h"
#include "UnitKeratron.h"
#include "UnitLinkSession.h"

namespace fs = std::filesystem;

namespace {

// Runs whole link sessions inside a private home and checks three traces they leave: the bytes on
// the socket, the files on disk, and the dialogs and log lines. The session finds its peer through
// the TESSALUNE_TOPO_PORT environment variable, which the constructors of TTopographyListener and
// TDeadPort set, so one of them must exist before Activate. Sessions made here write into the
// fixture's Log through a captured pointer and must not outlive the test. The plain tests after
// the fixtures check the folder rule and the message encoding without any socket.
class LinkSession : public TPrivateHome {
 protected:
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> Previous;
  std::vector<std::string> Log;
  void SetUp() override {
    TPrivateHome::SetUp();
    Previous = SetDialogs(Dialogs);
  }
  void TearDown() override {
    SetDialogs(Previous);
    // The environment belongs to the whole process, so a port left set here would send a later
    // test to a socket that is already closed.
    unsetenv("TESSALUNE_TOPO_PORT");
    TPrivateHome::TearDown();
  }
  // The folder need not exist: its last component is what selects the kind of topographer when no
  // argument decides it.
  TLinkSession Session(const std::string& Folder, std::vector<std::string> Args = {}) {
    return TLinkSession(std::move(Args), (Home / "install" / Folder).string(),
                        [this](const std::string& Line) { Log.push_back(Line); });
  }
  bool Logged(const std::string& Line) const { return std::find(Log.begin(), Log.end(), Line) != Log.end(); }
  // With the error_code overload a missing "failed" folder gives an empty list instead of an
  // exception, so a run without failures needs no special case.
  std::vector<fs::path> FailedFolders() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(KeratronFolder() / "failed", ec)) out.push_back(e.path());
    return out;
  }
};

// A port where nothing listens: bound, never listening, closed at the end of the test.
struct TDeadPort {
  // Keeping the socket bound but not listening reserves the port: no other process can take it
  // during the test, and a connection to it is refused.
  int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  TDeadPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(Socket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The zeroed address asks for port 0, so the system picks one; getsockname is the way to learn
    // which.
    socklen_t len = sizeof a;
    ::getsockname(Socket, reinterpret_cast<sockaddr*>(&a), &len);
    setenv("TESSALUNE_TOPO_PORT", std::to_string(ntohs(a.sin_port)).c_str(), 1);
  }
  ~TDeadPort() { ::close(Socket); }
};

}  // namespace

TEST(LinkFolderRule, KindFromTheProgramFolder) {
  // Only the last component counts, whatever its case and with or without a trailing slash.
  // "/opt/keratron/bin" therefore gives 100, the value for neither device, although a parent
  // folder matches.
  const std::pair<const char*, int> cases[] = {{"/opt/tessalune/Keratron", 1}, {"/opt/tessalune/keratron", 1},
                                               {"/opt/tessalune/medmont", 2},  {"/opt/tessalune/MEDMONT/", 2},
                                               {"/opt/tessalune", 100},        {"/opt/keratron/bin", 100}};
  for (const auto& [folder, kind] : cases) EXPECT_EQ(TopographKindFromFolder(folder), kind) << folder;
}

TEST_F(LinkSession, MxfArgumentTable) {
  const fs::path mxf = Home / "exams" / "exam.MXF";
  fixtures::TMxfFixture{}.Write(mxf);
  EXPECT_EQ(Session("keratron", {mxf.string()}).Kind(), 2);                  // an existing .MXF wins over the folder
  EXPECT_EQ(Session("keratron", {(Home / "gone.mxf").string()}).Kind(), 1);  // a missing one does not
  EXPECT_EQ(Session("other", {mxf.string()}).Kind(), 2);
  EXPECT_EQ(Session("medmont").Kind(), 2);
  EXPECT_FALSE(Session("medmont", {mxf.string()}).ManualMode());
  EXPECT_TRUE(Session("medmont", {"a", "b"}).ManualMode());
}

TEST(LinkMessage, FrameIsTheBigEndianCountThenTheBytes) {
  const std::string payload(1000, 'x');
  const std::string frame = TopographyMessageFrame(payload);
  ASSERT_EQ(frame.size(), 1004u);
  // 1000 is 3 x 256 + 232, hence 03 E8. The explicit length 4 is needed because the text starts
  // with zero bytes, where a plain C string would end.
  EXPECT_EQ(frame.substr(0, 4), std::string("\x00\x00\x03\xE8", 4));
  EXPECT_EQ(frame.substr(4), payload);
  EXPECT_EQ(TopographyMessageFrame("").size(), 4u);
}

TEST(LinkMessage, WireTextIsWindows1252AndSaysSo) {
  // The literal is split after \xA9 because the "a" of "ation" is a hexadecimal digit and would be
  // read as part of the escape.
  const std::string wire = ExchangeXmlWireText(
      "<?xml version=\"1.0\"?><Dossier Cr\xC3\xA9"
      "ation=\"x\"/>");
  EXPECT_EQ(wire,
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<Dossier Cr\xE9"
            "ation=\"x\"/>");
  std::size_t unmapped = 0;
  ExchangeXmlWireText("<a>\xE2\x82\xAC \xE4\xB8\xAD</a>", &unmapped);  // the euro sign maps, the CJK one does not
  // The count is per character, not per byte: the CJK character takes three UTF-8 bytes and adds
  // one.
  EXPECT_EQ(unmapped, 1u);
}

TEST_F(LinkSession, KeratronExportReachesTheListenerAndTheFolderEmpties) {
  fixtures::TKeratronFixture f;
  f.Surnom = "L\xE9on";  // a Windows-1252 byte in the export
  f.Write(KeratronFolder());
  TTopographyListener listener;
  TLinkSession s = Session("keratron");
  ASSERT_TRUE(s.Activate());
  // Joining the reader thread is what makes Raw, Payload and Complete readable here without a
  // lock.
  listener.Wait();
  s.Close();
  ASSERT_TRUE(listener.Complete);
  EXPECT_EQ(listener.Raw.size(), listener.Payload.size() + 4);
  EXPECT_EQ(listener.Payload.find("\xC3\xA9"), std::string::npos);  // no UTF-8 on the wire
  const TEyeValues v = listener.ReadBack();
  EXPECT_EQ(v.Source, toKeratron);
  EXPECT_EQ(v.Patient.LastName, "L\xC3\xA9on");
  EXPECT_EQ(v.Patient.Eye, "OS");
  EXPECT_EQ(v.Patient.DOB, 29285);
  // Index 69 is the second value of the third direction, as each direction holds 34 values.
  EXPECT_EQ(v.Heights[std::size_t(34 * 2 + 1)], 725000);
  EXPECT_EQ(RegularFiles(KeratronFolder()), 0u);
  EXPECT_TRUE(FailedFolders().empty());
  EXPECT_TRUE(Logged("Fichier envoy\xC3\xA9"));
  EXPECT_TRUE(Logged(FinishedText));
  EXPECT_TRUE(Dialogs->Shown.empty());
}

TEST_F(LinkSession, NoListenerKeepsTheKeratronExportInFailed) {
  TDeadPort dead;
  fixtures::TKeratronFixture{}.Write(KeratronFolder());
  TLinkSession s = Session("keratron");
  EXPECT_FALSE(s.Activate());
  ASSERT_EQ(Dialogs->Shown, std::vector<std::string>{NotRunningText});
  // RegularFiles does not descend into subfolders, so files moved to "failed" below this folder
  // are not counted.
  EXPECT_EQ(RegularFiles(KeratronFolder()), 0u);
  const auto failed = FailedFolders();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(RegularFiles(failed[0]), 6u);
  EXPECT_FALSE(Logged(FinishedText));
}

TEST_F(LinkSession, ConversionFailureIsShownAndTheFilesKept) {
  fixtures::TKeratronFixture{}.Write(KeratronFolder(), {0, 1, 2, 3, 4});  // five files
  TTopographyListener listener;
  TLinkSession s = Session("keratron");
  // The export is one file short of the usual six, so the conversion throws before a message is
  // built.
  EXPECT_FALSE(s.Activate());
  // Closing comes before the wait because the reader leaves a connection only when the sender
  // closes it or after 10 s of silence.
  s.Close();
  listener.Wait();
  // The single connection is the check that the client listens; it carries no bytes, so the reader
  // keeps accepting until its 20 s window ends.
  EXPECT_EQ(listener.Connections, 1);
  EXPECT_TRUE(listener.Raw.empty());
  EXPECT_EQ(Dialogs->Shown, std::vector<std::string>{TTooMuchFilesException::Text});
  const auto failed = FailedFolders();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(RegularFiles(failed[0]), 5u);
  EXPECT_FALSE(Logged(FinishedText));
}

TEST_F(LinkSession, MedmontFileArgumentIsSentAndKept) {
  const fs::path mxf = Home / "exams" / "exam.mxf";
  fixtures::TMxfFixture{}.Write(mxf);
  TTopographyListener listener;
  // From the keratron folder: the argument decides. The library is the one of dist/ (the parent rule).
  TLinkSession s(std::vector<std::string>{mxf.string()}, std::string(TESSALUNE_DIST_DIR) + "/keratron",
                 [this](const std::string& Line) { Log.push_back(Line); });
  ASSERT_TRUE(s.Activate());
  listener.Wait();
  s.Close();
  ASSERT_TRUE(listener.Complete);
  const TEyeValues v = listener.ReadBack();
  EXPECT_EQ(v.Source, toMedmont);
  EXPECT_EQ(v.Patient.LastName, "Martin Claire");
  EXPECT_EQ(v.Patient.Remarks, "contr\xC3\xB4le annuel");
  // A file named by argument stays where it is, unlike a Keratron export, which leaves its folder
  // after sending.
  EXPECT_TRUE(fs::exists(mxf));
  EXPECT_TRUE(Logged("Import depuis medmont"));
}

TEST_F(LinkSession, MedmontFailureShowsTheReaderError) {
  // The empty folder must exist, otherwise the reader reports the folder error instead of the
  // import error expected below.
  fs::create_directories(MedmontFolder());
  TTopographyListener listener;
  TLinkSession s = Session("medmont");
  EXPECT_FALSE(s.Activate());
  s.Close();
  listener.Wait();
  EXPECT_EQ(Dialogs->Shown, std::vector<std::string>{"Erreur lors de l'import Medmont!"});
  EXPECT_TRUE(listener.Raw.empty());
}

TEST_F(LinkSession, OtherFolderSendsNothing) {
  TTopographyListener listener;
  TLinkSession s = Session("bin");
  EXPECT_FALSE(s.Activate());
  s.Close();
  listener.Wait();
  EXPECT_TRUE(Logged("Mauvais param\xC3\xA8tre de ligne de comande"));
  EXPECT_TRUE(listener.Raw.empty());
  EXPECT_TRUE(Dialogs->Shown.empty());
}
