#pragma once
// The named editors and labels the orthokeratology frames and their components are made of.

#include <string_view>

class QLabel;
class QString;
class QWidget;
class TEditNumeric;

// A numeric editor of the ortho-k frames: named, one range for both bounds, 80 pixels wide at most.
TEditNumeric* MakeFrameEditor(QWidget* Parent, const QString& Name, int Decimals, float Low, float High,
                              float Step = 0);
// A label found by its name.
QLabel* MakeFrameLabel(QWidget* Parent, const char* Name, const QString& Text);
// A named label whose caption comes from a translation key and follows a language change.
QLabel* MakeFrameCaption(QWidget* Parent, const char* Name, std::string_view Key);
