#include "app/QtDesktop.hpp"

#include "controller/DesktopPaths.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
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
    return chosenFile(dialog);
}

std::optional<std::filesystem::path> QtDesktop::runSavePanel(const SavePanelRequest& request)
{
    QFileDialog dialog(window_, QString::fromStdString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter(request.allowedContentType));
    dialog.setDefaultSuffix(QStringLiteral("cvdiag"));
    if (request.startingDirectory)
        dialog.setDirectory(qtPath(*request.startingDirectory));
    dialog.selectFile(QString::fromStdString(request.proposedFileName));
    return chosenFile(dialog);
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
