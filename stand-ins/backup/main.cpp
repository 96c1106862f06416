// TessaluneBackup [database]: backs up the practice's database (by default the one of the data folder) into the
// "backups" folder beside it, keeping the newest 30 copies. Exit status 0 on success, 1 with a message otherwise.
#include <iostream>

#include "UnitBackup.h"
#include "UnitCommonTypes.Linux.h"

int main(int argc, char* argv[]) {
  try {
    const std::filesystem::path database =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(GetDataFolder()) / "Tessalune.db";
    const auto file = BackupDatabase(database);
    std::cout << file.string() << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "TessaluneBackup: " << e.what() << std::endl;
    return 1;
  }
}
