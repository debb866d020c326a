// Tests of the window's installed copies list: the search, the none-found sentence and each row.
#include "WindowTestSupport.hpp"

#include "app/BusyIndicator.hpp"
#include "app/ElidedLabel.hpp"
#include "app/InstalledCopiesView.hpp"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Builds the copy a row is drawn from. The status text follows the verified flag, so the two
// cannot disagree, and the fourth constructor argument is the same for each copy because no test
// here depends on it.
OBXInstallation copy(std::string path, std::string version, std::string build, bool verified)
{
    OBXInstallation installation(std::move(path), std::move(version), std::move(build), "com.corvantide.app");
    installation.verified = verified;
    installation.status = verified ? "Verified" : "Not checked";
    return installation;
}

// Finds a row by its installationID property, which these tests compare with the copy's path.
// Hidden rows are passed over, so a row the view keeps but does not show counts as absent and
// gives nullptr.
QWidget* rowOf(QWidget& view, const QString& path)
{
    for (auto* row : view.findChildren<QWidget*>(QStringLiteral("installationRow"))) {
        if (row->isVisible() && row->property("installationID").toString() == path)
            return row;
    }
    return nullptr;
}

} // namespace

TEST(InstalledCopies, showsTheSearchThenTheNoCopySentenceInsteadOfAnEmptyList)
{
    InstalledCopiesView view;
    // An empty list with the last argument true is a search still running. With false, as in the
    // second call, the same empty list means that the search ended and found nothing.
    view.present({}, {}, true);
    view.show();
    EXPECT_TRUE(showsText(view, QStringLiteral("Corvantide version(s) on system:")));
    EXPECT_TRUE(showsText(view, QStringLiteral("Looking for installed copies…")));
    EXPECT_NE(view.findChild<BusyIndicator*>(), nullptr);

    // The same view is presented again, so this also checks that the earlier search text goes away
    // and does not stay above the new sentence.
    view.present({}, {}, false);
    EXPECT_FALSE(showsText(view, QStringLiteral("Looking for installed copies…")));
    EXPECT_TRUE(showsText(view,
        QStringLiteral("No Corvantide copy was found in the application folders. You can still collect "
                       "diagnostics.")));
    EXPECT_EQ(rowOf(view, QStringLiteral("/Applications/Corvantide.app")), nullptr);
}

TEST(InstalledCopies, rowsShowVerificationVersionAndBuildAndDisableCheckWhileChecking)
{
    InstalledCopiesView view;
    view.show();
    const auto verified = copy("/Applications/Corvantide.app", "2.4.1", "2410", true);
    const auto unverified = copy("/home/user/Applications/Corvantide.app", "2.3.0", "2300", false);
    std::vector<std::string> checks;
    QObject::connect(&view, &InstalledCopiesView::checkRequested,
        [&checks](const OBXInstallation& installation) { checks.push_back(installation.path); });
    // Only the second copy's id is in the set of running checks, so one call gives both an idle
    // row and a busy row to compare.
    view.present({ verified, unverified }, { unverified.id() }, false);

    auto* first = rowOf(view, QString::fromStdString(verified.path));
    auto* second = rowOf(view, QString::fromStdString(unverified.path));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Rows keep the order of the presented list, the first copy above the second.
    EXPECT_LT(first->y(), second->y());

    auto* seal = first->findChild<QLabel*>(QStringLiteral("verification"));
    EXPECT_EQ(seal->property("symbol").toString(), QStringLiteral("checkmark.seal.fill"));
    EXPECT_EQ(seal->accessibleName(), QStringLiteral("Signed and notarized installation verified"));
    EXPECT_EQ(seal->toolTip(), QString::fromStdString(verified.verificationTooltip()));
    auto* version = first->findChild<QLabel*>(QStringLiteral("version"));
    EXPECT_EQ(version->text(), QStringLiteral("v2.4.1"));
    EXPECT_EQ(version->toolTip(), QStringLiteral("/Applications/Corvantide.app"));
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("build"))->text(), QStringLiteral("(2410)"));
    auto* idleCheck = visibleButton(*first, QStringLiteral("Check"));
    ASSERT_NE(idleCheck, nullptr);
    EXPECT_TRUE(idleCheck->isEnabled());
    EXPECT_EQ(idleCheck->toolTip(),
        QStringLiteral("Verify this copy's code signature and notarization status. Only macOS can verify them."));
    EXPECT_EQ(visibleChild<BusyIndicator>(*first, QStringLiteral("checking")), nullptr);

    auto* questioned = second->findChild<QLabel*>(QStringLiteral("verification"));
    EXPECT_EQ(questioned->property("symbol").toString(), QStringLiteral("questionmark.circle"));
    EXPECT_EQ(questioned->accessibleName(), QStringLiteral("Installation not verified"));
    EXPECT_FALSE(visibleButton(*second, QStringLiteral("Check"))->isEnabled());
    EXPECT_NE(visibleChild<BusyIndicator>(*second, QStringLiteral("checking")), nullptr);

    // One click must give exactly one signal, carrying the copy of the clicked row. The other
    // copy's path in the list, or the same path twice, fails the comparison.
    idleCheck->click();
    EXPECT_EQ(checks, std::vector<std::string> { verified.path });

    // This platform cannot verify a copy, and the row says so in words instead of a bare "?".
    const auto why = [&view](const std::string& path) {
        // The row is looked up afresh on each call, because the view is presented again between
        // calls. It is dereferenced directly, so the path must belong to a row that is visible.
        auto* label = visibleChild<ElidedLabel>(
            *rowOf(view, QString::fromStdString(path)), QStringLiteral("verificationUnavailable"));
        // The full text is read because an elided label may draw only part of it. A label that is
        // missing or hidden gives an empty string, which the expectations below read as no
        // explanation shown.
        return label ? label->fullText() : QString();
    };
    // While its check runs, the second row shows the busy indicator and gives no reason yet.
    EXPECT_EQ(why(unverified.path), QString());
    // With the set of running checks now empty, the unverified copy must explain itself, while the
    // verified one still has nothing to explain.
    view.present({ verified, unverified }, {}, false);
    EXPECT_EQ(why(unverified.path), QStringLiteral("Not verified: only macOS can check a copy's signature."));
    EXPECT_EQ(why(verified.path), QString());
}
