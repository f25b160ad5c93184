/*
 * Pins down how theme colours reach text, palettes and drawn images, and how resource paths are
 * put together. The text test fixes the order in which a colour map is searched; the image test
 * uses such a map on a temporary SVG and samples the resulting pixels. The path test works through
 * a process-wide environment variable, so it has to put it back itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "common/resource_path.hpp"
#include "common/widgets/theme.hpp"
#include "common/widgets/vector_pixmap.hpp"

namespace seqloom {
namespace {

TEST(Theme, RecolorIsOneLeftToRightScanInMapOrder) {
    // A swap only works if replaced text is never scanned again.
    const theme::ColorMap swap{{"#000", "#f00"}, {"#f00", "#000"}};
    // Replacing one key after the other over the whole string would give a#000b#000c#000, as the
    // new #f00 would be turned back.
    EXPECT_EQ(theme::recolor("a#000b#f00c#000", swap), "a#f00b#000c#f00");
    // At one position the first key of the map wins, even when a later one is longer.
    const theme::ColorMap order{{"#ff", "X"}, {"#ff0000", "Y"}};
    // "#ff" takes three characters and gives X; the scan goes on at "0000", where no key matches.
    EXPECT_EQ(theme::recolor("#ff0000", order), "X0000");
    EXPECT_EQ(theme::recolor("fill=\"#f88\" stroke=\"#000\"", theme::colormap_icon()),
              "fill=\"#eb9597\" stroke=\"#454241\"");
    EXPECT_EQ(theme::recolor("#ff0000 #ffa500 #000", theme::colormap_icon_light()), "#ee4e5f #eb9597 #abaaa8");
}

TEST(Theme, PaletteSetsActiveInactiveAndDisabledGroups) {
    const QPalette p = theme::palette(QPalette());
    struct Case {
        QPalette::ColorRole role;
        QColor active;
        QColor disabled;
    };
    const Case cases[] = {
        {QPalette::Window, theme::light, theme::light},      {QPalette::Text, theme::black, theme::iron},
        {QPalette::Highlight, theme::red, theme::pink},      {QPalette::ButtonText, theme::black, theme::gray},
        {QPalette::Shadow, theme::brown, theme::brown},      {QPalette::Link, theme::red2, theme::green},
        {QPalette::PlaceholderText, theme::gray, theme::beige},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        EXPECT_EQ(p.color(QPalette::Active, c.role), c.active);
        // Inactive is compared with the active colour, so a window must keep its look when it
        // loses focus.
        EXPECT_EQ(p.color(QPalette::Inactive, c.role), c.active);
        EXPECT_EQ(p.color(QPalette::Disabled, c.role), c.disabled);
    }
}

TEST(VectorPixmap, RendersTheRecolouredImageAtTheGivenSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath("box.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
               R"(<rect x="0" y="0" width="5" height="10" fill="#000"/>)"
               R"(<rect x="5" y="0" width="5" height="10" fill="#f00"/></svg>)");
    file.close();

    const VectorPixmap own(path);
    EXPECT_EQ(own.size(), QSize(10, 10));
    // The square source is stretched, not fitted: its colour border at x=5 of 10 lands at x=20 of
    // 40. Samples at 5 and 35 lie well inside the halves, clear of blended edge pixels.
    const QImage image = VectorPixmap(path, QSize(40, 20), &theme::colormap_icon()).toImage();
    ASSERT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(image.pixelColor(5, 10), theme::black);
    EXPECT_EQ(image.pixelColor(35, 10), theme::red);
    // Without a map the placeholders are drawn as they are.
    EXPECT_EQ(VectorPixmap(path, QSize(40, 20)).toImage().pixelColor(35, 10), QColor(255, 0, 0));
}

TEST(VectorPixmap, MissingFileFailsWithItsPath) {
    try {
        VectorPixmap("/nonexistent/logo.svg");
        FAIL() << "no error";
    } catch (const FileNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Vector resource not found: /nonexistent/logo.svg");
    }
}

TEST(ResourcePath, CommonAndComponentFoldersUnderTheOverride) {
    QTemporaryDir dir;
    qputenv("SEQLOOM_SHARE_DIR", dir.path().toUtf8());
    EXPECT_EQ(resource_path("logos/orvanta-logo-64px.png"), dir.path() + "/common/resources/logos/orvanta-logo-64px.png");
    EXPECT_EQ(resource_path("gui", "docs/about.html"), dir.path() + "/gui/docs/about.html");
    // A dot in the component name becomes a folder separator.
    EXPECT_EQ(resource_path("gui.steps", "x.svg"), dir.path() + "/gui/steps/x.svg");
    // Left set, the variable would still point later tests at a folder that is deleted with dir.
    qunsetenv("SEQLOOM_SHARE_DIR");
}

}  // namespace
}  // namespace seqloom
