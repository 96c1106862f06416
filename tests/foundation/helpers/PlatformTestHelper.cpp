// A second process for the platform tests: it writes to the settings store or holds a named mutex while the
// test process does the same, so locks and atomic writes meet a real competitor.
//   PlatformTestHelper store-write <key> <prefix> <count>   writes <prefix>0..<prefix>(count-1) one by one
//   PlatformTestHelper hold-mutex <name> <ready-file> <milliseconds>
//                                           opens and owns the mutex, creates ready-file, holds, releases
//   PlatformTestHelper open-mutex <name> <ready-file> <milliseconds>
//                                           opens the mutex without owning it, creates ready-file, waits
// The XDG variables come from the test. Exit status 0 on success.
#include "NamedMutex.h"
#include "RegistryStore.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  try {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "store-write" && argc == 5) {
      TRegistryStore store = TRegistryStore::CurrentUser();
      int count = std::stoi(argv[4]);
      for (int i = 0; i < count; ++i)
        store.UpdateKey(argv[2],
                        [&](TRegistryKeyValues& values) { values.WriteInteger(argv[3] + std::to_string(i), i); });
      return 0;
    }
    if ((command == "hold-mutex" || command == "open-mutex") && argc == 5) {
      TNamedMutex mutex(argv[2]);
      if (command == "hold-mutex" && !mutex.Wait(std::chrono::seconds(10))) return 2;
      std::ofstream(argv[3]) << "ready\n";
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[4])));
      return 0;
    }
    std::cerr << "unknown command\n";
    return 64;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
