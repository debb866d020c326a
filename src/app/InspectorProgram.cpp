// Looks for obx-inspect beside the collector, in the build tree and on the PATH.
#include "app/InspectorProgram.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString inspectorProgram(const QString& collectorDirectory)
{
    const QString name = QStringLiteral("obx-inspect");
    const QDir collector(collectorDirectory);
    for (const QString& candidate :
        { collector.filePath(name), collector.filePath(QStringLiteral("../inspect/") + name) }) {
        const QFileInfo file(candidate);
        // The isFile() test matters because a directory of that name can also carry execute
        // permission.
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}
