#pragma once
// What the record editor shows after each change of the open record, decided without a window: the reversed
// keratometry (band message and the red Kf/Ks captions), whether the order and print button and the new
// follow-up tab are enabled, and whether the warning beside the order button shows. The editor applies it.

#include <optional>
#include <vector>

#include "UnitCommonTypes.h"

class TTrackAccess;

// A steep meridian flatter than the flat one: the band message (from the adjusted keratometry,
// "KeratometryMerFlat" and "KeratometryMerSteep") and the red captions (a shown Kf below Ks, in millimetres).
// Both unset, left as they are, while a meridian of the adjusted keratometry is unknown (NaN).
struct TReversedKeratometry {
  std::optional<bool> Band;
  std::optional<bool> Labels;
};
TReversedKeratometry ReversedKeratometry(float MerFlat, float MerSteep, float KfShown, float KsShown);

// Whether the new follow-up tab is enabled: for complete measures (State), in the maker's staff mode for any
// model, otherwise only while both eyes carry no model or an orthokeratology model that takes follow-ups.
bool FollowUpTabEnabled(bool State, bool Maker, TModel LeftModel, TModel RightModel);
// The same on the open record: a record shown only takes no new follow-up.
bool FollowUpTabEnabled(bool State, bool Maker, TModel LeftModel, TModel RightModel, const TTrackAccess& Access);

// A lens family the editor's family combo offers: its caption's translation key and its tag.
struct TLensFamilyItem {
  const char* Key;
  int Tag;
};
// Rigid, soft, orthokeratology (when OrthoK) and keratoconus, in that order.
std::vector<TLensFamilyItem> OfferedLensFamilies(bool OrthoK);
// Orthokeratology is offered to the maker's staff and to a practitioner whose preferred topographer is one
// (PreferredTopograph is not toNone).
bool OrthoKOffered(bool Maker, int PreferredTopograph);

// When a change computes the active eye's picture or results (the family is the combo's tag): an
// orthokeratology lens before the editor's state is decided; a rigid or soft lens after it, and only once the
// measures are complete; never an eye without a model, nor a keratoconus lens.
bool ComputesBeforeState(int Family, TModel Model);
bool ComputesAfterState(int Family, TModel Model, bool KeratometryComplete);

struct TRecordEditorState {
  bool PrintEnabled = false;
  bool FollowUpEnabled = false;
  bool Warning = false;
};
// After the rules and the computation: KeratometryComplete, the measures a computation needs are typed and
// within their bounds; LensValid, the active eye's lens passes the validity check.
TRecordEditorState RecordEditorState(bool KeratometryComplete, bool LensValid, bool Maker, TModel Model,
                                     TModel OtherModel, const TTrackAccess& Access);
