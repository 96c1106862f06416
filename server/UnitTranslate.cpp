/*
 * Keeps a fixed table of message texts in two languages and looks them up by key. A call walks the
 * table from the top, compares keys without regard to ASCII case, and returns a copy of the
 * matching text in the language asked for. A "%s" in a text comes back as it stands, so filling it
 * in is left to the caller. The table is constant and no state is kept between calls.
 */
#include "UnitTranslate.h"

#include <array>

namespace {

// The views point at string literals, which live as long as the program, so the table owns no
// memory.
struct TServerText {
  std::string_view Key;
  std::string_view French;
  std::string_view English;
};

// Entries are filled by position: key, French, English. Two texts swapped would still compile. The
// size is written out, so a new entry needs it raised; a size too large would leave entries with
// an empty key at the end.
constexpr std::array<TServerText, 14> ServerTexts{{
    {"ServerName", "Tessalune Serveur %s", "Tessalune Server %s"},
    {"Backup", "Sauvegardes", "Backup"},
    {"TextBackup",
     "Ouvrir l'utilitaire des sauvegardes ?\nTous les clients connectés n'auront plus accès aus données pendant cette "
     "action.",
     "Open backup management utility ?\nAll connected clients will not have access to the data during this action."},
    {"Exit", "Quitter", "Exit"},
    {"ErrorVersionServerData",
     "Votre installation de Tessalune est dans une version incompatible avec les données existantes.\nMerci de bien "
     "vouloir mettre à jour l'application.",
     "The current Tessalune version is not compatible with existing data.\nPlease update the application."},
    // What ends the start-up, as the dialog says it; the technician's detail goes to the event log.
    {"ErrorListen",
     "Tessalune Serveur ne peut pas recevoir les demandes des postes sur le port %s (un autre programme "
     "l'occupe-t-il ?).",
     "Tessalune Server cannot take the stations' requests on port %s (is another program holding it?)."},
    {"ErrorDataFolder", "Le dossier des données ne peut pas être créé : %s", "The data folder cannot be created: %s"},
    {"ErrorCatalogue", "Le catalogue des lentilles ne peut pas être lu : %s", "The lens catalogue cannot be read: %s"},
    {"ErrorDatabase", "La base de données ne peut pas être ouverte : %s", "The database cannot be opened: %s"},
    {"ErrorInstallationKey", "La clé d'installation ne peut être ni lue ni enregistrée : %s",
     "The installation key cannot be read or stored: %s"},
    {"ErrorInstallationKeyForm",
     "La clé d'installation enregistrée dans %s (la valeur « ServerKey ») n'est pas faite de 64 chiffres "
     "hexadécimaux. Supprimez cette valeur et relancez TessaluneServer : il en crée une nouvelle, à donner ensuite à "
     "chaque poste secondaire (« tessalune-station key » l'affiche sur ce poste).",
     "The installation key stored in %s (the value \"ServerKey\") is not 64 hexadecimal digits. Remove that value "
     "and start TessaluneServer again: it makes a new one, which every secondary station must then be given "
     "(\"tessalune-station key\" shows it on this station)."},
    // What the backup command reports.
    {"ErrorBackupStart", "Le programme de sauvegarde « %s » ne peut pas être démarré.",
     "The backup program \"%s\" cannot be started."},
    {"ErrorBackupStatus", "Le programme de sauvegarde s'est terminé en erreur (code %s).",
     "The backup program ended with status %s."},
    {"ErrorBackupReconnect", "La base de données ne peut pas être rouverte : %s",
     "The database cannot be opened again: %s"},
}};

// The length test comes first because the loop indexes b by the length of a.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded: 'B' (66) becomes 'b' (98). Other bytes, accented UTF-8 letters
    // included, must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string Translate(std::string_view Key, std::uint32_t Language) {
  // The first match wins, so a later entry whose key differs only in case would never be reached.
  for (const auto& text : ServerTexts)
    if (SameKey(text.Key, Key)) return std::string(Language == 1036 ? text.French : text.English);
  return {};
}
