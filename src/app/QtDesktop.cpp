// The Qt desktop's file panels, Downloads folder, file browser reveal, mail link and obx-inspect report.
#include "app/QtDesktop.hpp"

#include "app/InspectorProgram.hpp"
#include "controller/DesktopPaths.hpp"
#include "controller/PackageName.hpp"
#include "core/platform/Directories.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {

QString nameFilter(PanelContentType type)
{
    switch (type) {
    case PanelContentType::plainText:
        return QStringLiteral("Plain text (*.txt *.log *.text)");
    case PanelContentType::data:
        return QStringLiteral("All files (*)");
    case PanelContentType::diagnosticPackage:
        return QStringLiteral("Corvantide diagnostic package (*.cvdiag)");
    }
    return QStringLiteral("All files (*)");
}

QString qtPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Wide enough for the name, size, type and date columns, within the screen.
void fitPanel(QFileDialog& dialog)
{
    QSize size(860, 520);
    if (auto* screen = dialog.parentWidget() ? dialog.parentWidget()->screen() : dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
    dialog.resize(size);
}

std::optional<std::filesystem::path> chosenFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return std::filesystem::path(QFile::encodeName(files.first()).toStdString());
}

} // namespace

std::optional<std::filesystem::path> QtDesktop::runOpenPanel(const OpenPanelRequest& request)
{
    QFileDialog dialog(window_, QString::fromStdString(request.title));
    // Qt's own panel, so that the message can sit under the file list.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList filters;
    for (const auto type : request.allowedContentTypes)
        filters.append(nameFilter(type));
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.last());
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* message = new QLabel(QString::fromStdString(request.message), &dialog);
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // Server logs live anywhere; the home folder is where a Linux user starts looking.
    dialog.setDirectory(qtPath(OBXDirectories::home()));
    fitPanel(dialog);
    return chosenFile(dialog);
}

std::optional<std::filesystem::path> QtDesktop::runSavePanel(const SavePanelRequest& request)
{
    QFileDialog dialog(window_, QString::fromStdString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter(request.allowedContentType));
    // The extension is added to any name without it ("agent stall v1.5" is not a file of type
    // ".5"), and the controller refuses an existing file with its own message: the panel neither
    // guesses a suffix nor offers to replace.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (request.startingDirectory)
        dialog.setDirectory(qtPath(*request.startingDirectory));
    const auto proposed = QString::fromStdString(request.proposedFileName);
    dialog.selectFile(proposed);
    fitPanel(dialog);
    // The name is selected without its extension, ready to be typed over.
    QTimer::singleShot(0, &dialog, [&dialog, proposed] {
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const auto stem = proposed.lastIndexOf(QLatin1Char('.'));
            name->setSelection(0, static_cast<int>(stem > 0 ? stem : proposed.size()));
        }
    });
    const auto chosen = chosenFile(dialog);
    if (!chosen)
        return std::nullopt;
    return OBXPackageName::withExtension(*chosen);
}

std::optional<std::filesystem::path> QtDesktop::downloadsDirectory()
{
    return DesktopPaths::downloadsDirectory();
}

bool QtDesktop::fileExists(const std::filesystem::path& path)
{
    return DesktopPaths::somethingExistsAt(path);
}

void QtDesktop::replyToPendingQuit(QuitReply reply)
{
    if (quitReplied_)
        quitReplied_(reply);
}

void QtDesktop::revealInFileBrowser(const std::filesystem::path& file)
{
    const QUrl item = QUrl::fromLocalFile(qtPath(file));
    const QUrl folder = QUrl::fromLocalFile(qtPath(file.parent_path()));
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { item.toString() } << QString();
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // A desktop without a file manager service still gets the folder opened.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* finished) {
        if (finished->isError())
            QDesktopServices::openUrl(folder);
        finished->deleteLater();
    });
}

void QtDesktop::writeMailTo(const std::string& address)
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromStdString(address)));
}

void QtDesktop::openPackageReport(
    const std::filesystem::path& package, QObject* receiver, std::function<void(ReportFailure)> failed)
{
    // Run as its own program: the window never links the inspector.
    const QString program = inspectorProgram(QCoreApplication::applicationDirPath());
    if (program.isEmpty()) {
        failed(ReportFailure::inspectorMissing);
        return;
    }
    // Unparented, so that a report still opening when the window quits is left to finish.
    auto* inspector = new QProcess;
    inspector->setProgram(program);
    inspector->setArguments({ QStringLiteral("--audit"), QStringLiteral("--open"), qtPath(package) });
    // Its text summary is for a terminal; its complaints join the collector's own.
    inspector->setStandardInputFile(QProcess::nullDevice());
    inspector->setStandardOutputFile(QProcess::nullDevice());
    inspector->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A program that never started never finishes either.
    QObject::connect(inspector, &QProcess::errorOccurred, inspector, [inspector](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            inspector->deleteLater();
    });
    QObject::connect(inspector, &QProcess::errorOccurred, receiver, [failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failed(ReportFailure::inspectorFailed);
    });
    QObject::connect(inspector, &QProcess::finished, receiver, [failed](int code, QProcess::ExitStatus status) {
        // 1 says the checks or the audit found something, which the report shows.
        if (status != QProcess::NormalExit || (code != 0 && code != 1))
            failed(ReportFailure::inspectorFailed);
    });
    QObject::connect(inspector, &QProcess::finished, inspector, &QObject::deleteLater);
    inspector->start();
}
