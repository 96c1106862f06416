// The client speaks one language at a time: every window of the screens program rendered in English holds no
// word of the French table only, and the reverse; and no text a practitioner can see is written in the sources.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "UnitCaptions.h"
#include "UnitScreens.h"
#include "UnitTranslations.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lower-case words of four letters or more: shorter ones ("de", "le", "mm") are shared by both languages
// or carry no language.
std::set<QString> WordsOf(const QString& Text) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}]{4,}"));
  std::set<QString> words;
  for (auto it = word.globalMatch(Text); it.hasNext();) words.insert(it.next().captured().toLower());
  return words;
}

std::set<QString> TableWords(const char* File) {
  const TLanguageTable table =
      ParseLanguageText(ReadFile(fs::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages" / File));
  std::set<QString> words;
  for (const auto& [key, text] : table.Constants) words.merge(WordsOf(QString::fromStdString(text)));
  return words;
}

// Words of one table that the other never uses.
std::set<QString> OnlyIn(const std::set<QString>& Mine, const std::set<QString>& Theirs) {
  std::set<QString> only;
  for (const QString& w : Mine)
    if (!Theirs.count(w)) only.insert(w);
  return only;
}

QString Plain(const QString& Text) {
  QString shown = Text;
  if (Qt::mightBeRichText(shown)) {
    QTextDocument document;
    document.setHtml(shown);
    shown = document.toPlainText();
  }
  return shown.remove(QLatin1Char('&'));
}

// Every text the window shows: captions, titles, tabs, combo items, place-holders, headers, chart titles.
QStringList ShownTexts(QWidget* Window) {
  QStringList texts{Window->windowTitle()};
  QList<QWidget*> widgets = Window->findChildren<QWidget*>();
  widgets.prepend(Window);
  for (QWidget* w : widgets) {
    if (!w->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) texts << Plain(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << Plain(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) texts << Plain(group->title());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) texts << edit->placeholderText();
    if (auto* tabs = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < tabs->count(); ++i) texts << Plain(tabs->tabText(i));
    if (auto* combo = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model())
      for (int i = 0; i < header->count(); ++i)
        texts << header->model()->headerData(i, header->orientation()).toString();
    if (auto* view = qobject_cast<QChartView*>(w); view && view->chart()) {
      texts << view->chart()->title();
      for (const QAbstractAxis* axis : view->chart()->axes()) texts << axis->titleText();
    }
  }
  return texts;
}

struct TLanguageCase {
  const char* Name;
  std::uint32_t Code;
  bool English;
};

class ClientTexts : public ::testing::TestWithParam<TLanguageCase> {
 protected:
  void SetUp() override {
    SetLanguageFolder(fs::path(TESSALUNE_SOURCE_DIR) / "resources" / "languages");
    ASSERT_TRUE(RegisterEnglishLanguageFile());
  }
  void TearDown() override { SetInterfaceLanguage(LanguageFrench); }
};

TEST_P(ClientTexts, EveryWindowSpeaksTheChosenLanguageOnly) {
  const TLanguageCase& c = GetParam();
  const std::set<QString> french = TableWords("French.lng");
  const std::set<QString> english = TableWords("English.lng");
  const std::set<QString> foreign = c.English ? OnlyIn(french, english) : OnlyIn(english, french);
  SetInterfaceLanguage(c.Code);

  // Qt's own texts speak it too.
  QMessageBox box(QMessageBox::Information, QStringLiteral("Tessalune"), QStringLiteral("-"), QMessageBox::Close);
  EXPECT_EQ(box.button(QMessageBox::Close)->text().remove('&'), c.English ? "Close" : "Fermer");

  ASSERT_FALSE(Screens().empty());
  for (const TScreen& screen : Screens()) {
    // Building a window may read the station's settings, which carry a language of their own.
    SetInterfaceLanguage(c.Code);
    std::unique_ptr<QWidget> window;
    try {
      window = screen.Make();
    } catch (const std::exception& e) {
      ADD_FAILURE() << screen.Name.toStdString() << ": " << e.what();
      continue;
    }
    ASSERT_NE(window, nullptr) << screen.Name.toStdString();
    window->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    std::map<QString, QString> found;  // foreign word -> the text it stands in
    for (const QString& text : ShownTexts(window.get()))
      for (const QString& w : WordsOf(text))
        if (foreign.count(w)) found.emplace(w, text);
    for (const auto& [w, text] : found)
      ADD_FAILURE() << screen.Name.toStdString() << ": \"" << w.toStdString() << "\" in \"" << text.toStdString()
                    << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientTexts,
                         ::testing::Values(TLanguageCase{"French", LanguageFrench, false},
                                           TLanguageCase{"English", LanguageEnglish, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// The sources: a text made of words, or with an accented letter, is a text for the practitioner and belongs in
// the translation table. Event-log lines (for the technician) and the screens program's staging data are not.

struct TLiteral {
  std::string Text;
  int Line;
  std::string Statement;  // the source from the previous statement's end to the literal
};

// String literals of a C++ source, with comments and character literals skipped.
std::vector<TLiteral> LiteralsOf(const std::string& Source) {
  std::vector<TLiteral> found;
  int line = 1;
  std::size_t statementStart = 0;
  for (std::size_t i = 0; i < Source.size(); ++i) {
    const char c = Source[i];
    if (c == '\n') ++line;
    // Braces of an initializer list do not end a statement: only ';' does.
    if (c == ';') statementStart = i + 1;
    if (c == '/' && i + 1 < Source.size() && Source[i + 1] == '/') {
      while (i < Source.size() && Source[i] != '\n') ++i;
      --i;
    } else if (c == '/' && i + 1 < Source.size() && Source[i + 1] == '*') {
      const std::size_t end = Source.find("*/", i + 2);
      for (std::size_t j = i; j < end && j < Source.size(); ++j) line += Source[j] == '\n';
      i = end == std::string::npos ? Source.size() : end + 1;
    } else if (c == '\'') {
      for (++i; i < Source.size() && Source[i] != '\''; ++i)
        if (Source[i] == '\\') ++i;
    } else if (c == 'R' && i + 1 < Source.size() && Source[i + 1] == '"') {
      const std::size_t open = Source.find('(', i);
      const std::string close = ")" + Source.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end = Source.find(close, open);
      const std::size_t stop = end == std::string::npos ? Source.size() : end;
      found.push_back({Source.substr(open + 1, stop - open - 1), line,
                       Source.substr(std::max(statementStart, i > 300 ? i - 300 : 0),
                                     i - std::max(statementStart, i > 300 ? i - 300 : 0))});
      for (std::size_t j = i; j < stop; ++j) line += Source[j] == '\n';
      i = stop + close.size() - 1;
    } else if (c == '"') {
      std::string text;
      const std::size_t start = i;
      for (++i; i < Source.size() && Source[i] != '"'; ++i) {
        if (Source[i] == '\\' && i + 1 < Source.size()) text += Source[i++];
        text += Source[i];
      }
      found.push_back({text, line,
                       Source.substr(std::max(statementStart, start > 300 ? start - 300 : 0),
                                     start - std::max(statementStart, start > 300 ? start - 300 : 0))});
    }
  }
  return found;
}

bool LooksShown(const std::string& Text) {
  for (const unsigned char c : Text)
    if (c >= 0x80) return true;  // an accented letter (UTF-8); "°" and "µ" are checked below
  static const QRegularExpression words(QStringLiteral("\\p{L}{2,}[ '’]+\\p{L}{2,}"));
  return words.match(QString::fromStdString(Text)).hasMatch();
}

bool UnitSymbolOnly(const std::string& Text) {
  static const QRegularExpression symbols(
      QStringLiteral("^[\\s\\d.,:;()/%+x×-]*(µm|mm|°|Ø|D|dpt|µ)?[\\s\\d.,:;()/%+x×-]*$"));
  return symbols.match(QString::fromStdString(Text)).hasMatch();
}

// Texts for the technician: event-log lines, the detail a fault logs beside its translated message (the
// Fault/Unreadable/fail factories), programming errors, and style sheets.
bool ForTheTechnician(const std::string& Statement, const std::string& Text) {
  for (const char* call :
       {"Logger()", "LogError(", "LogWarn(", "LogInfo(", "LogCritic(", "WriteSystemLog(", "LogAppEvent(", "#include",
        "qWarning(", "qDebug(", "fprintf(stderr", "Fault(", "Unreadable(", "WrongType(", "fail(", "logic_error",
        "ESearcherTypeError(", "setStyleSheet("})
    if (Statement.find(call) != std::string::npos) return true;
  static const QRegularExpression css(QStringLiteral("[a-z-]+\\s*:\\s*[^;]+;"));
  return css.match(QString::fromStdString(Text)).hasMatch();
}

// Names other programs' files and the partner settings hold, the same in every language.
bool NameOfAFormat(const std::string& Text) {
  // The order file's labels are the maker's reader's, French on every station.
  static const std::set<std::string> names = {"external programs", "Content Type", "Ostrevane GmbH",
                                              "Oeil droit",        "Oeil gauche",  "Tessalune version"};
  return names.count(Text) > 0 || Text.find("\\\\") != std::string::npos;  // a registry path
}

// Units whose own failures are caught inside them, logged, and told with a translated text: their exception
// texts never reach a dialog.
bool RaisedAndLoggedInside(const std::string& Relative) {
  static const std::set<std::string> units = {
      "core/UnitFtp.cpp",    "core/UnitConfig.cpp",      "main/UnitTopographyReceiver.cpp",
      "main/WearerRows.cpp", "main/UnitServerProbe.cpp", "app/UnitStartup.cpp"};
  return units.count(Relative) > 0;
}

TEST(ClientSources, NoTextForThePractitionerOutsideTheTable) {
  const fs::path client = fs::path(TESSALUNE_SOURCE_DIR) / "client";
  std::vector<std::string> faults;
  for (const auto& entry : fs::recursive_directory_iterator(client)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".cpp" && path.extension() != ".h") continue;
    const std::string relative = fs::relative(path, client).generic_string();
    // The screens program's staged data and the controls' demonstration are no part of the program.
    if (relative.find("screens/") != std::string::npos || relative.rfind("controls/demo/", 0) == 0) continue;
    for (const TLiteral& literal : LiteralsOf(ReadFile(path))) {
      if (!LooksShown(literal.Text) || UnitSymbolOnly(literal.Text) ||
          ForTheTechnician(literal.Statement, literal.Text) || NameOfAFormat(literal.Text) ||
          RaisedAndLoggedInside(relative))
        continue;
      faults.push_back(relative + ":" + std::to_string(literal.Line) + ": \"" + literal.Text + "\"");
    }
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " texts written in the sources";
}

// A form names the keys of its texts, never a text: every text a form shows comes from the table, in the
// interface language, and every key it names is in the French table.
TEST(ClientSources, FormsNameKeysThatTheTableHolds) {
  const fs::path client = fs::path(TESSALUNE_SOURCE_DIR) / "client";
  static const std::set<QString> shown = {"text",    "title",     "windowTitle", "placeholderText",
                                          "toolTip", "statusTip", "whatsThis"};
  static const std::set<QString> keyed = {"tessaluneCaptionKey", "tessaluneToolTipKey", "tessaluneTabKeys",
                                          "tessaluneItemKeys"};
  std::vector<std::string> faults;
  int forms = 0;
  for (const auto& entry : fs::recursive_directory_iterator(client)) {
    if (entry.path().extension() != ".ui") continue;
    ++forms;
    const std::string relative = fs::relative(entry.path(), client).generic_string();
    QXmlStreamReader xml(QByteArray::fromStdString(ReadFile(entry.path())));
    QString property;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && (xml.name() == u"property" || xml.name() == u"attribute"))
        property = xml.attributes().value("name").toString();
      else if (xml.isEndElement() && (xml.name() == u"property" || xml.name() == u"attribute"))
        property.clear();
      else if (xml.isStartElement() && xml.name() == u"string") {
        const bool technical = xml.attributes().value("notr") == u"true";
        const QString text = xml.readElementText();
        const std::string where = relative + ":" + std::to_string(xml.lineNumber()) + ": ";
        if (shown.count(property) && !technical && !text.isEmpty())
          faults.push_back(where + "text \"" + text.toStdString() + "\" in place of a key");
        if (keyed.count(property) && !text.isEmpty() && !FindTranslation(text.toStdString()))
          faults.push_back(where + "key \"" + text.toStdString() + "\" not in the table");
      }
    }
    if (xml.hasError()) faults.push_back(relative + ": " + xml.errorString().toStdString());
  }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GT(forms, 0) << "no form found under " << client;
}

}  // namespace
