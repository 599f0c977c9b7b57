// Where view windows open: beside the control window, never over it or over
// each other, at 1:1 where the screen has room.
#include "view_placement.h"

#include <gtest/gtest.h>

using namespace ostrevim;

namespace {

const QRect kControl(157, 112, 350, 292);
const QSize kChrome(0, 48);  // tool bar and status bar, no window frame (as under Xvfb)

}  // namespace

TEST(ViewPlacement, FourViewsTileBesideTheWindow)
{
    struct Case {
        QSize screen, picture;
        int atFullSize;  // how many of the four views get 1:1
    };
    const Case cases[] = {
        {{2560, 1600}, {640, 480}, 4},  {{1920, 1080}, {640, 480}, 2}, {{1280, 1024}, {640, 480}, 1},
        {{1024, 768}, {640, 480}, 0},   {{1024, 768}, {160, 120}, 4},  {{1920, 1080}, {1280, 720}, 1},
        {{800, 600}, {1920, 1080}, 0},
    };
    for (const Case& c : cases) {
        const QRect screen(QPoint(0, 0), c.screen);
        QVector<QRect> taken;
        int atFullSize = 0;
        for (int view = 0; view < 4; ++view) {
            const std::optional<ViewSpot> spot = FindViewSpot(c.picture, kChrome, kControl, taken, screen);
            ASSERT_TRUE(spot) << c.screen.width() << " view " << view;
            EXPECT_TRUE(screen.contains(spot->frame));
            EXPECT_FALSE(spot->frame.intersects(kControl));
            for (const QRect& other : taken)
                EXPECT_FALSE(spot->frame.intersects(other)) << c.screen.width() << " view " << view;
            EXPECT_LE(spot->scale, 1.0);
            // The picture keeps its proportions within a pixel.
            const QSize area = spot->frame.size() - kChrome;
            EXPECT_NEAR(area.width() * c.picture.height(), area.height() * c.picture.width(), c.picture.width());
            atFullSize += spot->scale == 1.0;
            taken.append(spot->frame);
        }
        EXPECT_EQ(atFullSize, c.atFullSize) << c.screen.width() << "x" << c.screen.height();
    }
}

TEST(ViewPlacement, FirstViewSitsRightOfTheWindowAtItsTop)
{
    const std::optional<ViewSpot> spot =
        FindViewSpot({640, 480}, kChrome, kControl, {}, QRect(0, 0, 1920, 1080));
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->frame, QRect(kControl.right() + 7, kControl.top(), 640, 528));
    EXPECT_EQ(spot->scale, 1.0);
}

TEST(ViewPlacement, NoRoomAtAllGivesNoSpot)
{
    EXPECT_FALSE(FindViewSpot({640, 480}, kChrome, kControl, {}, kControl));
    EXPECT_FALSE(FindViewSpot({0, 0}, kChrome, kControl, {}, QRect(0, 0, 1920, 1080)));
}
