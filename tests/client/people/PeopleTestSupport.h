#pragma once
// Fixtures of the people dialog tests: recorded message dialogs and the real server with a client module.
#include <memory>
#include <string>
#include <vector>

#include "../../clientcore/ClientCoreTestSupport.h"
#include "../../integration/ServerProcess.h"
#include "UnitClientModuleVusk.h"
#include "UnitDialogs.h"

// The messages shown, and the answer to every question.
class TRecordedDialogs : public IDialogs {
 public:
  std::vector<std::string> Messages;
  std::vector<std::string> Questions;
  bool Answer = true;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Messages.push_back(Text); }
  bool AskYesNo(const std::string& Text) override {
    Questions.push_back(Text);
    return Answer;
  }
};

// Installs recorded dialogs for a scope.
class TDialogsScope {
 public:
  TDialogsScope() : Dialogs(std::make_shared<TRecordedDialogs>()), FPrevious(SetDialogs(Dialogs)) {}
  ~TDialogsScope() { SetDialogs(FPrevious); }
  std::shared_ptr<TRecordedDialogs> Dialogs;

 private:
  std::shared_ptr<IDialogs> FPrevious;
};

// One real server for a test suite, and a module connected to it.
class TRealServerSuite {
 public:
  static void Start() { StartSuiteServer(Home, Server, Ready); }
  static void Stop() { StopSuiteServer(Home, Server); }
  static void Connect(TClientModuleVusk& Module) {
    Module.DSRestConnection1.Host = "127.0.0.1";
    Module.DSRestConnection1.Port = Server->Port();
    Module.DSRestConnection1.Key = Server->Key();
  }
  static inline std::unique_ptr<TTempDir> Home;
  static inline std::unique_ptr<TServerProcess> Server;
  static inline bool Ready = false;
};
