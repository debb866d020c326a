// Starts the controller's test executable with a Qt core application.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Test discovery runs this binary without the test's environment, so the platform is set here.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
