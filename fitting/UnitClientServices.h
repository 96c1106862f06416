#pragma once
// What the fitting core asks of the client application: the installation's user mode, the server's table
// description and user data, the current practitioner's preferences, the partner's model list, the record
// editor's input groups and the hand-over of the fluorescein picture and the tear-layer profile.
//
// The client registers one IClientServices at start-up (SetClientServices). Nothing is cached on the core's
// side: every call asks the client again, and a user-mode or server call may cost one request to the server.
// A failed server request reaches the caller as the client's exception; the core catches none of them.
// All calls come from the GUI thread.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitCommonTypes.h"
#include "UnitVars.h"

struct TFluoData;  // tear-layer profile of one semi-meridian (computation types)
class TRgbaImage;  // the simulated fluorescein picture (UnitImage)

// Identity of a client control, only ever compared by the core (the control a change came from, the model combo).
using TControlRef = const void*;

// Preferences of the practitioner chosen in the main window.
struct TAdvisorPreferences {
  bool MyopiaControl = false;
  // False outside the maker's own mode.
  bool OptionalParameters = false;
  // NaN when not set.
  float FirstIntentionDiameter = std::numeric_limits<float>::quiet_NaN();
  bool ProgressiveQuorelDiameter = false;
  // A TModel ordinal.
  int PreferedLensRigidUni = 0;
};

// The eye-record controller of one eye: shows the picture and the profile in the eye's active lens frame.
class IEyeRecordServices {
 public:
  virtual ~IEyeRecordServices() = default;

  // The picture; with no picture (nullptr), the text and its level in place of it. The receiver shares the
  // picture and may keep it after the call: the computation that made it may be gone by then. The text is a
  // translation key when the receiver is to show it in the interface language, else a text shown as it is.
  virtual void SetImageFluo(std::shared_ptr<const TRgbaImage> Picture, const std::string& Text, TLevel Level) = 0;
  // Redraws the profile chart from the profiles of every semi-meridian, shared like the picture.
  virtual void UpdateFluoDatas(std::shared_ptr<const std::vector<TFluoData>> FluoDatas, std::int32_t PointsPerMeridian,
                               std::int32_t KeraAxe) = 0;
};

class IClientServices {
 public:
  virtual ~IClientServices() = default;

  // The user mode: the partner settings' override when set, else the server's answer, asked anew at every call
  // (the record editor asks once per change flow and keeps the answer until the flow ends).
  virtual TAdvisorType AdvisorType() = 0;
  // True exactly when the user mode is atOstrevane (the maker's own fitting staff).
  virtual bool IsOstrevane() = 0;
  // The server's description of a table's columns with their field-type codes, unchanged.
  virtual nlohmann::ordered_json TableStructure(const std::string& TableName) = 0;
  // The server's stored practitioner object, unchanged.
  virtual nlohmann::ordered_json UserData(std::int32_t UserId) = 0;

  // The preferences as they stand now.
  virtual TAdvisorPreferences AdvisorPreferences() = 0;
  // The partner's models in ascending order; empty means every model is offered.
  virtual std::vector<TModel> PartnerModels() = 0;

  // Whether the control belongs to the keratometry input group of the record editor.
  virtual bool IsFromKera(TControlRef Control) = 0;
  // The record editor's lens-model combo, to tell a change of lens model.
  virtual TControlRef ComboBoxModels() = 0;
  // The controller of that eye of the open record; nullptr while no record is open.
  virtual IEyeRecordServices* EyeRecord(TEyeSide EyeSide) = 0;
};

// Registers the client's services (nullptr unregisters). The services object stays owned by the caller.
void SetClientServices(IClientServices* Services);
// The registered services; throws std::logic_error when none are registered.
IClientServices& ClientServices();
bool HasClientServices();

// Registers services for a scope and restores the previous registration afterwards (tests, nested set-ups).
class TClientServicesScope {
 public:
  explicit TClientServicesScope(IClientServices& Services);
  ~TClientServicesScope();
  TClientServicesScope(const TClientServicesScope&) = delete;
  TClientServicesScope& operator=(const TClientServicesScope&) = delete;

 private:
  IClientServices* FPrevious;
};
