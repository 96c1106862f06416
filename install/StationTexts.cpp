/*
 * Chooses between French and English for the station command and builds its messages from one
 * constant table. StationLanguage asks the settings store first and the locale variables after it;
 * the caller keeps the answer and passes it to StationText. That method finds the row of a key and
 * hands the text of the chosen language to FormatText with the caller's values. Nothing is
 * remembered between calls here, so the language has to be passed each time.
 */
#include "StationTexts.h"

#include <array>
#include <cstdlib>

#include "RegistryStore.h"
#include "UnitCommonTypes.h"
#include "UnitRegistryManagement.h"
#include "UnitSettings.Linux.h"

namespace {

// One message in both languages. The values are filled in by position from a single list, so both
// texts of a row must take the same values in the same order, however the sentence is turned.
struct TStationText {
  // Compared byte for byte with the key asked for. A misspelt key raises no error: the message
  // just comes out empty, and a part of the output is missing.
  std::string_view Key;
  std::string_view French;
  std::string_view English;
};

// The count must follow the rows: one row too many does not compile, and a count set too high
// leaves rows with empty keys and texts at the end. Line ends are part of the convention too.
// Texts passed to Refused or to the usage helper carry no final line break, because those add it,
// while texts printed directly bring their own. KeyWhere ends in a semicolon and a space because
// KeyThere or KeyMade continues its line.
constexpr std::array<TStationText, 22> Texts{{
    {"AlreadyMaster",
     "Ce poste est déjà paramétré comme poste principal (paramètres dans %s) ; il est laissé tel quel.\n",
     "This station is set up as the master station already (settings in %s); it is left as it is.\n"},
    {"AlreadySecondary",
     "Ce poste est déjà paramétré comme poste secondaire (paramètres dans %s) ; il est laissé tel quel.\n",
     "This station is set up as a secondary station already (settings in %s); it is left as it is.\n"},
    {"MasterDone", "Ce poste est paramétré comme poste principal (paramètres dans %s).\n",
     "This station is set up as the master station (settings in %s).\n"},
    {"KeyWhere", "Sa clé d'installation est la valeur \"%s\" de ce fichier ; ",
     "Its installation key is the value \"%s\" of that file; "},
    {"KeyThere", "elle y est déjà.\n", "it is there already.\n"},
    {"KeyMade", "TessaluneServer la crée à son premier démarrage.\n",
     "TessaluneServer makes it when it first starts.\n"},
    {"KeyAdvice",
     "Chaque poste secondaire en a besoin. Lisez-la sur ce poste avec\n    %s key\net paramétrez chaque poste "
     "secondaire avec\n    %s secondary --master %s --key <la clé>\n",
     "Every secondary station needs it. Read it on this station with\n    %s key\nand set up each secondary station "
     "with\n    %s secondary --master %s --key <the key>\n"},
    {"ThisAddress", "<l'adresse de ce poste>", "<this station's address>"},
    {"SecondaryDone", "Ce poste est paramétré comme poste secondaire du poste principal %s (paramètres dans %s).\n",
     "This station is set up as a secondary station of the master station %s (settings in %s).\n"},
    {"NoKeyYet",
     "Il n'y a pas encore de clé d'installation dans %s : démarrez une fois TessaluneServer sur ce poste principal.\n",
     "There is no installation key in %s yet: start TessaluneServer once on this master station.\n"},
    {"NothingWritten", "Rien n'a été écrit.\n", "Nothing was written.\n"},
    {"Usage",
     "Paramètre ce poste pour Tessalune, avant son premier démarrage :\n"
     "  %s master [--unless-set]\n"
     "      le poste principal du cabinet, qui fait tourner TessaluneServer (avec --unless-set : seulement si le\n"
     "      rôle du poste n'est pas encore défini) ;\n"
     "  %s secondary --master HÔTE --key CLÉ\n"
     "      un poste secondaire qui joint le poste principal HÔTE (son adresse ou son nom), avec la clé\n"
     "      d'installation CLÉ du poste principal (64 chiffres hexadécimaux) ;\n"
     "  %s key\n"
     "      affiche la clé d'installation de ce poste principal, pour ses postes secondaires.\n",
     "Sets up this station for Tessalune, before its first start:\n"
     "  %s master [--unless-set]\n"
     "      the practice's master station, which runs TessaluneServer (with --unless-set: only when the\n"
     "      station's role is not set yet);\n"
     "  %s secondary --master HOST --key KEY\n"
     "      a secondary station reaching the master station HOST (its address or name), with the master's\n"
     "      installation key KEY (64 hexadecimal digits);\n"
     "  %s key\n"
     "      prints the installation key of this master station, for its secondary stations.\n"},
    {"SayWhichKind", "Indiquez de quel poste il s'agit.", "Say which kind of station this is."},
    {"NeedsValue", "%s demande une valeur.", "%s needs a value."},
    {"NotUnderstood", "« %s » n'est pas compris ici.", "\"%s\" is not understood here."},
    {"NoKind", "« %s » n'est pas un type de poste.", "\"%s\" is no kind of station."},
    {"SecondaryNeeds", "Un poste secondaire demande --master HÔTE et --key CLÉ.",
     "A secondary station needs --master HOST and --key KEY."},
    {"BadHost",
     "« %s » n'est ni une adresse ni un nom d'hôte du poste principal (par exemple 192.168.1.20 ou "
     "principal.local).",
     "\"%s\" is not an address or host name of the master station (for example 192.168.1.20 or master.local)."},
    {"IPv6Host",
     "« %s » est une adresse IPv6, et TessaluneServer n'écoute que sur des adresses IPv4 : donnez l'adresse IPv4 du "
     "poste principal (par exemple 192.168.1.20) ou son nom.",
     "\"%s\" is an IPv6 address, and TessaluneServer listens on IPv4 addresses only: give the master station's IPv4 "
     "address (for example 192.168.1.20) or its name."},
    {"BadKey",
     "La clé d'installation doit être les 64 chiffres hexadécimaux qu'affiche le poste principal (« %s key » sur "
     "ce poste) ; celle donnée a %s caractères%s",
     "The installation key must be the 64 hexadecimal digits the master station shows (\"%s key\" there); the one "
     "given has %s characters%s"},
    {"BadKeyNotHex", ", dont certains ne sont pas des chiffres hexadécimaux.", ", not all of them hexadecimal digits."},
    {"StoreFailed",
     "Les paramètres ne peuvent être ni lus ni écrits : %s. Réparez ou supprimez ce fichier, puis relancez cette "
     "commande.",
     "The settings cannot be read or written: %s. Repair or remove that file, then run this again."},
}};

// An English language identifier (1033, 2057...), as the client tells them.
bool IsEnglishCode(std::uint32_t Code) { return (Code & 0x3FF) == 0x09; }

}  // namespace

// The low ten bits of a language code hold the primary language: 1033 is 0x409 and 2057 is 0x809,
// and both leave 0x09, which is English. 1036 is 0x40C and leaves 0x0C, so it gives French, as
// does any other code that does not leave 0x09.
TStationLanguage StationLanguage(const std::filesystem::path& Store) {
  try {
    const TRegistryKeyValues values = TRegistryStore(Store).ReadReadableKey(SettingsKey);
    // The value decides only when it is a non-empty string. When it is missing, empty or of
    // another type, control leaves the block without a return and the locale variables are asked,
    // just as after an exception.
    const auto language = values.Values().find("Language");
    if (language != values.Values().end() && language->second.Type == TRegistryDataType::rdString &&
        !language->second.Text.empty())
      return IsEnglishCode(LanguageCodeFromName(language->second.Text)) ? TStationLanguage::slEnglish
                                                                        : TStationLanguage::slFrench;
  } catch (const std::exception&) {
    // An unreadable store is said so in the system's language.
  }
  // The order is the usual precedence of the locale variables. The first one that is set and not
  // empty decides alone: with LC_ALL=C and LANG=fr_FR.UTF-8 the answer is English, because LANG is
  // not reached. An empty LC_ALL is passed over.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value)
      return std::string_view(value).starts_with("fr") ? TStationLanguage::slFrench : TStationLanguage::slEnglish;
  // Reached when the three variables are all unset or empty.
  return TStationLanguage::slEnglish;
}

std::string StationText(std::string_view Key, TStationLanguage Language, std::initializer_list<std::string> Values) {
  // Searched from the top, and the first match wins, so a second row with the same key would not
  // be found. A search this short needs no index.
  for (const auto& text : Texts)
    if (text.Key == Key) return FormatText(Language == TStationLanguage::slFrench ? text.French : text.English, Values);
  return {};
}
