// Widget tests need one QApplication for the whole run; they use the offscreen platform unless the
// caller chose another one.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "WheelGuard.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The windows under test take the wheel as the program's do.
  InstallWheelGuard();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
