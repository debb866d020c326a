// The window's offer, at launch, to package or discard interrupted collections.
#pragma once

class DesktopInterface;
class QWidget;

// At launch, the collections whose collector ended before packaging (killed, crashed, the power
// lost) are offered one by one: "Package it" saves what was collected in Downloads (else the
// temporary directory) and shows where; "Discard" removes it. Closing the alert leaves it for
// the next launch.
namespace InterruptedCollectionOffer {

void offer(QWidget* window, DesktopInterface& desktop);

} // namespace InterruptedCollectionOffer
