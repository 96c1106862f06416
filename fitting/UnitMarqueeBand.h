#pragma once
// The message band as the fitting rules see it: the ids of the band's remarks, their table, and the small
// interface through which the rules raise and withdraw them. The record editor's band (a widget) implements
// the interface and registers itself while it exists; with no band registered the remarks go nowhere.

#include <array>
#include <cstdint>
#include <string_view>

// The band's message ids, 0 to 22. The user-message list of an eye uses ids 0 to 21 (all but ControlHourRequired).
enum class TIDMessage : std::uint8_t {
  LensCallSAPBlock,
  LensCallSAPAdvice,
  Diff_Es_Ef,
  Ef_Es_Inf_030,
  Ef_Es_Sup_070,
  ErrorOrthokPDifference,
  ReversedKsFf,
  ErrorDataInvalidOrIncompleteSuivi,
  CalculationImpossible,
  IncoherentBiometry,
  ChangeMaterialOrLens,
  UnsuitableGeometry,
  ChangeMaterialLowerDk,
  ErrorDataInvalidOrIncomplete,
  ErrorKeraEccNegative,
  ErrorMissingKeraAxeForFluo,
  CentralCornealStainingAdvice,
  CentralCornealStainingError,
  PeripheralCornealStainingAdvice,
  TopographyAnalysisAdviceDiameter,
  TopographyAnalysisIncoherent,
  ErrorPLowerThanK,
  ControlHourRequired,
};

inline constexpr std::size_t MarqueeMessageCount = 23;

// One row of the band table: the id, the translation constant of its text (the enumerator's name) and
// whether the remark still lets the lens be ordered (an advice) or blocks the order (an error).
struct TRecInfo {
  TIDMessage ID;
  std::string_view IDText;
  bool AllowOrder;
};

inline constexpr std::array<TRecInfo, MarqueeMessageCount> MarqueeMessages{{
    {TIDMessage::LensCallSAPBlock, "LensCallSAPBlock", false},
    {TIDMessage::LensCallSAPAdvice, "LensCallSAPAdvice", true},
    {TIDMessage::Diff_Es_Ef, "Diff_Es_Ef", true},
    {TIDMessage::Ef_Es_Inf_030, "Ef_Es_Inf_030", true},
    {TIDMessage::Ef_Es_Sup_070, "Ef_Es_Sup_070", true},
    {TIDMessage::ErrorOrthokPDifference, "ErrorOrthokPDifference", false},
    {TIDMessage::ReversedKsFf, "ReversedKsFf", false},
    {TIDMessage::ErrorDataInvalidOrIncompleteSuivi, "ErrorDataInvalidOrIncompleteSuivi", false},
    {TIDMessage::CalculationImpossible, "CalculationImpossible", false},
    {TIDMessage::IncoherentBiometry, "IncoherentBiometry", true},
    {TIDMessage::ChangeMaterialOrLens, "ChangeMaterialOrLens", true},
    {TIDMessage::UnsuitableGeometry, "UnsuitableGeometry", false},
    {TIDMessage::ChangeMaterialLowerDk, "ChangeMaterialLowerDk", true},
    {TIDMessage::ErrorDataInvalidOrIncomplete, "ErrorDataInvalidOrIncomplete", false},
    {TIDMessage::ErrorKeraEccNegative, "ErrorKeraEccNegative", false},
    {TIDMessage::ErrorMissingKeraAxeForFluo, "ErrorMissingKeraAxeForFluo", false},
    {TIDMessage::CentralCornealStainingAdvice, "CentralCornealStainingAdvice", true},
    {TIDMessage::CentralCornealStainingError, "CentralCornealStainingError", false},
    {TIDMessage::PeripheralCornealStainingAdvice, "PeripheralCornealStainingAdvice", true},
    {TIDMessage::TopographyAnalysisAdviceDiameter, "TopographyAnalysisAdviceDiameter", true},
    {TIDMessage::TopographyAnalysisIncoherent, "TopographyAnalysisIncoherent", true},
    {TIDMessage::ErrorPLowerThanK, "ErrorPLowerThanK", false},
    {TIDMessage::ControlHourRequired, "ControlHourRequired", false},
}};

// The translation constant of a message id (the band table's IDText, untranslated).
constexpr std::string_view MarqueeIDText(TIDMessage ID) { return MarqueeMessages[static_cast<std::size_t>(ID)].IDText; }

// The band: raises (AddMessage true) or withdraws one remark; Clear withdraws all remarks or only the advices.
class IInfoMarquee {
 public:
  virtual ~IInfoMarquee() = default;
  virtual void Manage(TIDMessage ID, bool AddMessage) = 0;
  virtual void Clear(bool All) = 0;
};

// The band of the record editor, registered while it exists (nullptr when there is none).
IInfoMarquee* InfoMarquee();
void SetInfoMarquee(IInfoMarquee* Marquee);

// Manage on the registered band; nothing happens when no band is registered.
void ManageMarquee(TIDMessage ID, bool AddMessage);
