#include "view_placement.h"

#include "frame_driver.h"

#include <QApplication>
#include <QGraphicsView>
#include <QLayout>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ostrevim {
namespace {

constexpr int kGap = 6;
constexpr double kScaleStep = 0.05;
constexpr double kSmallestScale = 0.1;
constexpr const char* kPlacedProperty = "ostrevimPlaced";

// The view windows, the result first: when several open at once it gets the
// spot nearest the control window.
constexpr const char* kViews[] = {kResultView, kInputView, kGreyView, kBinaryView};

// Top-left corners worth trying: to the right of and below the control
// window and each view already there, and at the screen's left edge below
// the control window.
QVector<QPoint> Corners(const QRect& control, const QVector<QRect>& taken, const QRect& screen)
{
    QVector<QPoint> corners{{control.right() + 1 + kGap, control.top()},
                            {control.left(), control.bottom() + 1 + kGap},
                            {screen.left(), control.bottom() + 1 + kGap}};
    for (const QRect& r : taken) {
        corners.append({r.right() + 1 + kGap, r.top()});
        corners.append({r.left(), r.bottom() + 1 + kGap});
    }
    std::stable_sort(corners.begin(), corners.end(), [](const QPoint& a, const QPoint& b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    return corners;
}

bool IsFree(const QRect& spot, const QRect& control, const QVector<QRect>& taken, const QRect& screen)
{
    if (!screen.contains(spot) || spot.intersects(control))
        return false;
    return std::none_of(taken.begin(), taken.end(), [&](const QRect& r) { return spot.intersects(r); });
}

QWidget* OpenView(const char* title)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QLatin1String(title))
            return widget;
    return nullptr;
}

// OpenCV's view: a tool bar above the picture and a status bar below it.
int BarsHeight(QWidget& view)
{
    int height = 0;
    for (QWidget* bar : view.findChildren<QToolBar*>())
        height += bar->isVisible() ? bar->height() : 0;
    for (QWidget* bar : view.findChildren<QStatusBar*>())
        height += bar->isVisible() ? bar->height() : 0;
    return height;
}

// Sizes the window so that its picture area is size, then corrects once by
// what the window's layout made of it.
void ResizePictureArea(QWidget& view, QSize size)
{
    if (view.layout())
        view.layout()->activate();
    view.resize(size + QSize(0, BarsHeight(view)));
    auto* area = view.findChild<QGraphicsView*>();
    if (!area || !view.layout())
        return;
    view.layout()->activate();
    const QSize off = size - area->size();
    if (!off.isNull())
        view.resize(view.size() + off);
}

void Place(QWidget& view, const QWidget& control, cv::Size picture)
{
    QVector<QRect> taken;
    for (const char* title : kViews) {
        QWidget* other = OpenView(title);
        if (other && other != &view)
            taken.append(other->frameGeometry());
    }
    if (view.layout())
        view.layout()->activate();
    // The view's window frame is not known before it is mapped; the control
    // window's is the best guess.
    const QSize frame = control.frameGeometry().size() - control.size();
    const QSize chrome = frame + QSize(0, BarsHeight(view));
    const QRect screen = control.screen() ? control.screen()->availableGeometry() : QRect();
    const std::optional<ViewSpot> spot =
        FindViewSpot({picture.width, picture.height}, chrome, control.frameGeometry(), taken, screen);
    if (!spot)
        return;  // no room anywhere: left as OpenCV opened it
    view.move(spot->frame.topLeft());
    ResizePictureArea(view, spot->frame.size() - chrome);
}

}  // namespace

std::optional<ViewSpot> FindViewSpot(QSize picture, QSize chrome, const QRect& control, const QVector<QRect>& taken,
                                     const QRect& screen)
{
    if (picture.isEmpty())
        return std::nullopt;
    const QVector<QPoint> corners = Corners(control, taken, screen);
    for (double scale = 1.0; scale >= kSmallestScale - 1e-9; scale -= kScaleStep) {
        const QSize size(static_cast<int>(std::lround(picture.width() * scale)) + chrome.width(),
                         static_cast<int>(std::lround(picture.height() * scale)) + chrome.height());
        for (const QPoint& corner : corners) {
            const QRect spot(corner, size);
            if (IsFree(spot, control, taken, screen))
                return ViewSpot{spot, scale};
        }
    }
    return std::nullopt;
}

void PlaceNewViews(const QWidget& control, cv::Size picture)
{
    for (const char* title : kViews) {
        QWidget* view = OpenView(title);
        if (!view || view->property(kPlacedProperty).toBool())
            continue;
        view->setProperty(kPlacedProperty, true);
        Place(*view, control, picture);
    }
}

}  // namespace ostrevim
