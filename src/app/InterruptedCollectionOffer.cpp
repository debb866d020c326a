// The alerts that offer each interrupted collection at launch and say what became of it.
#include "app/InterruptedCollectionOffer.hpp"

#include "controller/DesktopInterface.hpp"
#include "controller/InterruptedCollections.hpp"
#include "core/platform/Command.hpp"
#include "core/support/Error.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace InterruptedCollectionOffer {
namespace {

// Goes through the interrupted collections one at a time, asking about each in a modal alert and
// acting on the answer before the next is asked. offer() drives the loop, ask() turns the clicked
// button into a Choice, and tell() reports the outcome. A folder that cannot be discarded, or
// whose packaging throws OBXError, is reported and the loop goes on.
enum class Choice { package, discard, later };

Choice ask(QWidget* window)
{
    QMessageBox alert(window);
    alert.setObjectName(QStringLiteral("interruptedCollectionAlert"));
    alert.setIcon(QMessageBox::Question);
    alert.setText(QStringLiteral("An earlier collection was interrupted."));
    alert.setInformativeText(QStringLiteral("Package what it collected, or discard it."));
    auto* package = alert.addButton(QStringLiteral("Package it"), QMessageBox::AcceptRole);
    auto* discard = alert.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    alert.setDefaultButton(package);
    alert.exec();
    // Added buttons have no standard code to compare, so the answer is read from clickedButton().
    // Anything but these two buttons becomes Choice::later, for which offer() does nothing.
    if (alert.clickedButton() == package)
        return Choice::package;
    return alert.clickedButton() == discard ? Choice::discard : Choice::later;
}

QString keptText()
{
    return QStringLiteral("It is kept and offered again at the next launch.");
}

void tell(QWidget* window, QMessageBox::Icon icon, const QString& text, const QString& detail)
{
    QMessageBox message(icon, QStringLiteral("Corvantide Obrexa Collector"), text, QMessageBox::Ok, window);
    message.setObjectName(QStringLiteral("interruptedCollectionResult"));
    message.setInformativeText(detail);
    message.exec();
}

} // namespace

void offer(QWidget* window, DesktopInterface& desktop)
{
    OBXCommand::removeStaleOutputs();
    for (const auto& folder : InterruptedCollections::find()) {
        const Choice choice = ask(window);
        // A collector that took the folder meanwhile keeps it.
        if (choice == Choice::discard && !InterruptedCollections::discard(folder))
            tell(window, QMessageBox::Warning, QStringLiteral("The interrupted collection could not be discarded."),
                keptText());
        if (choice != Choice::package)
            continue;
        // Worked out after the answer, so the time given to packagePath() is when packaging was
        // chosen, not when the alert opened.
        const auto destination = InterruptedCollections::packagePath(
            InterruptedCollections::defaultDestinationFolder(desktop.downloadsDirectory()), OBXTimeText::now());
        try {
            // Packaging reports failure by throwing, where discard() returns false. Only OBXError
            // becomes a message; another exception would leave offer() with the remaining folders
            // unasked.
            InterruptedCollections::package(folder, destination);
            tell(window, QMessageBox::Information, QStringLiteral("The interrupted collection was packaged."),
                QString::fromStdString(destination.string()));
        } catch (const OBXError&) {
            tell(window, QMessageBox::Warning, QStringLiteral("The interrupted collection could not be packaged."),
                keptText());
        }
    }
}

} // namespace InterruptedCollectionOffer
