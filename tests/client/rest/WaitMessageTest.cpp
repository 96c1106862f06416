// The waiting message of a call to the server, wired as the program wires it: a call that outlasts the delay
// shows the message over the window (and the window's own repaints go on) until it fails at its time-out; a quick
// call shows nothing; a dialog closed just before the call is not left painted behind the message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include "ClientCoreTestSupport.h"
#include "UnitClientModuleVusk.h"
#include "UnitCommonTypes.h"
#include "UnitWaitMessage.h"

namespace {

// Paint events of the waiting message (with its text) and of one window.
class TPaints : public QObject {
 public:
  explicit TPaints(QWidget* Window) : FWindow(Window) { qApp->installEventFilter(this); }
  ~TPaints() override { qApp->removeEventFilter(this); }
  QStringList MessageTexts;
  int WindowPaints = 0;
  QRegion WindowRegion;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) {
      if (Watched->objectName() == "LabelWaitMessage")
        if (auto* label = qobject_cast<QLabel*>(Watched); label && label->isVisible()) MessageTexts << label->text();
      if (Watched == FWindow) {
        ++WindowPaints;
        WindowRegion += static_cast<QPaintEvent*>(Event)->region();
      }
    }
    return false;
  }

 private:
  QWidget* FWindow;
};

}  // namespace

TEST(WaitMessage, ALongCallShowsTheWaitingMessageUntilItFails) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  TSilentServer silent(true);
  TScriptedServer quick(
      [](const THttpRequest&, THttpAnswer& res) { res.SetContent(R"({"result":[{"ID":1}]})", "application/json"); });
  struct Case {
    const char* Name;
    int Port;
    bool Fails;
  };
  for (const Case& c :
       {Case{"a server that never answers", silent.Port, true}, Case{"a quick answer", quick.Port, false}}) {
    SCOPED_TRACE(c.Name);
    TClientModuleVusk module;
    module.DSRestConnection1.Host = "127.0.0.1";
    module.DSRestConnection1.Port = c.Port;
    module.DSRestConnection1.CallTimeout = 2;
    TWaitMessage message;
    int waits = 0;
    module.DSRestConnection1.Waiting = {[&](std::chrono::milliseconds Waited) {
                                          // The window asks for a repaint while the call waits.
                                          if (++waits == 1) window.update();
                                          message.Waited(Waited);
                                        },
                                        [&] { message.Ended(); }};
    TPaints paints(&window);
    bool failed = false;
    try {
      (void)module.UserData(1);
    } catch (const EServerConnectionError& e) {
      failed = true;
      EXPECT_NE(e.Detail.find("GetUserData: no answer from the server at 127.0.0.1:"), std::string::npos) << e.Detail;
      EXPECT_NE(e.Detail.find("nothing within 2 s"), std::string::npos) << e.Detail;
    }
    EXPECT_EQ(failed, c.Fails);
    if (c.Fails) {
      ASSERT_FALSE(paints.MessageTexts.isEmpty()) << "the waiting message was not painted";
      EXPECT_EQ(paints.MessageTexts.front().toStdString(), TranslateConstant("ServerState"));
      EXPECT_FALSE(paints.MessageTexts.front().isEmpty());
      EXPECT_GT(paints.WindowPaints, 0) << "the window did not repaint while the call waited";
    } else {
      EXPECT_TRUE(paints.MessageTexts.isEmpty());
    }
    EXPECT_EQ(message.Shown(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// A dialog closed just before a long call: the frame shows over the window beneath, and that window is drawn
// again where the dialog was, without waiting for the call to end.
TEST(WaitMessage, AClosedDialogIsNotLeftPaintedBehindTheFrame) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  QDialog dialog(&window);
  dialog.resize(300, 200);
  dialog.show();
  dialog.activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &dialog);
  const QRect covered(window.mapFromGlobal(dialog.frameGeometry().topLeft()), dialog.frameGeometry().size());
  TSilentServer silent(true);
  TClientModuleVusk module;
  module.DSRestConnection1.Host = "127.0.0.1";
  module.DSRestConnection1.Port = silent.Port;
  module.DSRestConnection1.CallTimeout = 1;
  TWaitMessage message;
  QWidget* frameWindow = nullptr;
  module.DSRestConnection1.Waiting = {[&](std::chrono::milliseconds Waited) {
                                        message.Waited(Waited);
                                        if (message.Shown() && !frameWindow) frameWindow = message.Shown()->window();
                                      },
                                      [&] { message.Ended(); }};
  // The practitioner's OK closes the dialog; its call starts before the event loop runs again.
  dialog.accept();
  TPaints paints(&window);
  EXPECT_THROW((void)module.UserData(1), EServerConnectionError);
  EXPECT_EQ(frameWindow, &window);
  EXPECT_FALSE(paints.MessageTexts.isEmpty()) << "the waiting message was not painted";
  EXPECT_TRUE(paints.WindowRegion.contains(covered))
      << "the window was not drawn again where the dialog was: " << paints.WindowRegion.boundingRect().width() << "x"
      << paints.WindowRegion.boundingRect().height();
}
