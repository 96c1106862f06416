#include "UnitCaptions.h"

#include "QtText.h"
#include "UnitCommonTypes.h"
#include "UnitTranslations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTranslator>
#include <QVariant>
#include <memory>

namespace {

constexpr const char* CaptionKey = "tessaluneCaptionKey";
constexpr const char* ToolTipKey = "tessaluneToolTipKey";
constexpr const char* TabKeys = "tessaluneTabKeys";
constexpr const char* ItemKeys = "tessaluneItemKeys";
constexpr const char* Mnemonic = "tessaluneMnemonic";

// The text of a button whose caption marks its mnemonic: the single "&" of the language file stays, as Qt reads
// it ("&&" is an ampersand).
QString MnemonicText(std::string_view Key) {
  const auto text = FindTranslation(Key);
  return QString::fromStdString(text ? *text : std::string(Key));
}

void ApplyCaption(QWidget* Widget, const QString& Text) {
  if (auto* label = qobject_cast<QLabel*>(Widget))
    label->setText(Text);
  else if (auto* button = qobject_cast<QAbstractButton*>(Widget))
    button->setText(Text);
  else if (auto* group = qobject_cast<QGroupBox*>(Widget))
    group->setTitle(Text);
  else
    Widget->setWindowTitle(Text);
}

void ApplyKeys(QWidget* Widget) {
  if (const QVariant key = Widget->property(CaptionKey); key.isValid()) {
    const std::string name = key.toString().toStdString();
    ApplyCaption(Widget, Widget->property(Mnemonic).toBool() ? MnemonicText(name) : TrKey(name));
  }
  if (const QVariant key = Widget->property(ToolTipKey); key.isValid())
    Widget->setToolTip(TrKey(key.toString().toStdString()));
  if (auto* tabs = qobject_cast<QTabWidget*>(Widget)) {
    const QStringList keys = tabs->property(TabKeys).toStringList();
    for (int i = 0; i < keys.size() && i < tabs->count(); ++i)
      if (!keys[i].isEmpty()) tabs->setTabText(i, TrKey(keys[i].toStdString()));
  }
  if (auto* combo = qobject_cast<QComboBox*>(Widget)) {
    const QStringList keys = combo->property(ItemKeys).toStringList();
    for (int i = 0; i < keys.size() && i < combo->count(); ++i) combo->setItemText(i, TrKey(keys[i].toStdString()));
  }
}

// The hooks of one owner, destroyed with it.
class THooks : public QObject {
 public:
  explicit THooks(QObject* Owner) : QObject(Owner) { setObjectName(QStringLiteral("tessaluneLanguageHooks")); }
  std::vector<std::function<void()>> Redo;
};

std::vector<QPointer<THooks>>& AllHooks() {
  static std::vector<QPointer<THooks>> hooks;
  return hooks;
}

std::unique_ptr<QTranslator>& QtTranslator() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

bool IsEnglishCode(std::uint32_t Code) { return (Code & 0x3FF) == 0x09; }

}  // namespace

QString TrKey(std::string_view Key) { return QString::fromStdString(TranslateConstant(Key)); }

void SetCaption(QWidget* Widget, std::string_view Key) {
  Widget->setProperty(CaptionKey, Q(Key));
  ApplyCaption(Widget, TrKey(Key));
}

void SetToolTipCaption(QWidget* Widget, std::string_view Key) {
  Widget->setProperty(ToolTipKey, Q(Key));
  Widget->setToolTip(TrKey(Key));
}

void SetTabCaption(QTabWidget* Tabs, int Index, std::string_view Key) {
  QStringList keys = Tabs->property(TabKeys).toStringList();
  while (keys.size() <= Index) keys.append(QString());
  keys[Index] = Q(Key);
  Tabs->setProperty(TabKeys, keys);
  if (Index < Tabs->count()) Tabs->setTabText(Index, TrKey(Key));
}

void SetItemCaptions(QComboBox* Combo, const std::vector<std::string>& Keys) {
  QStringList keys;
  for (const auto& key : Keys) keys.append(QString::fromStdString(key));
  Combo->setProperty(ItemKeys, keys);
  ApplyKeys(Combo);
}

void OnLanguageChange(QObject* Owner, std::function<void()> Redo) {
  auto* hooks = Owner->findChild<THooks*>(QStringLiteral("tessaluneLanguageHooks"), Qt::FindDirectChildrenOnly);
  if (!hooks) {
    hooks = new THooks(Owner);
    AllHooks().emplace_back(hooks);
  }
  hooks->Redo.push_back(std::move(Redo));
}

void RetranslateCaptions() {
  if (!qApp) return;
  for (QWidget* widget : QApplication::allWidgets()) ApplyKeys(widget);
  auto& all = AllHooks();
  std::erase_if(all, [](const QPointer<THooks>& h) { return h.isNull(); });
  // A hook may create widgets or hooks of its own: walk a copy.
  const auto hooks = all;
  for (const auto& h : hooks)
    if (h)
      for (const auto& redo : h->Redo) redo();
}

void ApplyCaptionKeys(QWidget* Root) {
  ApplyKeys(Root);
  for (QWidget* child : Root->findChildren<QWidget*>()) ApplyKeys(child);
  // What the form's layouts worked out during setupUi, before the texts were written, is dropped: a size taken
  // in the constructor (a scroll area's page) is that of the form with its texts.
  for (QLayout* layout : Root->findChildren<QLayout*>()) layout->invalidate();
}

void SetInterfaceLanguage(std::uint32_t LanguageCode) {
  SetTranslationLanguage(LanguageCode);
  const bool english = IsEnglishCode(LanguageCode);
  // Qt's own texts follow; the numbers keep the station's format (the editors read and write them
  // themselves), so only texts and calendars change with the locale.
  QLocale::setDefault(english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                              : QLocale(QLocale::French, QLocale::France));
  if (qApp) {
    auto& translator = QtTranslator();
    if (translator) {
      QCoreApplication::removeTranslator(translator.get());
      translator.reset();
    }
    if (!english) {
      auto loaded = std::make_unique<QTranslator>();
      if (loaded->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(loaded.get());
        translator = std::move(loaded);
      }
    }
  }
  RetranslateCaptions();
}
