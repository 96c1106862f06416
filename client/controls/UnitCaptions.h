#pragma once
// Texts of the client's windows by translation key. A caption set here remembers its key, so a
// language change (SetInterfaceLanguage) writes every open window again in the new language.

#include <QString>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class QComboBox;
class QObject;
class QTabWidget;
class QWidget;

// The text of a key in the interface language (TranslateConstant: "&" shown once in a control).
QString TrKey(std::string_view Key);

// Text of a label, button, check box, radio button or group box, or the title of a window, from a
// key; set now and again at every language change.
void SetCaption(QWidget* Widget, std::string_view Key);
void SetToolTipCaption(QWidget* Widget, std::string_view Key);
// The text of one tab.
void SetTabCaption(QTabWidget* Tabs, int Index, std::string_view Key);
// The items' texts, in order, from keys; the items' data and the selection stay as they are.
void SetItemCaptions(QComboBox* Combo, const std::vector<std::string>& Keys);

// Redo runs at every language change while Owner lives: for texts made from a key and values
// (a caption with a number in it, a chart's titles).
void OnLanguageChange(QObject* Owner, std::function<void()> Redo);

// Sets the interface language of the whole client: the translation table, Qt's own texts (buttons
// of the standard dialogs, calendars, context menus) and the default locale; then every caption
// set by key and every OnLanguageChange hook is written again.
void SetInterfaceLanguage(std::uint32_t LanguageCode);

// Writes again every caption set by key, in the language in force.
void RetranslateCaptions();

// A form (.ui file) names its widgets' keys as dynamic properties: "tessaluneCaptionKey" (the text of a
// label, button, group box or the window title), "tessaluneToolTipKey", "tessaluneTabKeys" (a tab widget's
// keys, in tab order) and "tessaluneItemKeys" (a combo's item keys); "tessaluneMnemonic" (true) keeps the single "&"
// of a button's text as its mnemonic. Called after setupUi, this writes the
// form's texts in the interface language; a language change writes them again like any key set here.
void ApplyCaptionKeys(QWidget* Root);
