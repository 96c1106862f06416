#include "UnitReferentielData.h"

#include "UnitLens.h"

// The lens-catalogue database holds the catalogue's lenses 1 to 35 and their optional-parameter visibility flags.
// Lens 12 offers the third radii (r3, rp3) here, which the client's own visibility table leaves out.
TReferentielData ServerReferentielData() {
  TALens catalog;
  catalog.Load();
  TReferentielData data;
  for (const auto& lens : catalog.Items())
    if (lens.lens_id >= 1 && lens.lens_id <= 35)
      data.Lenses.push_back({lens.lens_id, lens.lens_name, lens.lens_type_id, lens.lens_ordinal});
  for (const auto& row : catalog.SecondaryParameters()) {
    TReferentielVisibility visibility{row.Lens_id, {}};
    for (size_t i = 0; i < visibility.Flags.size() && i < row.OptionalVisibility.size(); ++i)
      visibility.Flags[i] = row.OptionalVisibility[i];
    if (row.Lens_id == 12) visibility.Flags[2] = visibility.Flags[5] = true;
    data.Visibilities.push_back(visibility);
  }
  return data;
}
