// The main of the test programs with windows: the application object that
// every widget needs, made once per process, after GoogleTest took its
// options. Listing the tests makes none, so that CTest can list them without
// a display.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/ui/FontAliases.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  platform::ui::InstallFontAliases();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
