#pragma once
// A stand-in for the client's services in the fitting tests: fixed answers that a test sets, and a count of
// every call, so a test can tell how often the core asked (each user-mode call costs a server request in the
// real client). Register it for a test with TClientServicesScope.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "UnitClientServices.h"

class FakeEyeRecordServices : public IEyeRecordServices {
 public:
  int SetImageFluoCalls = 0;
  int UpdateFluoDatasCalls = 0;
  std::shared_ptr<const TRgbaImage> LastPicture;
  std::string LastText;
  TLevel LastLevel{};
  // The list handed over last, kept like the picture; TFluoData is complete only where the computation types
  // are included.
  std::shared_ptr<const std::vector<TFluoData>> LastFluoDatas;
  std::int32_t LastPointsPerMeridian = 0;
  std::int32_t LastKeraAxe = 0;

  void SetImageFluo(std::shared_ptr<const TRgbaImage> Picture, const std::string& Text, TLevel Level) override {
    ++SetImageFluoCalls;
    LastPicture = Picture;
    LastText = Text;
    LastLevel = Level;
  }
  void UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> FluoDatas, std::int32_t PointsPerMeridian,
                       std::int32_t KeraAxe) override {
    ++UpdateFluoDatasCalls;
    LastFluoDatas = std::move(FluoDatas);
    LastPointsPerMeridian = PointsPerMeridian;
    LastKeraAxe = KeraAxe;
  }
};

class FakeClientServices : public IClientServices {
 public:
  // Answers.
  TAdvisorType Mode = TAdvisorType::atOptician;
  nlohmann::ordered_json TableStructureAnswer = nlohmann::ordered_json::object();
  nlohmann::ordered_json UserDataAnswer = nlohmann::ordered_json::object();
  TAdvisorPreferences Preferences;
  std::vector<TModel> Models;
  std::vector<TControlRef> KeraControls;
  TControlRef ModelCombo = nullptr;
  // When set, the server calls (user mode, table structure, user data) throw it, as a failed request does.
  std::string ServerError;
  FakeEyeRecordServices LeftEye, RightEye;
  bool RecordOpen = true;

  // Counts.
  int AdvisorTypeCalls = 0;
  int IsOstrevaneCalls = 0;
  int TableStructureCalls = 0;
  int UserDataCalls = 0;
  int AdvisorPreferencesCalls = 0;
  int PartnerModelsCalls = 0;
  int IsFromKeraCalls = 0;
  int ComboBoxModelsCalls = 0;
  int EyeRecordCalls = 0;
  std::string LastTableName;
  std::int32_t LastUserId = -1;

  void SetMakerMode(bool Maker) { Mode = Maker ? TAdvisorType::atOstrevane : TAdvisorType::atOptician; }
  // Calls that cost a server request in the real client.
  int ModeQuestions() const { return AdvisorTypeCalls + IsOstrevaneCalls; }
  void ResetCounts() {
    AdvisorTypeCalls = IsOstrevaneCalls = TableStructureCalls = UserDataCalls = 0;
    AdvisorPreferencesCalls = PartnerModelsCalls = IsFromKeraCalls = ComboBoxModelsCalls = EyeRecordCalls = 0;
  }

  TAdvisorType AdvisorType() override {
    ++AdvisorTypeCalls;
    FailIfAsked();
    return Mode;
  }
  bool IsOstrevane() override {
    ++IsOstrevaneCalls;
    FailIfAsked();
    return Mode == TAdvisorType::atOstrevane;
  }
  nlohmann::ordered_json TableStructure(const std::string& TableName) override {
    ++TableStructureCalls;
    LastTableName = TableName;
    FailIfAsked();
    return TableStructureAnswer;
  }
  nlohmann::ordered_json UserData(std::int32_t UserId) override {
    ++UserDataCalls;
    LastUserId = UserId;
    FailIfAsked();
    return UserDataAnswer;
  }
  TAdvisorPreferences AdvisorPreferences() override {
    ++AdvisorPreferencesCalls;
    return Preferences;
  }
  std::vector<TModel> PartnerModels() override {
    ++PartnerModelsCalls;
    return Models;
  }
  bool IsFromKera(TControlRef Control) override {
    ++IsFromKeraCalls;
    for (TControlRef kera : KeraControls)
      if (kera == Control) return true;
    return false;
  }
  TControlRef ComboBoxModels() override {
    ++ComboBoxModelsCalls;
    return ModelCombo;
  }
  IEyeRecordServices* EyeRecord(TEyeSide EyeSide) override {
    ++EyeRecordCalls;
    if (!RecordOpen) return nullptr;
    return EyeSide == esLeft ? static_cast<IEyeRecordServices*>(&LeftEye) : &RightEye;
  }

 private:
  void FailIfAsked() const {
    if (!ServerError.empty()) throw std::runtime_error(ServerError);
  }
};
