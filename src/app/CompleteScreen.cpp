// The complete screen: the package's name and folder, reveal and review buttons, and the prompt status.
#include "app/CompleteScreen.hpp"

#include "app/DisplayPath.hpp"
#include "app/ElidedLabel.hpp"
#include "app/Look.hpp"
#include "app/SymbolText.hpp"
#include "controller/CollectorMessages.hpp"
#include "core/collection/session/Settings.hpp"
#include "core/platform/DesktopWords.hpp"
#include "core/platform/Directories.hpp"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The model is kept as a reference, while the desktop is only captured by the two click handlers;
// both must outlive the screen. The screen is built once and reused for each package, so what
// varies is filled in by refresh and not here.
CompleteScreen::CompleteScreen(CollectorModel& model, AppDesktop& desktop, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , packageName_(new ElidedLabel(this))
    , packageFolder_(new ElidedLabel(this))
    , reveal_(new QPushButton(
          QStringLiteral("Show Package in %1").arg(QString::fromStdString(OBXDesktopWords::fileBrowser())), this))
    , review_(new QPushButton(QStringLiteral("Review Contents…"), this))
    , promptStatus_(new QLabel(this))
{
    setObjectName(QStringLiteral("completeScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* title = new SymbolText(Look::TextStyle::title3, true, this);
    title->setSymbol(QStringLiteral("checkmark.circle.fill"), Look::accent());
    title->setText(QStringLiteral("Your diagnostic package is ready"));
    Look::setTone(title->textLabel(), Look::Tone::accent);
    column->addWidget(title);

    auto* sharing = new QLabel(QStringLiteral("Your .cvdiag file is saved locally. Prompt collection is now off. For "
                                              "sharing instructions, contact %1.")
                                   .arg(QString::fromStdString(OBXSettings::supportContact())),
        this);
    Look::setSecondary(*sharing);
    Look::setWrapping(*sharing);
    column->addWidget(sharing);

    packageName_->setObjectName(QStringLiteral("packageName"));
    Look::setTextStyle(*packageName_, Look::TextStyle::callout);
    Look::setMonospaced(*packageName_);
    packageName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(packageName_);
    // Where it went, also when that is not Downloads.
    packageFolder_->setObjectName(QStringLiteral("packageFolder"));
    Look::setTextStyle(*packageFolder_, Look::TextStyle::caption);
    Look::setSecondary(*packageFolder_);
    column->addWidget(packageFolder_);
    auto* revealRow = new QHBoxLayout;
    revealRow->addWidget(reveal_);
    review_->setObjectName(QStringLiteral("reviewContents"));
    review_->setToolTip(QStringLiteral("See what the package holds in your browser before you send it"));
    revealRow->addWidget(review_);
    revealRow->addStretch(1);
    column->addLayout(revealRow);

    promptStatus_->setObjectName(QStringLiteral("promptStatus"));
    Look::setTextStyle(*promptStatus_, Look::TextStyle::caption);
    Look::setSecondary(*promptStatus_);
    Look::setWrapping(*promptStatus_);
    column->addWidget(promptStatus_);
    column->addStretch(1);

    // The path is looked up at the click, so the button reveals the model's current package. An
    // empty archive makes the click do nothing.
    connect(reveal_, &QPushButton::clicked, this, [this, &desktop] {
        if (const auto& archive = model_.archive())
            desktop.revealInFileBrowser(*archive);
    });
    connect(review_, &QPushButton::clicked, this, [this, &desktop] { reviewContents(desktop); });
    connect(&model_, &CollectorModel::archiveChanged, this, &CompleteScreen::refresh);
    // The prompt status comes from the progress and not from the archive, so both signals are
    // needed to keep the screen up to date.
    connect(&model_, &CollectorModel::progressChanged, this, &CompleteScreen::refresh);
    // Settles what is visible before the first signal; without an archive the package's labels and
    // buttons start hidden.
    refresh();
}

// The archive and the progress are handled separately, so either can be missing while the other
// shows. A missing value hides its widgets but leaves their old text in place.
void CompleteScreen::refresh()
{
    const auto& archive = model_.archive();
    packageName_->setVisible(archive.has_value());
    packageFolder_->setVisible(archive.has_value());
    reveal_->setVisible(archive.has_value());
    review_->setVisible(archive.has_value());
    if (archive) {
        // decodeName turns the raw bytes of the file name into text by Qt's rules for file names.
        // For a package at /data/out/a.cvdiag this label reads "a.cvdiag", and the next is made
        // from /data/out.
        packageName_->setFullText(QFile::decodeName(QByteArray::fromStdString(archive->filename().native())));
        packageFolder_->setFullText(
            QStringLiteral("Saved in %1").arg(displayPath(archive->parent_path(), OBXDirectories::home())));
    }
    const auto& progress = model_.progress();
    promptStatus_->setVisible(progress.has_value());
    if (progress)
        promptStatus_->setText(QString::fromStdString(progress->promptStatus));
}

// Opens the report on the current package and puts any failure on the window's error line, which
// the model holds; this screen has no error display of its own.
void CompleteScreen::reviewContents(AppDesktop& desktop)
{
    // A copy, not a reference as in refresh, so the path stays the same even if the model's
    // archive changes during the calls below.
    const auto archive = model_.archive();
    if (!archive)
        return;
    // Clears the message of an earlier attempt first, so an error seen afterwards belongs to this
    // one.
    model_.showWindowError(std::nullopt);
    // The callback owns its copy of the path, since the local one may be gone when it runs. It
    // compares that copy with the model's archive: a different package, or none at all, means the
    // result is out of date, and it is dropped without touching the error line.
    desktop.openPackageReport(*archive, this, [this, package = *archive](ReportFailure failure) {
        // A later collection keeps its own error line.
        if (model_.archive() != package)
            return;
        // Only a missing inspector has its own message; every other failure value gets the general
        // one.
        model_.showWindowError(failure == ReportFailure::inspectorMissing ? CollectorMessages::inspectorMissing
                                                                          : CollectorMessages::inspectorFailed);
    });
}
