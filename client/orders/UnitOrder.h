#pragma once
// The order of a record's lenses, free of widgets: which tracks can be ordered, whether the chosen lenses can
// be ordered, the order object sent to the maker, its text file and clipboard forms, and the order sheet's row.
// The order dialog (UnitFormPrint) and the order sheet (UnitDMReport) are thin layers over it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "UnitCommonTypes.h"
#include "UnitDateUtils.h"

class TEyeData;
class TClientModuleVusk;

// At most this many tracks (first lens and follow-ups) are offered for an order.
constexpr std::int32_t MaxOrderTracks = 4;

// The last print and order dates of a record ("dd/mm/yyyy", empty when never), as the order dialog returns them.
struct TOrderDates {
  std::string LastOrderDate;
  std::string LastPrintDate;
};

// The model name as ordered: the catalog name, "VOKT" / "VOKH T" for a toric VOK lens, then the age suffix
// (" Enfant" under 17 whole years, " Jeune" from 17 to 25) and " - Contrôle de la myopie" for an ortho-k lens
// fitted for myopia control. BirthDate is the wearer's ("dd/mm/yyyy" or ISO); one that does not parse adds no
// suffix.
std::string OrderModelName(const TEyeData& Eye, const std::string& BirthDate, TDateTime Today);

// Whole years from BirthDate to Today; -1 when the birth date does not parse.
int AgeInYears(const std::string& BirthDate, TDateTime Today);

// Whether the two chosen lenses can be ordered; Message is the information to show when not (empty when they
// can). The maker's staff may order lenses outside the range, never a lens without material.
struct TOrderValidation {
  bool Ok = true;
  std::string Message;
};
TOrderValidation ValidateOrder(TEyeData& Right, TEyeData& Left, bool IsOstrevane);

// The order object: practitioner, wearer, advices and both lenses (an eye without a lens gives null members).
// User is GetUserData's answer, Wearer GetWearerData's.
nlohmann::ordered_json BuildOrder(const TEyeData& Right, const TEyeData& Left, const nlohmann::ordered_json& User,
                                  const nlohmann::ordered_json& Wearer, TDateTime Today);

// The order sheet's one row: every member by name, the captions in the interface language.
struct TReportRow {
  bool LeftEyeOK = false;
  bool RightEyeOK = false;
  // The account line is left out in the ophthalmologist mode.
  bool AccountShown = true;
  std::map<std::string, std::string, std::less<>> Fields;
  const std::string& operator[](std::string_view Name) const;
};
// The row from an order object; the partner's name prefixes the model names, the account is left out in the
// ophthalmologist mode.
TReportRow FillReportRow(const nlohmann::ordered_json& Order, TAdvisorType AdvisorType, const std::string& PartnerName,
                         const std::string& Version);
// Writes the sheet's captions ("trad_" members) in the interface language.
void SetReportCaptions(TReportRow& Row);

// The order text file the maker's order folder receives: fixed French labels on every station, TAB and CR LF.
std::string OrderFileText(const TReportRow& Row);
// The order as the practitioner pastes it (translated labels, CR LF).
std::string OrderClipboardText(const TEyeData& Right, const TEyeData& Left, const std::string& BirthDate,
                               const std::string& PartnerName, const std::string& Version, TDateTime Today);

// Writes the order text file as UTF-8 into a new private temporary file (mode 0600); the caller deletes it.
std::filesystem::path WriteOrderFile(const std::string& Text);

// The order dialog's flow: the tracks of a record loaded from the server, the selection, validation and the two
// ways out (printed sheet, online order). The dialog shows what it holds.
class TOrderFlow {
 public:
  // Prints the order sheet; True when a print job was sent (not when the preview was closed without printing).
  using TPrintSheet = std::function<bool(const TReportRow& Row)>;
  // Uploads the order file under the remote name; ErrorText is empty on success.
  using TSendOrder =
      std::function<void(const std::string& LocalFile, const std::string& RemoteName, std::string& ErrorText)>;

  TOrderFlow(TClientModuleVusk& Module, std::int32_t RecordId, std::int32_t Positions);
  // A flow over tracks already read (left and right eye of each, first lens first) and the server's print and
  // export information.
  TOrderFlow(TClientModuleVusk& Module, std::int32_t RecordId,
             std::vector<std::pair<std::unique_ptr<TEyeData>, std::unique_ptr<TEyeData>>> Tracks,
             nlohmann::ordered_json Infos, TAdvisorType AdvisorType);
  ~TOrderFlow();

  // The tracks offered (at most MaxOrderTracks), in the interface language: the first lens, then
  // "<follow-up> 1 - dd/mm/yyyy", ...
  std::vector<std::string> TrackNames() const;
  TEyeData& Left(int Track) { return *FLeft.at(std::size_t(Track)); }
  TEyeData& Right(int Track) { return *FRight.at(std::size_t(Track)); }
  std::int32_t RecordId() const { return FRecordId; }
  std::string RecordText() const;
  std::string WearerText() const;
  std::string LastCommandText() const;
  std::string LastPrintText() const;
  // Online ordering is closed to ophthalmologists for an ortho-k first lens.
  bool CommandAllowed() const { return FCommandAllowed; }
  const TOrderDates& Dates() const { return FDates; }

  TOrderValidation Validate(int RightTrack, int LeftTrack);
  nlohmann::ordered_json Order(int RightTrack, int LeftTrack);
  std::string ClipboardText(int RightTrack, int LeftTrack);

  // Prints or sends the order. False, with Error set, when building, printing or uploading failed: the dates
  // then stay as they were and the caller keeps the dialog open. True once printed or sent, even when the
  // server then could not store the date: Error then says so (the order is not to be sent again).
  bool Confirm(int RightTrack, int LeftTrack, bool Print, std::string& Error);
  // An order went to the maker through this flow: a further online confirmation only records its date.
  bool Sent() const { return FSent; }

  TPrintSheet PrintSheet;
  TSendOrder SendOrder;
  std::string PartnerName;
  std::string Version;
  std::function<TDateTime()> Today = [] { return Now(); };

 private:
  void AddTrack(std::unique_ptr<TEyeData> Left, std::unique_ptr<TEyeData> Right);
  void TakeInfos(nlohmann::ordered_json Infos, TAdvisorType AdvisorType);

  TClientModuleVusk& FModule;
  std::int32_t FRecordId;
  std::vector<std::unique_ptr<TEyeData>> FLeft, FRight;
  nlohmann::ordered_json FInfos;
  TOrderDates FDates;
  bool FCommandAllowed = true;
  bool FSent = false;
  TAdvisorType FAdvisorType = TAdvisorType::atOptician;
};
