// Tests of the window's look: contrast in both themes, text sizes, fitting the screen and cut long texts.
#include "WindowTestSupport.hpp"

#include "app/DisplayPath.hpp"
#include "app/ElidedLabel.hpp"
#include "app/Look.hpp"
#include "app/SymbolText.hpp"
#include "controller/CollectorMessages.hpp"
#include "core/platform/Directories.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// This QPalette constructor takes window text, button, light, dark, mid, text, bright text, base
// and window, in that order. The window background is therefore the last grey, 0x24, and the text
// on it is 0xe8.
QPalette darkPalette()
{
    QPalette dark(QColor(0xe8, 0xe8, 0xe8), QColor(0x35, 0x35, 0x35), QColor(0x50, 0x50, 0x50),
        QColor(0x15, 0x15, 0x15), QColor(0x2a, 0x2a, 0x2a), QColor(0xe8, 0xe8, 0xe8), Qt::white,
        QColor(0x1e, 0x1e, 0x1e), QColor(0x24, 0x24, 0x24));
    return dark;
}

// Sets the application's palette for one test and puts the old one back.
class PaletteScope {
public:
    // The old palette is saved before the new one is set. The palette belongs to the whole
    // application, so a change left in place would reach the tests that run later.
    explicit PaletteScope(const QPalette& palette)
        : saved_(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early.
    ~PaletteScope() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

// Every visible text under `root` against the window's background, and the link's colour.
void expectReadable(QWidget& root, const QColor& background, const char* where)
{
    // Counts the labels really compared, so that a screen showing hardly any text cannot pass by
    // having nothing to check.
    int checked = 0;
    for (auto* label : root.findChildren<QLabel*>()) {
        // Hidden labels, empty ones and those that show a picture have no readable text whose
        // colour could be judged.
        if (!label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        ++checked;
        // The active colour group is named explicitly, so the result does not change when the test
        // window loses activation.
        const QColor foreground = label->palette().color(QPalette::Active, QPalette::WindowText);
        // A non-fatal check lets the loop go on and report each unreadable label with its colours
        // in a single run.
        EXPECT_GE(Look::contrast(foreground, background), Look::minimumTextContrast)
            << where << ": \"" << label->text().toStdString() << "\" " << foreground.name().toStdString() << " on "
            << background.name().toStdString();
    }
    // The link is a push button, so the label loop misses it and its colour sits in the ButtonText
    // role. A screen without a visible link skips this check.
    if (auto* link = visibleChild<QPushButton>(root, QStringLiteral("supportLink"))) {
        EXPECT_GE(Look::contrast(link->palette().color(QPalette::Active, QPalette::ButtonText), background),
            Look::minimumTextContrast)
            << where;
    }
    EXPECT_GE(checked, 3) << where;
}

} // namespace

// Each theme is taken through the error screen, the sheet and the collecting screen, since each
// brings texts of its own. The last part changes the palette under a window that is already open.
TEST(WindowLook, everyTextKeepsItsContrastInLightAndDarkThemesAndAfterASwitch)
{
    const QPalette light = QApplication::style()->standardPalette();
    for (const auto& [name, palette] : { std::pair { "light", light }, std::pair { "dark", darkPalette() } }) {
        // Declared before the fixture, so the window is built under this palette and destroyed
        // before the old one comes back.
        PaletteScope theme(palette);
        WindowFixture fixture;
        auto& window = fixture.window();
        // Making the session fail puts an error on the window, which brings the error's text into
        // the contrast check.
        fixture.sessionCreationFails = true;
        fixture.beginWithKeyboard();
        ASSERT_TRUE(waitUntil([&] { return fixture.model().error().has_value(); }));
        // The background is taken from the palette under test and not from a widget, so it is
        // known independently of how the window paints itself.
        const QColor background = palette.color(QPalette::Window);
        expectReadable(window, background, name);

        // The fixture reads this flag each time a session is made, so clearing it lets the second
        // "Begin" succeed in the same window.
        fixture.sessionCreationFails = false;
        visibleButton(window, text("Begin"))->click();
        auto* confirmation = sheet(window);
        ASSERT_TRUE(waitUntil([&] { return confirmation->isVisible(); }));
        expectReadable(*confirmation, background, name);
        // Ticking the box has the collecting screen checked for a collection that includes
        // prompts.
        confirmation->findChild<QCheckBox*>()->click();
        visibleButton(*confirmation, text("Begin"))->click();
        ASSERT_TRUE(fixture.waitForSamples(1));
        expectReadable(window, background, name);
        // This title is drawn on a button face, so its contrast is measured against the palette's
        // Button colour and not the window's background.
        auto* discard = visibleButton(window, text("Discard"));
        EXPECT_GE(Look::contrast(discard->palette().color(QPalette::Active, QPalette::ButtonText),
                      palette.color(QPalette::Button)),
            Look::minimumTextContrast)
            << name;
    }
    // A theme switched while the window is open recolours what is already shown.
    WindowFixture fixture;
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // Set after the window is open, unlike in the loop above. Processing events then delivers the
    // palette change to the existing widgets before their colours are read.
    PaletteScope dark(darkPalette());
    QApplication::processEvents();
    expectReadable(fixture.window(), darkPalette().color(QPalette::Window), "switched to dark");
}

TEST(WindowLook, textStylesFollowTheDesktopFontSize)
{
    // The application font is shared by all tests, so it is saved here and put back at the end.
    // The inner block makes sure the window is gone before that happens.
    const QFont saved = QApplication::font();
    QFont larger = saved;
    larger.setPointSizeF(14);
    QApplication::setFont(larger);
    {
        WindowFixture fixture;
        const auto size = [&](const char* shown) {
            auto* label = visibleLabel(fixture.window(), text(shown));
            // A missing label counts as size 0, which fails the comparisons below instead of
            // dereferencing null.
            return label ? label->font().pointSizeF() : 0.0;
        };
        // Sizes scale from a base of 13. At 14 points, a 19 style becomes 14 * 19 / 13, about
        // 20.46, and a 16 style about 17.23. Starting with 14.0 keeps the arithmetic in floating
        // point, where 19 / 13 alone would be 1.
        EXPECT_NEAR(size("Corvantide"), 14.0 * 19 / 13, 0.01);
        EXPECT_NEAR(size("Ready to collect"), 14.0 * 16 / 13, 0.01);
        EXPECT_NEAR(size("Obrexa Collector"), 14.0, 0.01);
    }
    QApplication::setFont(saved);
}

TEST(WindowLook, theWindowFitsTheScreenAndAShortWindowScrollsWithItsFooterInView)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    // The available geometry leaves out panels and docks, so fitting it is stricter than fitting
    // the full screen.
    const QRect available = window.screen()->availableGeometry();
    EXPECT_LE(window.height(), available.height());
    EXPECT_LE(window.width(), available.width());
    EXPECT_EQ(CollectorWindow::preferredContentSize, QSize(680, 680));

    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // As on a 1024 x 600 screen with a panel: the window is resizable and smaller than preferred.
    window.resize(680, 420);
    QApplication::processEvents();
    // A minimum height above 420 would have resisted the resize. The test stops here in that case,
    // because the checks below would then say nothing about a short window.
    ASSERT_EQ(window.height(), 420);
    auto* finish = visibleButton(window, text("Finish & Package"));
    ASSERT_NE(finish, nullptr);
    // The button's own position is relative to its parent, so its corner is mapped to window
    // coordinates before it is compared with the window's rectangle.
    const QRect footerButton(finish->mapTo(&window, QPoint(0, 0)), finish->size());
    EXPECT_TRUE(window.rect().contains(footerButton)) << footerButton.y() << " in " << window.height();
    auto* scrolling = window.findChild<QScrollArea*>(QStringLiteral("scrollingContent"));
    // A scroll range above zero means the content is taller than its viewport, so the shortage of
    // height is taken up by scrolling and not by pushing the footer out.
    EXPECT_GT(scrolling->verticalScrollBar()->maximum(), 0);
    // Equal widths mean that nothing sticks out sideways, so the content needs scrolling in the
    // vertical direction alone.
    EXPECT_EQ(scrolling->widget()->width(), scrolling->viewport()->width());
}

TEST(WindowLook, theDividerIsDrawnAtAFractionalScale)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    auto* divider = window.findChild<QWidget*>(QStringLiteral("divider"));
    ASSERT_NE(divider, nullptr);
    // The image is sized in device pixels, 1.5 for each logical pixel: a divider 600 wide would
    // need 900. The ratio set next makes the painter work in logical coordinates again.
    QImage image(divider->size() * 1.5, QImage::Format_ARGB32);
    image.setDevicePixelRatio(1.5);
    // A new QImage holds undefined pixels. Filling it with the window's colour means that a
    // divider which draws nothing leaves that colour behind, and the first comparison fails.
    image.fill(window.palette().color(QPalette::Window));
    divider->render(&image);
    // Samples the top row, halfway along, where a thin line lost to rounding would show up as
    // plain background.
    const QColor drawn = image.pixelColor(image.width() / 2, 0);
    EXPECT_NE(drawn.rgb(), window.palette().color(QPalette::Window).rgb());
    EXPECT_EQ(drawn.rgb(), Look::separator(window.palette()).rgb());
}

TEST(WindowLook, aLongVersionOrPackageNameIsCutInTheMiddleAndKeepsTheCheckButtonInView)
{
    // 300 digits cannot fit in the window, so the label has to cut the text or the row would push
    // "Check" out of view.
    const std::string longVersion(300, '7');
    OBXInstallation copy(
        "/opt/Corvantide/Corvantide.app", longVersion, std::string(120, 'b'), "com.corvantide.Corvantide");
    WindowFixture fixture({ copy });
    auto& window = fixture.window();
    fixture.releaseVerifications();
    ASSERT_TRUE(waitUntil([&] {
        return fixture.model().checkingInstallations().empty() && fixture.model().installations().size() == 1;
    }));
    ASSERT_TRUE(waitUntil([&] { return visibleButton(window, text("Check")) != nullptr; }));
    // Pending layout work has to run first, or the positions read below could be those from before
    // the long text was laid out.
    QApplication::processEvents();
    auto* check = visibleButton(window, text("Check"));
    EXPECT_TRUE(window.rect().contains(QRect(check->mapTo(&window, QPoint(0, 0)), check->size())));
    auto* version = visibleChild<ElidedLabel>(window, QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    // The label keeps the whole version apart from what it draws. Its shown text has the ellipsis,
    // U+2026, and still starts with the first digits.
    EXPECT_EQ(version->fullText(), QStringLiteral("v") + QString::fromStdString(longVersion));
    EXPECT_TRUE(version->text().contains(QChar(0x2026)));
    EXPECT_TRUE(version->text().startsWith(text("v777")));

    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // The name has 200 letters plus the 7 characters of the suffix, 207 in all, which stays below
    // the 255 bytes that common Linux file systems allow for a file name.
    const auto name = std::string(200, 'n') + ".cvdiag";
    // The save answer is queued before the click, because finishing asks the desktop for a
    // destination and the fake has to have one ready.
    fixture.desktop.saveAnswers.push_back(fixture.downloads / name);
    visibleButton(window, text("Finish & Package"))->click();
    ASSERT_TRUE(waitUntil([&] { return fixture.model().phase() == CollectorModel::Phase::complete; }));
    QApplication::processEvents();
    auto* shown = visibleChild<ElidedLabel>(window, QStringLiteral("packageName"));
    ASSERT_NE(shown, nullptr);
    // The tooltip carries the full name, while the shown text must still end in the suffix. A cut
    // at the end would lose the file type.
    EXPECT_EQ(shown->toolTip(), QString::fromStdString(name));
    EXPECT_TRUE(shown->text().endsWith(text(".cvdiag")));
    auto* scrolling = window.findChild<QScrollArea*>(QStringLiteral("scrollingContent"));
    // With the long name on the complete screen, the content must still be no wider than its
    // viewport.
    EXPECT_EQ(scrolling->widget()->width(), scrolling->viewport()->width());
}

TEST(WindowLook, theCompleteScreenSaysWhereThePackageIs)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // The spaces and the dot in "v1.5" show that the name appears whole and is not cut at its
    // first dot.
    fixture.desktop.saveAnswers.push_back(fixture.downloads / "agent stall v1.5.cvdiag");
    visibleButton(window, text("Finish & Package"))->click();
    ASSERT_TRUE(waitUntil([&] { return fixture.model().phase() == CollectorModel::Phase::complete; }));
    EXPECT_TRUE(showsText(window, text("agent stall v1.5.cvdiag")));
    // The expected folder goes through the same path formatting as the window's text, so the test
    // holds whether or not the private downloads folder lies under the home.
    EXPECT_TRUE(showsText(window, text("Saved in ") + displayPath(fixture.downloads, OBXDirectories::home())));
}

TEST(WindowLook, pathsShowTheHomeAsTilde)
{
    // A fixed home makes the cases independent of the account running the tests. "/home/adam"
    // begins with the same letters as "/home/ada" but is a different folder, so a plain prefix
    // comparison would wrongly shorten it.
    const std::filesystem::path home = "/home/ada";
    const std::pair<const char*, const char*> cases[] = {
        { "/home/ada/Downloads", "~/Downloads" },
        { "/home/ada", "~" },
        { "/home/ada/", "~" },
        { "/home/adam/Downloads", "/home/adam/Downloads" },
        { "/tmp", "/tmp" },
        { "/home/ada/My Files/ünïcode", "~/My Files/ünïcode" },
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(displayPath(path, home), text(shown)) << path;
    // An empty home matches nothing, and the path comes back unchanged.
    EXPECT_EQ(displayPath("/tmp/x", ""), text("/tmp/x"));
}

TEST(WindowLook, aFailedSampleStopsTheTimerAndSaysSamplingStopped)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    {
        // The gate spans both the begin and the removal, so the folder is already gone when the
        // held work runs after this block. Without it the first sample could be written before the
        // folder is removed.
        ExecutorGate hold(*fixture.executor, fixture.model());
        fixture.beginWithKeyboard();
        // The first sample cannot write into a folder that is gone.
        std::filesystem::remove_all(fixture.collectionFolder);
    }
    ASSERT_TRUE(waitUntil([&] { return fixture.model().error().has_value(); }));
    EXPECT_EQ(*fixture.model().error(), CollectorMessages::sampleFailed);
    EXPECT_FALSE(fixture.model().sampling());
    EXPECT_EQ(visibleChild<QLabel>(window, QStringLiteral("statusTitle"))->text(), text("Sampling stopped"));
    // The elapsed text is kept as it was at the failure, to be compared after time has moved on.
    const auto frozen = visibleChild<QLabel>(window, QStringLiteral("elapsed"))->text();
    // The window's clock is the fixture's, so five minutes pass at once. The real wait of 1.2
    // seconds then leaves room for a once-a-second refresh, which would show the new time if the
    // timer were still running.
    fixture.now += std::chrono::minutes(5);
    QTest::qWait(1200);
    EXPECT_EQ(visibleChild<QLabel>(window, QStringLiteral("elapsed"))->text(), frozen);
    // A failed sample stops sampling but not the collection: finishing and packaging are still
    // offered.
    EXPECT_NE(visibleButton(window, text("Finish & Package")), nullptr);
}

TEST(WindowLook, theSheetOpensCentredOverTheWindow)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    visibleButton(window, text("Begin"))->click();
    auto* confirmation = sheet(window);
    ASSERT_TRUE(waitUntil([&] { return confirmation->isVisible(); }));
    // Both are top-level geometries in screen coordinates, so their centres can be subtracted. The
    // Manhattan length adds the two distances: 2 across and 2 down gives 4 and still passes, which
    // leaves room for rounding.
    const QPoint offset = confirmation->geometry().center() - window.geometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << ", " << offset.y();
}

TEST(WindowLook, serverLogsAreCheckedWhenAddedAndARefusalSaysWhy)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    const auto logs = fixture.directories.path() / "logs";
    std::filesystem::create_directories(logs);
    for (const char* name : { "a.log", "b.log", "c.log", "d.log", "e.log" })
        writeFile(logs / name, "2026-01-01T00:00:00Z server started\n");
    // The link gives the first log a second path, to show that repeats are recognised by the file
    // and not by its name.
    std::filesystem::create_symlink(logs / "a.log", logs / "same-as-a.log");

    // The order matters, since the cases build on one another: a, b, c and d fill the four places,
    // and e is refused for that reason alone. A null message marks a log that must be accepted.
    const std::pair<std::filesystem::path, const char*> cases[] = {
        { logs, "This server log was not added: it is a folder." },
        { logs / "missing.log", "This server log was not added: it does not exist." },
        { logs / "a.log", nullptr },
        { logs / "same-as-a.log", "This server log was not added: it is already included." },
        { logs / "b.log", nullptr },
        { logs / "c.log", nullptr },
        { logs / "d.log", nullptr },
        { logs / "e.log", "This server log was not added: four server logs are already included." },
    };
    for (const auto& [log, refusal] : cases) {
        fixture.desktop.openAnswers.push_back(log);
        // Accepting a log leaves the current error as it was. When a.log goes in, the refusal of
        // missing.log is still set, so the comparison is with the earlier value and not with no
        // error.
        const auto before = fixture.model().error();
        visibleButton(window, text("Add Server Log…"))->click();
        // The session's work for an accepted log, and its result, come before this marker's.
        bool settled = false;
        // The executor works through its queue in order, so this empty job cannot report back
        // until the work queued by the click has done so.
        fixture.executor->run(
            &fixture.model(), [] {}, [&settled](Outcome<std::monostate>) { settled = true; });
        ASSERT_TRUE(waitUntil([&] { return settled; }));
        if (refusal)
            EXPECT_EQ(fixture.model().error(), std::optional<std::string>(refusal)) << log;
        else
            EXPECT_EQ(fixture.model().error(), before) << log;
    }
    // The last refusal must also be visible in the window, not just stored in the model.
    EXPECT_TRUE(showsText(window, text("This server log was not added: four server logs are already included.")));
}
