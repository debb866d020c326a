#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running collector per user. The first one holds a lock in the user's runtime directory and
// listens on a local socket beside it; a later launch asks it to come forward and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `directory` is private to the user, such as the runtime directory.
    explicit SingleInstance(const QString& directory, QObject* parent = nullptr);

    // True when this process is the collector to run. False after the running one was asked to
    // come forward, or when it could not be reached.
    bool claim();

signals:
    void activationRequested();

private:
    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
