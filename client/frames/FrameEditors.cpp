/*
 * Creates widgets that carry an object name, so they can be found by it, and that belong to their
 * Qt parent, which deletes them.
 */
#include "FrameEditors.h"

#include <QLabel>
#include <QString>

#include "EditNumerique.h"
#include "UnitCaptions.h"

TEditNumeric* MakeFrameEditor(QWidget* Parent, const QString& Name, int Decimals, float Low, float High, float Step) {
  auto* e = new TEditNumeric(Parent);
  e->setObjectName(Name);
  e->SetDecimals(Decimals);
  e->SetLowMaxBound(Low);
  e->SetLowMinBound(Low);
  e->SetHighMinBound(High);
  e->SetHighMaxBound(High);
  e->SetValueStep(Step);
  e->setMaximumWidth(80);
  return e;
}

QLabel* MakeFrameLabel(QWidget* Parent, const char* Name, const QString& Text) {
  auto* l = new QLabel(Text, Parent);
  l->setObjectName(QString::fromLatin1(Name));
  return l;
}

// The label starts empty; SetCaption then supplies its text from the key.
QLabel* MakeFrameCaption(QWidget* Parent, const char* Name, std::string_view Key) {
  QLabel* l = MakeFrameLabel(Parent, Name, QString());
  SetCaption(l, Key);
  return l;
}
