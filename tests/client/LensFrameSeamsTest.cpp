// The catalog sets up a lens frame's editors through the core's seams; here the frame is made of the
// client's real controls.
#include "EditNumerique.h"
#include "StationSeparator.h"
#include "UnitLens.h"
#include "UnitWidgetSinks.h"

#include <QWidget>

#include <map>

namespace {

// Eight containers, each with one editor, built from real widgets. The maps only point at them:
// every widget is a child, direct or not, of base, which deletes them. Object names double as map
// keys.
struct QtLensFrame {
  QWidget base;
  std::map<std::string, QWidget*> layouts;
  std::map<std::string, TEditNumeric*> editors;
  QtLensFrame() {
    const char* names[][2] = {{"Layoutr0", "EditR0"},         {"LayoutRp0", "EditRp0"},
                              {"LayoutAxeInt", "EditAxeInt"}, {"LayoutDiameter", "EditDiameter"},
                              {"LayoutSphere", "EditSphere"}, {"LayoutCylinder", "EditCylinder"},
                              {"LayoutAxeExt", "EditAxeExt"}, {"LayoutAdd", "EditAdd"}};
    auto* flow = new QWidget(&base);
    flow->setObjectName("FlowLayoutParameters");
    for (auto& [layout, editor] : names) {
      auto* l = new QWidget(flow);
      l->setObjectName(layout);
      auto* e = new TEditNumeric(l);
      e->setObjectName(editor);
      e->SetDecimals(2);
      // The outer range is made very wide, so a value the catalog's inner range refuses turns red
      // without turning bold.
      e->SetLowMaxBound(-500.0f);
      e->SetHighMaxBound(500.0f);
      layouts[layout] = l;
      editors[editor] = e;
    }
  }
};

using LensFrameSeams = StationSeparatorTest;

}  // namespace

TEST_P(LensFrameSeams, CatalogSetsUpTheEditorsOfABitoricLens) {
  LensCatalog.Load();
  QtLensFrame frame;
  TFrameLayout base(&frame.base);
  LensCatalog.GetLens(lmJovBitorique).RefreshMainParametersInterface(base);
  // For this lens the add parameter alone is hidden; the seven others must stay shown.
  for (const auto& [name, layout] : frame.layouts) EXPECT_EQ(layout->isHidden(), name == "LayoutAdd") << name;
  TEditNumeric& cylinder = *frame.editors["EditCylinder"];
  EXPECT_FLOAT_EQ(cylinder.LowMinBound(), -4.0f);
  EXPECT_FLOAT_EQ(cylinder.HighMinBound(), -0.75f);
  EXPECT_FLOAT_EQ(cylinder.ValueStep(), 0.25f);
  EXPECT_EQ(cylinder.toolTip(), N("-4.00 \u2264 val \u2264 -0.75 par 0.25"));
  EXPECT_TRUE(cylinder.SpinEditVisible());
  // -1.1 is 11.6 steps of 0.25 above -4.00; the twelfth step is -1.00.
  cylinder.SetValue(-1.1f);
  EXPECT_EQ(cylinder.text(), N("-1.00"));
  EXPECT_FALSE(cylinder.IsRed());
  // -5 is below the catalog's -4 but far above the frame's -500.
  cylinder.SetValue(-5.0f);
  EXPECT_TRUE(cylinder.IsRed());
  EXPECT_FALSE(cylinder.IsBold());
  // Repainting must be on again once the refresh has returned, or the frame would stay frozen on
  // screen.
  EXPECT_TRUE(frame.base.updatesEnabled());
}

INSTANTIATE_TEST_SUITE_P(Stations, LensFrameSeams, ::testing::Values(',', '.'), SeparatorName);
