// The window over the session: it closes by itself after a run, and stays open in manual mode.
#include "LinkTestSupport.h"

#include "ScriptedDialogs.h"
#include "UnitMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

namespace {

// Gives each test recording dialogs and a port that refuses connections, and takes both back
// afterwards, so that the tests do not depend on their order.
class FormMain : public TPrivateHome {
 protected:
  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  std::shared_ptr<IDialogs> Previous;
  // Bound but never listening, and held open for the whole test: connections are refused, and no
  // other program can be given the port meanwhile.
  int DeadSocket = -1;
  void SetUp() override {
    TPrivateHome::SetUp();
    Previous = SetDialogs(Dialogs);
    // A port where nothing listens.
    DeadSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(DeadSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(DeadSocket, reinterpret_cast<sockaddr*>(&a), &len);
    setenv("TESSALUNE_TOPO_PORT", std::to_string(ntohs(a.sin_port)).c_str(), 1);
  }
  void TearDown() override {
    ::close(DeadSocket);
    unsetenv("TESSALUNE_TOPO_PORT");
    SetDialogs(Previous);
    TPrivateHome::TearDown();
  }
  // Shows the window and lets the run happen.
  void Run(TFormMain& Form) {
    Form.show();
    // Events run for at most 500 ms, or until the first message is kept; the extra pass afterwards
    // handles what is still queued once the message has returned.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500 && Dialogs->Shown.empty()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
  }
};

}  // namespace

// Without arguments the refused connection gives exactly one message, then the window closes with
// nothing sent.
TEST_F(FormMain, ClosesAfterARunWithoutClient) {
  TFormMain form({}, (Home / "keratron").string());
  EXPECT_EQ(form.windowTitle(), "Export data to Tessalune");
  EXPECT_EQ(form.size(), QSize(430, 163));
  Run(form);
  EXPECT_EQ(Dialogs->Shown, std::vector<std::string>{NotRunningText});
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Sent());
}

TEST_F(FormMain, ManualModeStaysOpenWithItsLog) {
  TFormMain form({"a", "b"}, (Home / "keratron").string());
  Run(form);
  EXPECT_EQ(Dialogs->Shown, std::vector<std::string>{NotRunningText});
  EXPECT_TRUE(form.isVisible());
  // Found by its Qt object name, so renaming the control breaks this test.
  auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_TRUE(memo->toPlainText().startsWith(
      QString::fromUtf8("Connexion \xC3\xA0 Tessalune\nAdresse IP du poste client : 127.0.0.1")));
  form.close();
}

int main(int argc, char** argv) {
  // Must be set before QApplication is made, which reads it; a platform the caller has already
  // chosen stays.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
