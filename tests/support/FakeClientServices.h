#pragma once
// A stand-in for the client's services in the core and widget tests, the benches and the screens program: fixed
// answers that a test sets, and a count of every call, so a test can tell how often the core asked (each
// user-mode call costs a server request in the real client). Register it for a test with TClientServicesScope.
// Without a record open (RecordOpen false) there is no eye record to hand pictures to.

#include <map>
#include <memory>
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
  // When set, the eye record of both eyes in place of LeftEye and RightEye (a frame's own, say).
  IEyeRecordServices* Record = nullptr;
  // When not empty, the stored users UserData answers from (an unknown one throws std::out_of_range).
  std::map<std::int32_t, nlohmann::ordered_json> Users;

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

  TAdvisorType AdvisorType() override;
  bool IsOstrevane() override;
  nlohmann::ordered_json TableStructure(const std::string& TableName) override;
  nlohmann::ordered_json UserData(std::int32_t UserId) override;
  TAdvisorPreferences AdvisorPreferences() override;
  std::vector<TModel> PartnerModels() override;
  bool IsFromKera(TControlRef Control) override;
  TControlRef ComboBoxModels() override;
  IEyeRecordServices* EyeRecord(TEyeSide EyeSide) override;

 private:
  void FailIfAsked() const;
};
