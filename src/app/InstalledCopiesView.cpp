// The installed copies' rows, the search in progress and the none-found sentence, rebuilt on every change.
#include "app/InstalledCopiesView.hpp"

#include "app/BusyIndicator.hpp"
#include "app/ElidedLabel.hpp"
#include "app/Look.hpp"
#include "core/platform/DesktopWords.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Shows a fixed heading above content_, a layout that present() empties and fills again from its
// arguments on every call. The view stores none of the installations: a row carries its id in the
// installationID property, which is how present() recognises the same copy across a rebuild. A
// click on "Check" only emits checkRequested; the busy state appears when a later present() is
// given that id in checking.
InstalledCopiesView::InstalledCopiesView(QWidget* parent)
    : QWidget(parent)
    , content_(new QVBoxLayout)
{
    setObjectName(QStringLiteral("installedCopies"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Corvantide version(s) on system:"), this);
    Look::setTextStyle(*heading, Look::TextStyle::headline);
    column->addWidget(heading);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(10);
    column->addLayout(content_);
}

void InstalledCopiesView::present(
    const std::vector<OBXInstallation>& installations, const std::set<std::string>& checking, bool discovering)
{
    // Space on a row's "Check" rebuilds the rows; the keyboard focus stays on that row.
    const QString focusedRow = rowWithFocus();
    // The old rows go later: one of them may be delivering the click that led here.
    while (auto* item = content_->takeAt(0)) {
        // takeAt() hands over the layout item but not the widget, which is still a child of this
        // view. Hiding and unparenting takes the old row out of the view at once, while
        // deleteLater() leaves the object alive until control is back in the event loop.
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // A running search takes precedence: copies passed along with discovering are not listed.
    if (discovering) {
        auto* searching = new QWidget(this);
        searching->setObjectName(QStringLiteral("discovering"));
        auto* row = new QHBoxLayout(searching);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new BusyIndicator(searching));
        auto* label = new QLabel(QStringLiteral("Looking for installed copies…"), searching);
        Look::setTextStyle(*label, Look::TextStyle::body);
        row->addWidget(label, 1);
        content_->addWidget(searching);
        searching->show();
        return;
    }
    if (installations.empty()) {
        auto* none = new QLabel(QStringLiteral("No Corvantide copy was found in %1. You can still collect diagnostics.")
                                    .arg(QString::fromStdString(OBXDesktopWords::applicationPlaces())),
            this);
        none->setObjectName(QStringLiteral("noCopies"));
        Look::setTextStyle(*none, Look::TextStyle::caption);
        Look::setSecondary(*none);
        Look::setWrapping(*none);
        content_->addWidget(none);
        none->show();
        return;
    }
    for (const auto& installation : installations) {
        auto* row = makeRow(installation, checking.contains(installation.id()));
        content_->addWidget(row);
        row->show();
        if (!focusedRow.isEmpty() && row->property("installationID").toString() == focusedRow) {
            // The row's only push button is its "Check". While the copy is being checked that
            // button is disabled and cannot take the focus, so the row holds it instead; the next
            // rebuild finds the row through rowWithFocus() and can give the focus back to "Check".
            auto* check = row->findChild<QPushButton*>();
            if (check->isEnabled())
                check->setFocus(Qt::OtherFocusReason);
            else
                row->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Walks up from the focused widget, because the focus may be on the button inside a row rather
// than on the row itself. The parent test accepts only rows of this view, and the result is empty
// when the focus is elsewhere or nowhere.
QString InstalledCopiesView::rowWithFocus() const
{
    for (auto* focused = QApplication::focusWidget(); focused; focused = focused->parentWidget()) {
        if (focused->objectName() == QStringLiteral("installationRow") && focused->parentWidget() == this)
            return focused->property("installationID").toString();
    }
    return {};
}

QWidget* InstalledCopiesView::makeRow(const OBXInstallation& installation, bool checking)
{
    auto* rowWidget = new QWidget(this);
    rowWidget->setObjectName(QStringLiteral("installationRow"));
    rowWidget->setProperty("installationID", QString::fromStdString(installation.id()));
    // Holds the focus while its "Check" is disabled, without being a stop of its own for Tab.
    rowWidget->setFocusPolicy(Qt::ClickFocus);
    rowWidget->setAccessibleName(
        QStringLiteral("v%1 (%2)")
            .arg(QString::fromStdString(installation.version), QString::fromStdString(installation.build)));
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* seal = new QLabel(rowWidget);
    seal->setObjectName(QStringLiteral("verification"));
    const int size = Look::symbolSize(Look::TextStyle::title3);
    const auto symbolName
        = installation.verified ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("questionmark.circle");
    seal->setProperty("symbol", symbolName);
    seal->setPixmap(Look::symbol(symbolName, size,
        installation.verified ? Look::accent() : Look::colour(Look::Tone::secondary, palette()), *rowWidget));
    seal->setToolTip(QString::fromStdString(installation.verificationTooltip()));
    seal->setAccessibleName(installation.verified ? QStringLiteral("Signed and notarized installation verified")
                                                  : QStringLiteral("Installation not verified"));
    row->addWidget(seal);

    // A long version or build is cut in the middle, so that "Check" stays in view.
    auto* version = new ElidedLabel(rowWidget);
    version->setObjectName(QStringLiteral("version"));
    Look::setTextStyle(*version, Look::TextStyle::callout);
    version->setFullText(QStringLiteral("v") + QString::fromStdString(installation.version));
    // Set after setFullText(), which puts the label's own text in the tooltip; the other way round
    // the path would be lost.
    version->setToolTip(QString::fromStdString(installation.path));
    row->addWidget(version, 0);

    auto* build = new ElidedLabel(rowWidget);
    build->setObjectName(QStringLiteral("build"));
    Look::setTextStyle(*build, Look::TextStyle::caption);
    // Takes its size from the label's current font, so it has to follow setTextStyle(), which
    // would also put the proportional font back if it came second.
    Look::setMonospaced(*build);
    Look::setSecondary(*build);
    build->setFullText(QStringLiteral("(%1)").arg(QString::fromStdString(installation.build)));
    row->addWidget(build, 0);

    const auto unavailable = QString::fromStdString(OBXDesktopWords::verificationUnavailable());
    // The reason appears only for a copy that is neither verified nor being checked, and only when
    // there is one to give. Otherwise a stretch fills the same place, which keeps "Check" at the
    // far end of the row.
    if (!installation.verified && !checking && !unavailable.isEmpty()) {
        auto* why = new ElidedLabel(rowWidget);
        why->setObjectName(QStringLiteral("verificationUnavailable"));
        Look::setTextStyle(*why, Look::TextStyle::caption);
        Look::setSecondary(*why);
        why->setFullText(unavailable);
        row->addWidget(why, 1);
    } else {
        row->addStretch(1);
    }

    if (checking) {
        auto* indicator = new BusyIndicator(rowWidget);
        indicator->setObjectName(QStringLiteral("checking"));
        row->addWidget(indicator);
    }
    auto* check = new QPushButton(QStringLiteral("Check"), rowWidget);
    check->setEnabled(!checking);
    check->setToolTip(QString::fromStdString(OBXDesktopWords::checkHelp()));
    // The lambda holds its own copy of the installation, since the reference belongs to the caller
    // of present() and the click comes later.
    connect(check, &QPushButton::clicked, this, [this, installation] { emit checkRequested(installation); });
    row->addWidget(check);
    return rowWidget;
}
