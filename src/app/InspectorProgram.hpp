// Finds the obx-inspect program that shows a package's report.
#pragma once

#include <QString>

// Where obx-inspect is: beside the collector, as they are installed, then in the build tree's
// sibling folder, then on the PATH. Empty when it is nowhere.
QString inspectorProgram(const QString& collectorDirectory);
