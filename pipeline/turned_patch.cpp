/*
 * Warps a square once onto a patch one pixel larger each way and cuts all four rotations out of
 * it, so that no rotation needs a warp of its own. TurnView gives the cut as it lies in the patch
 * and TurnOf turns it upright. LikeTurnView turns a reference picture the opposite way instead, to
 * be compared with the cut in place.
 */
#include "turned_patch.h"

#include "cubic_warp.h"
#include "linear_warp.h"

#include <opencv2/imgproc.hpp>

namespace ostrevim {
namespace {

// A copy of the picture turned by quarters quarter turns clockwise on screen.
cv::Mat TurnedClockwise(const cv::Mat& picture, int quarters)
{
    cv::Mat turned;
    // The mask wraps whole turns: LikeTurnView passes 4 for r = 0, which becomes a plain copy.
    switch (quarters & 3) {
    case 0: turned = picture.clone(); break;
    case 1: cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE); break;
    case 2: cv::rotate(picture, turned, cv::ROTATE_180); break;
    default: cv::rotate(picture, turned, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    }
    return turned;
}

}  // namespace

cv::Mat TurnsMatrix(const Square& square, int side)
{
    return PerspectiveFloat(RotatedCorners(square, 0), RectangleCorners(side, side));
}

cv::Mat RectifyTurnsCubic(const cv::Mat& grey, const Square& square, int side)
{
    cv::Mat turns = cv::Mat::zeros(side + 1, side + 1, CV_8UC1);
    WarpCubicGrey(grey, TurnsMatrix(square, side), turns);
    return turns;
}

cv::Mat RectifyTurnsLinear(const cv::Mat& grey, const Square& square, int side)
{
    cv::Mat turns = cv::Mat::zeros(side + 1, side + 1, CV_8UC1);
    WarpLinearGrey(grey, TurnsMatrix(square, side), turns);
    return turns;
}

cv::Mat TurnView(const cv::Mat& turns, int r)
{
    // Rotation r + 1 sees at (x, y) what rotation r sees at (y, side - x).
    const int side = turns.rows - 1;
    // With side 4 and r = 1, pixel (0, 0) of TurnOf is pixel (0, 3) of the view, which the view's
    // offset (0, 1) puts at (0, 4) in the patch: (y, side - x).
    const cv::Rect views[4] = {{0, 0, side, side}, {0, 1, side, side}, {1, 1, side, side}, {1, 0, side, side}};
    return turns(views[r & 3]);
}

cv::Mat TurnOf(const cv::Mat& turns, int r) { return TurnedClockwise(TurnView(turns, r), r); }

// For r = 1 this is three quarter turns clockwise, which undoes the single one TurnOf makes.
cv::Mat LikeTurnView(const cv::Mat& picture, int r) { return TurnedClockwise(picture, 4 - (r & 3)); }

}  // namespace ostrevim
