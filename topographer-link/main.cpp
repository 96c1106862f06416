// Relayster: converts a topographer's export to the exchange XML and hands it to the client on this computer.
#include <QApplication>
#include <QMessageBox>

#include <filesystem>
#include <memory>

#include "NamedMutex.h"
#include "UnitCommonTypes.Linux.h"
#include "UnitFormatSettings.h"
#include "UnitMain.h"

int main(int argc, char* argv[]) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool manual = arguments.size() >= 2;
  QApplication app(argc, argv);
  UseClassicNumberLocale();  // Qt took the C library's locale from the environment
  QApplication::setApplicationName("Relayster");

  // The busy marker: held by another link program, or by the client while it imports a topography.
  std::unique_ptr<TNamedMutex> busy;
  try {
    busy = std::make_unique<TNamedMutex>(BusyMutexName);
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Relayster", QString::fromStdString(e.what()));
    return 1;
  }
  if (busy->AlreadyExisted()) {
    if (manual) QMessageBox::information(nullptr, "Relayster", BusyText);
    return 1;
  }

  SetDialogs(std::make_shared<TQtDialogs>());
  std::error_code ec;
  const std::string folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  TFormMain form(std::move(arguments), folder);
  form.show();
  app.exec();
  return form.Sent() ? 0 : 1;
}
