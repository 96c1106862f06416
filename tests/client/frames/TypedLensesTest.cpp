// A first ortho-k lens and a rigid lens typed field by field into the record editor with the program's own lens
// frames, over the real server: after every value the record the server holds and the fluorescein picture the
// frame shows are the ones of the table TypedLensesExpected.json (each step holds what changed since the step
// before). With TESSALUNE_WRITE_TYPED_LENSES naming a file, the test writes the table there instead. The editor
// reaches the server through a relay that counts the requests of each value typed.
//
// The user mode and the wearer's data are kept while the record is open: a change made meanwhile on the server
// is seen at the next opening.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ClientCoreTestSupport.h"
#include "EditNumerique.h"
#include "RecordEditorFixture.h"
#include "RecordTestSupport.h"
#include "RegistryStore.h"
#include "UnitDateUtils.h"
#include "UnitEyeData.h"
#include "UnitFrameRecord.h"
#include "UnitImage.h"
#include "UnitOrthokFirst.h"
#include "UnitRecord.h"
#include "UnitRigidFlexibleFirst.h"
#include "UnitSettings.h"

using nlohmann::ordered_json;

namespace {

// Every value of the record by its path, without what the server numbers or dates.
void Flatten(const ordered_json& J, const std::string& Path, std::map<std::string, std::string>& Out) {
  if (J.is_object()) {
    for (const auto& [key, value] : J.items()) {
      if (key == "record_id" || key == "wearer_id" || key == "user_id" || key == "eye_id" ||
          key == "record_creation_date")
        continue;
      Flatten(value, Path + "/" + key, Out);
    }
  } else if (J.is_string() && !J.get<std::string>().empty() &&
             (J.get<std::string>().front() == '{' || J.get<std::string>().front() == '[')) {
    // A member that holds JSON of its own.
    const auto inner = ordered_json::parse(J.get<std::string>(), nullptr, false);
    if (inner.is_discarded())
      Out[Path] = J.dump();
    else
      Flatten(inner, Path + "/", Out);
  } else {
    Out[Path] = J.dump();
  }
}

std::string PictureSum(const TFrameRecord& Editor) {
  const TFrameLens* frame = Editor.EyeRecord() ? Editor.EyeRecord()->ActiveFrame() : nullptr;
  const auto picture = frame ? frame->ImageFluoPicture() : nullptr;
  if (!picture || picture->IsEmpty()) return "none";
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the pixels' bytes
  const unsigned char* bits = picture->Bits();
  const std::size_t bytes = std::size_t(picture->Stride()) * std::size_t(picture->Height());
  for (std::size_t k = 0; k < bytes; ++k) h = (h ^ bits[k]) * 1099511628211ull;
  return std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) + " " + std::to_string(h);
}

std::filesystem::path TablePath() {
  return std::filesystem::path(TESSALUNE_SOURCE_DIR) / "tests" / "client" / "frames" / "TypedLensesExpected.json";
}

// Passes every request on to the real server and its answer back; the requests are counted by method.
class TCountingRelay {
 public:
  explicit TCountingRelay(int ServerPort)
      : FRelay([ServerPort](const THttpRequest& Req, THttpAnswer& Res) {
          // The proxy form of the target: http://host:port/path.
          const std::size_t path = Req.Target.find('/', Req.Target.find("//") + 2);
          TLoopbackClient server(ServerPort);
          const THttpHeaders headers = {{"Authorization", Req.Header("Authorization")}};
          const std::string target = Req.Target.substr(path);
          const auto answer = Req.Method == "POST" ? server.Post(target, headers, Req.Body, Req.Header("Content-Type"))
                                                   : server.Get(target, headers);
          if (!answer) {
            Res.Status = 502;
            return;
          }
          Res.Status = answer->Status;
          Res.SetContent(answer->Body, answer->Header("Content-Type"));
        }) {}
  int Port() const { return FRelay.Port; }
  void Forget() { FRelay.Forget(); }
  // How many requests of the method since the last Forget.
  int Count(const std::string& Method) {
    int n = 0;
    const std::string named = "/TServerMethodsVusk/" + Method;
    for (const auto& r : FRelay.Requests()) {
      const std::size_t at = r.Target.find(named);
      const std::size_t after = at + named.size();
      if (at != std::string::npos && (after == r.Target.size() || r.Target[after] == '/' || r.Target[after] == '?'))
        ++n;
    }
    return n;
  }
  int Total() { return int(FRelay.Requests().size()); }

 private:
  TScriptedServer FRelay;
};

class TypedLenses : public RecordEditorFixture {
 protected:
  // The relay stops once no module holds a connection to it any more: at the end of the suite.
  static void TearDownTestSuite() {
    Relay.reset();
    RecordEditorFixture::TearDownTestSuite();
  }
  void SetUp() override {
    if (!Relay) Relay = std::make_unique<TCountingRelay>(Server->Port());
    Module.DSRestConnection1.ProxyHost = "127.0.0.1";
    Module.DSRestConnection1.ProxyPort = Relay->Port();
    RecordEditorFixture::SetUp();
  }
  static inline std::unique_ptr<TCountingRelay> Relay;
  struct TStep {
    std::string Name;
    std::function<void()> Act;
  };

  template <typename F>
  F& Frame() {
    auto* f = Editor->EyeRecord() ? qobject_cast<F*>(Editor->EyeRecord()->ActiveFrame()) : nullptr;
    if (!f) throw std::runtime_error("the record shows another frame");
    return *f;
  }
  TStep Typed(const char* Name, std::function<TEditNumeric*()> Editor, const char* Text) {
    return {std::string(Name) + " " + Text, [Editor, Text] {
              TEditNumeric* e = Editor();
              ASSERT_TRUE(e->isVisible() && e->isEnabled()) << e->objectName().toStdString();
              Type(e, Text);
            }};
  }
  TStep Family(int Tag) {
    return {"family " + std::to_string(Tag), [this, Tag] { Choose(Named<QComboBox>(*Editor, "ComboBoxTypes"), Tag); }};
  }
  // The refraction and keratometry of one eye, each value typed on its own.
  std::vector<TStep> Measurements(const char* Sph, const char* KeraAxe) {
    TFrameRecord* f = Editor.get();
    return {Typed(
                "SPH", [f] { return Named<TEditNumeric>(*f, "NbRefraSPH"); }, Sph),
            Typed(
                "CYL", [f] { return Named<TEditNumeric>(*f, "NbRefraCYL"); }, "-0.50"),
            Typed(
                "AXE", [f] { return Named<TEditNumeric>(*f, "NbRefraAXE"); }, "180"),
            Typed(
                "Kf", [f] { return Named<TEditNumeric>(*f, "NbKeraKf"); }, "7.80"),
            Typed(
                "KeraAxe", [f] { return Named<TEditNumeric>(*f, "NbKeraAxe"); }, KeraAxe),
            Typed(
                "Ks", [f] { return Named<TEditNumeric>(*f, "NbKeraKs"); }, "7.65"),
            Typed(
                "Ef", [f] { return Named<TEditNumeric>(*f, "NbKeraEf"); }, "0.55"),
            Typed(
                "Es", [f] { return Named<TEditNumeric>(*f, "NbKeraEs"); }, "0.45"),
            Typed(
                "DHIV", [f] { return Named<TEditNumeric>(*f, "NbBioDHIV"); }, "11.6")};
  }
};

TEST_F(TypedLenses, EveryValueTypedStoresAndDrawsWhatTheEditorAlwaysHas) {
  Editor->Clock = [] { return EncodeDateTime(2026, 3, 2, 10, 0, 0, 0); };
  Editor->Init(WearerId, 0, UserId, 1);
  const int recordId = Editor->GetEyeEnabled()->RecordId;
  TFrameRecord* f = Editor.get();

  // The right eye gets a first ortho-k lens, its family chosen before any value; the left one a rigid lens.
  std::vector<TStep> steps = {Family(2)};
  for (TStep& s : Measurements("-3.00", "10")) steps.push_back(std::move(s));
  steps.push_back(Typed(
      "OrthoK diameter", [this] { return Frame<TFrameOrthokFirst>().EditNumericDiameterA; }, "10.6"));
  steps.push_back(Typed(
      "KeraAxe", [f] { return Named<TEditNumeric>(*f, "NbKeraAxe"); }, "35"));
  steps.push_back(Typed(
      "Ks", [f] { return Named<TEditNumeric>(*f, "NbKeraKs"); }, "7.55"));
  steps.push_back({"other eye", [f] { Named<QPushButton>(*f, "LabelEyeDisabled")->click(); }});
  {
    auto left = Measurements("-2.25", "170");
    steps.push_back(std::move(left[0]));
    steps.push_back(Family(0));
    for (std::size_t k = 1; k < left.size(); ++k) steps.push_back(std::move(left[k]));
  }
  steps.push_back(Typed(
      "Rigid diameter", [this] { return Frame<TFrameRigidFlexibleFirst>().P.EditDiameter; }, "9.6"));
  steps.push_back(Typed(
      "Rigid r0", [this] { return Frame<TFrameRigidFlexibleFirst>().P.Editr0; }, "7.90"));
  steps.push_back(Typed(
      "KeraAxe", [f] { return Named<TEditNumeric>(*f, "NbKeraAxe"); }, "5"));

  const char* writeTo = std::getenv("TESSALUNE_WRITE_TYPED_LENSES");
  ordered_json expected = ordered_json::array();
  if (!writeTo) {
    std::ifstream in(TablePath());
    ASSERT_TRUE(in) << TablePath();
    expected = ordered_json::parse(in);
    ASSERT_EQ(expected.size(), steps.size());
  }
  ordered_json written = ordered_json::array();
  std::map<std::string, std::string> before, expectedNow;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(steps[k].Name);
    Relay->Forget();
    ASSERT_NO_FATAL_FAILURE(steps[k].Act());
    const int modes = Relay->Count("AdvisorType"), wearers = Relay->Count("GetWearerData"), all = Relay->Total();
    std::printf("%-22s AdvisorType %2d  GetWearerData %2d  requests %2d\n", steps[k].Name.c_str(), modes, wearers, all);
    // The opening asked the user mode and the wearer: no value typed asks them again.
    EXPECT_EQ(modes, 0);
    EXPECT_EQ(wearers, 0);
    Editor->SaveRecord(false);
    std::map<std::string, std::string> now;
    Flatten(Module.GetWearerRecord(recordId, -1), "", now);
    const std::string picture = PictureSum(*Editor);
    if (writeTo) {
      ordered_json changed = ordered_json::object(), removed = ordered_json::array();
      for (const auto& [path, value] : now)
        if (auto b = before.find(path); b == before.end() || b->second != value) changed[path] = value;
      for (const auto& [path, value] : before)
        if (!now.count(path)) removed.push_back(path);
      written.push_back({{"step", steps[k].Name}, {"picture", picture}, {"changed", changed}, {"removed", removed}});
      before = now;
      continue;
    }
    const ordered_json& step = expected[k];
    ASSERT_EQ(step["step"].get<std::string>(), steps[k].Name);
    for (const auto& path : step["removed"]) expectedNow.erase(path.get<std::string>());
    for (const auto& [path, value] : step["changed"].items()) expectedNow[path] = value.get<std::string>();
    for (const auto& [path, value] : expectedNow) {
      const auto got = now.find(path);
      EXPECT_TRUE(got != now.end() && got->second == value)
          << path << ": " << value << " expected, " << (got == now.end() ? "absent" : got->second) << " stored";
    }
    for (const auto& [path, value] : now)
      EXPECT_TRUE(expectedNow.count(path)) << path << " stored (" << value << "), not expected";
    EXPECT_EQ(picture, step["picture"].get<std::string>());
  }
  if (writeTo) {
    std::ofstream(writeTo) << written.dump(1) << "\n";
    GTEST_SKIP() << "table written to " << writeTo;
  }
}

// The wearer's birth date edited and the station's user mode set to the maker's while the record is open: the
// values typed meanwhile keep the answers of the opening, the next opening takes the new ones.
TEST_F(TypedLenses, TheWearerAndTheModeChangedWhileTheRecordIsOpenAreSeenAtTheNextOpening) {
  const TDateTime now = EncodeDateTime(2026, 3, 2, 10, 0, 0, 0);
  Editor->Clock = [now] { return now; };
  Editor->Init(WearerId, 0, UserId, 1);
  ASSERT_NO_FATAL_FAILURE(TypeEye(2));
  EXPECT_FALSE(Editor->Model().IsChildWearer(now));
  EXPECT_FALSE(Editor->Model().IsMaker());

  ordered_json wearer = Module.WearerData(WearerId);
  wearer["wearer_birthdate"] = "2015-04-05";
  ASSERT_TRUE(Module.AddOrUpdateWearer(wearer));
  const auto serverMode = [this](int Mode) {
    TScopedEnv home("XDG_CONFIG_HOME", (Home->Path / "config").string());
    TRegistryStore::CurrentUser().UpdateKey(SettingsKey,
                                            [Mode](auto& Values) { Values.WriteInteger("AdvisorType", Mode); });
  };
  serverMode(0);
  struct TOpticianAgain {
    std::function<void()> Restore;
    ~TOpticianAgain() { Restore(); }
  } opticianAgain{[&] { serverMode(1); }};
  ASSERT_TRUE(Module.IsOstrevane());

  Relay->Forget();
  Type(Named<TEditNumeric>(*Editor, "NbKeraKs"), "7.60");
  EXPECT_EQ(Relay->Count("AdvisorType"), 0);
  EXPECT_EQ(Relay->Count("GetWearerData"), 0);
  EXPECT_FALSE(Editor->Model().IsChildWearer(now));
  EXPECT_FALSE(Editor->Model().IsMaker());

  Editor->SaveRecord(true);
  Editor->Init(WearerId, Editor->GetEyeEnabled()->RecordId, UserId, 1);
  EXPECT_TRUE(Editor->Model().IsChildWearer(now));
  EXPECT_TRUE(Editor->Model().IsMaker());
}

}  // namespace
