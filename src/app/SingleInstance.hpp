// Keeps obx-collector to one running instance per user.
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
    enum class Claim {
        // This process is the collector to run.
        claimed,
        // The running collector answered and brings its window forward.
        forwarded,
        // A collector holds the lock but did not answer, for instance while it is ending.
        unanswered,
    };

    // `directory` is private to the user, such as the runtime directory.
    explicit SingleInstance(const QString& directory, QObject* parent = nullptr);

    Claim claim();
    // Lets a new launch run at once: called when this collector has decided to end.
    void release();

signals:
    void activationRequested();

private:
    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
