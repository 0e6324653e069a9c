#include <QCoreApplication>

#include <gtest/gtest.h>

// The core's timers and waits need an event loop; widget suites have their own main.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
