#pragma once
// Shared set-up of the computation and refresh tests: the catalog, stand-in client services, a band and a
// warning-order recorder, dialogs that record instead of showing, and eye builders.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FakeClientServices.h"
#include "UnitChangeSender.h"
#include "UnitDialogs.h"
#include "UnitEyeData.h"
#include "UnitEyeDataRefresh.h"
#include "UnitLens.h"
#include "UnitMarqueeBand.h"
#include "UnitWarningOrder.h"

inline constexpr float NaNf = TEyeData::NaN;

class RecordingBand : public IInfoMarquee {
 public:
  std::set<TIDMessage> Shown;
  std::vector<std::pair<TIDMessage, bool>> Calls;
  void Manage(TIDMessage ID, bool AddMessage) override {
    Calls.emplace_back(ID, AddMessage);
    if (AddMessage)
      Shown.insert(ID);
    else
      Shown.erase(ID);
  }
  void Clear(bool) override { Shown.clear(); }
  bool Has(TIDMessage ID) const { return Shown.count(ID) == 1; }
};

class RecordingOrders : public IWarningOrderPublisher {
 public:
  std::vector<std::pair<const void*, TWarningOrder>> Orders;
  void SendWarningOrder(const void* Sender, const TWarningOrder& Order) override { Orders.emplace_back(Sender, Order); }
};

class RecordingDialogs : public IDialogs {
 public:
  std::vector<std::string> Messages;
  void ShowMessage(const std::string& Text, TMsgDlgType) override { Messages.push_back(Text); }
  bool AskYesNo(const std::string&) override { return false; }
};

class FittingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    LensCatalog.Load();
    SetInfoMarquee(&Band);
    SetWarningOrderPublisher(&Orders);
    FPreviousDialogs = SetDialogs(Dialogs);
  }
  void TearDown() override {
    SetInfoMarquee(nullptr);
    SetWarningOrderPublisher(nullptr);
    SetDialogs(FPreviousDialogs);
  }

  // Refraction and keratometry of a myopic eye with a little with-the-rule astigmatism, as typed in the
  // record editor, with the adjusted keratometry worked out.
  static void Measured(TEyeData& Eye, int Model) {
    Eye.SetDataInteger("model_id", Model);
    Eye.RefraSPH = -2.5F;
    Eye.RefraCYL = -0.5F;
    Eye.RefraAXE = 180;
    Eye.KeraKf = 7.8F;
    Eye.KeraKs = 7.65F;
    Eye.KeraAxe = 5;
    Eye.KeraEf = 0.5F;
    Eye.KeraEs = 0.55F;
    Eye.BioDHIV = 11.8F;
    Eye.UpdateAdjustKeratometry(true);
  }

  FakeClientServices Services;
  TClientServicesScope Scope{Services};
  RecordingBand Band;
  RecordingOrders Orders;
  std::shared_ptr<RecordingDialogs> Dialogs = std::make_shared<RecordingDialogs>();

 private:
  std::shared_ptr<IDialogs> FPreviousDialogs;
};
