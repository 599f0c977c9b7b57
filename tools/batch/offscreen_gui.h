#pragma once

#include <QtGlobal>

#include <memory>

class QGuiApplication;

namespace ostrevim {

// Qt draws text only while a QGuiApplication exists. The batch tool has no
// window, so while this lives there is one on the offscreen platform (none
// is made when the process already has one): no display is needed, and
// QT_QPA_PLATFORM cannot point it at one. Qt's console messages are dropped
// meanwhile (an unset XDG_RUNTIME_DIR is no concern of a page writer).
class OffscreenGui {
public:
    OffscreenGui();
    ~OffscreenGui();
    OffscreenGui(const OffscreenGui&) = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;

private:
    int argc_ = 3;
    char* argv_[4];
    std::unique_ptr<QGuiApplication> app_;
    QtMessageHandler previousHandler_;
};

}  // namespace ostrevim
