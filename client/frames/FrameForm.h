#pragma once
// A lens frame laid out by its form: the form lays out the whole frame, its column (named Column) taking the
// place of the one the base made for the acuity area, which goes back at the column's top.

#include "UnitCaptions.h"
#include "UnitFrameLens.h"

#include <QBoxLayout>

template <class TUi>
void SetupFrameForm(TFrameLens& Frame, TUi& Ui) {
  // A widget takes no second layout: the base's one, which holds only the acuity area, goes.
  delete Frame.layout();
  Ui.setupUi(&Frame);
  Ui.Column->insertWidget(0, Frame.LayoutAV());
  ApplyCaptionKeys(&Frame);
}
