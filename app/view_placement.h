#pragma once

#include <QRect>
#include <QVector>

#include <opencv2/core.hpp>

#include <optional>

class QWidget;

namespace ostrevim {

// Where a view window goes when it first opens, and at what scale of its
// picture.
struct ViewSpot {
    QRect frame;   // outer rectangle, window frame included
    double scale;  // 1 is the picture at 1:1
};

// The spot for a view showing a picture of size picture, whose window adds
// chrome (tool bar, status bar and window frame) around it: beside the
// control window, clear of it and of every rectangle in taken, inside screen.
// At 1:1 where any spot is free, otherwise at the largest scale that finds
// one. Nothing when even a small view finds no room.
std::optional<ViewSpot> FindViewSpot(QSize picture, QSize chrome, const QRect& control, const QVector<QRect>& taken,
                                     const QRect& screen);

// Places and sizes each view window that has opened since the last call
// (a view the user closed counts as new when it opens again); the others are
// left where the user has them.
void PlaceNewViews(const QWidget& control, cv::Size picture);

}  // namespace ostrevim
