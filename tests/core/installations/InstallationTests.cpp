// Tests of an installed copy's verification tooltip and its equality.
#include "core/installations/Installation.hpp"

#include <gtest/gtest.h>

// A new copy's tooltip says "Not checked", then shows the status text once there is one. When
// verified is set, a fixed sentence with the version replaces it, even though status still holds
// the failure text.
TEST(Installation, TooltipFollowsVerification)
{
    OBXInstallation copy("/Applications/Corvantide.app", "1.4.2", "142", "com.corvantide.app");
    EXPECT_EQ(copy.verificationTooltip(), "Not checked");
    EXPECT_EQ(copy.id(), "/Applications/Corvantide.app");
    copy.status = "The signature could not be verified.";
    EXPECT_EQ(copy.verificationTooltip(), "The signature could not be verified.");
    copy.verified = true;
    EXPECT_EQ(copy.verificationTooltip(),
        "OBX utility has verified installation of a signed and notarized copy of Corvantide v1.4.2 on this Mac.");
}

TEST(Installation, EqualityComparesEveryField)
{
    const OBXInstallation original("/Applications/Corvantide.app", "1.4.2", "142", "com.corvantide.app");
    OBXInstallation checked = original;
    EXPECT_EQ(checked, original);
    // A different check time alone makes two copies unequal, while id() stays equal.
    checked.checkedAt = OBXTimeText::now();
    EXPECT_NE(checked, original);
    EXPECT_EQ(checked.id(), original.id());
}
