/*
 * Plain functions that turn the record's measures, lens models and access rights into what the
 * editor shows or enables; nothing is kept between calls. RecordEditorState combines them: it
 * takes the follow-up answer from FollowUpTabEnabled, whose overload with the access adds the
 * read-only test to the model rule.
 */
#include "RecordEditorState.h"

#include "TrackAccess.h"
#include "UnitTopographs.h"

#include <cmath>

TReversedKeratometry ReversedKeratometry(float MerFlat, float MerSteep, float KfShown, float KsShown) {
  // A comparison with NaN is false, so without this return an unknown meridian would set Band to
  // false instead of leaving it unset.
  if (std::isnan(MerFlat) || std::isnan(MerSteep)) return {};
  return {MerSteep > MerFlat, KfShown < KsShown};
}

std::vector<TLensFamilyItem> OfferedLensFamilies(bool OrthoK) {
  std::vector<TLensFamilyItem> items{{"Rigid", 0}, {"Flexible", 1}};
  if (OrthoK) items.push_back({"OrthoK", 2});
  items.push_back({"keratocone", 3});
  return items;
}

bool OrthoKOffered(bool Maker, int PreferredTopograph) { return Maker || PreferredTopograph != toNone; }

bool FollowUpTabEnabled(bool State, bool Maker, TModel LeftModel, TModel RightModel) {
  if (Maker) return State;
  // lmUnknown passes, so an eye without a model does not block the other.
  const auto allowed = [](TModel m) { return m == lmUnknown || m == lmVOKM || m == lmVOKSendral; };
  return State && allowed(LeftModel) && allowed(RightModel);
}

bool FollowUpTabEnabled(bool State, bool Maker, TModel LeftModel, TModel RightModel, const TTrackAccess& Access) {
  return !Access.RecordReadOnly() && FollowUpTabEnabled(State, Maker, LeftModel, RightModel);
}

bool ComputesBeforeState(int Family, TModel Model) { return Family == 2 && Model != lmUnknown; }

bool ComputesAfterState(int Family, TModel Model, bool KeratometryComplete) {
  return KeratometryComplete && (Family == 0 || Family == 1) && Model != lmUnknown;
}

TRecordEditorState RecordEditorState(bool KeratometryComplete, bool LensValid, bool Maker, TModel Model,
                                     TModel OtherModel, const TTrackAccess& Access) {
  TRecordEditorState s;
  // A record shown only takes no order.
  s.PrintEnabled = KeratometryComplete && !Access.RecordReadOnly();
  s.FollowUpEnabled = FollowUpTabEnabled(KeratometryComplete, Maker, Model, OtherModel, Access);
  // Read-only plays no part here: on a writable record, complete measures with an invalid lens
  // give PrintEnabled and Warning together.
  s.Warning = !(KeratometryComplete && LensValid);
  return s;
}
