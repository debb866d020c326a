// The window's list of the Corvantide copies installed on the system.
#pragma once

#include "core/installations/Installation.hpp"

#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QVBoxLayout;

// "Corvantide version(s) on system:" and below it the search, the copies found, or the sentence
// that none was found. It shows what it is given and reports a row's "Check".
class InstalledCopiesView : public QWidget {
    Q_OBJECT

public:
    explicit InstalledCopiesView(QWidget* parent = nullptr);

    void present(
        const std::vector<OBXInstallation>& installations, const std::set<std::string>& checking, bool discovering);

signals:
    void checkRequested(const OBXInstallation& installation);

private:
    QWidget* makeRow(const OBXInstallation& installation, bool checking);
    // The `id` of the row holding the keyboard focus, or empty.
    QString rowWithFocus() const;

    QVBoxLayout* content_;
};
