#include "EditNumerique.h"
#include "StationSeparator.h"
#include "UnitSearcher.h"

#include <QLabel>
#include <QWidget>

namespace {

// root
//   LayoutA
//     LayoutInner
//       EditNumericR0      (numeric editor)
//       TargetLabel        (label, named like the prefix test)
//   TARGET                 (label, one level up but after LayoutA)
//   EditNumericR1          (numeric editor)
struct Tree {
  QWidget root;
  QWidget* layoutA = new QWidget(&root);
  QWidget* inner = new QWidget(layoutA);
  TEditNumeric* r0 = new TEditNumeric(inner);
  QLabel* deepTarget = new QLabel(inner);
  QLabel* shallowTarget = new QLabel(&root);
  TEditNumeric* r1 = new TEditNumeric(&root);
  Tree() {
    layoutA->setObjectName("LayoutA");
    inner->setObjectName("LayoutInner");
    r0->setObjectName("EditNumericR0");
    deepTarget->setObjectName("target");
    shallowTarget->setObjectName("TARGET");
    r1->setObjectName("EditNumericR1");
  }
};

}  // namespace

TEST(Searcher, FindsByNameWithoutRegardToCase) {
  Tree t;
  EXPECT_EQ(TSearcher<TEditNumeric>::GetFrom(&t.root, "editnumericr0"), t.r0);
  EXPECT_EQ(TSearcher<TEditNumeric>::GetFrom(&t.root, "EDITNUMERICR1"), t.r1);
  EXPECT_EQ(TSearcher<QWidget>::GetFrom(&t.root, "layoutinner"), t.inner);
  EXPECT_EQ(TSearcher<TEditNumeric>::GetFrom(&t.root, "EditNumericR2"), nullptr);
  EXPECT_EQ(TSearcher<TEditNumeric>::GetFrom(&t.root, ""), nullptr);
  EXPECT_EQ(TSearcher<QWidget>::GetFrom(&t.root, "root"), nullptr);  // the parent itself is not searched
}

TEST(Searcher, WalksDepthFirst) {
  Tree t;
  // The label deep under LayoutA comes before the one beside LayoutA.
  EXPECT_EQ(TSearcher<QLabel>::GetFrom(&t.root, "Target"), t.deepTarget);
  EXPECT_EQ(TSearcher<TEditNumeric>::GetFromWithNameBeginWith(&t.root, "editnumeric"), t.r0);
  EXPECT_EQ(TSearcher<QWidget>::GetFromWithNameBeginWith(&t.root, "layout"), t.layoutA);
  EXPECT_EQ(TSearcher<QWidget>::GetFromWithNameBeginWith(t.layoutA, "TAR"), t.deepTarget);
}

TEST(Searcher, WrongTypeUnderTheNameIsAnError) {
  Tree t;
  EXPECT_THROW(TSearcher<TEditNumeric>::GetFrom(&t.root, "target"), ESearcherTypeError);
  EXPECT_THROW(TSearcher<QLabel>::GetFromWithNameBeginWith(&t.root, "Edit"), ESearcherTypeError);
}
