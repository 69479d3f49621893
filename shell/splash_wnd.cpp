/*
 * Draws the program's start-up picture, registers it under the splash bitmap's id and shows a
 * picture in a frameless window while start-up waits. The registration happens during static
 * initialisation, before main. ShowSplashAndWait owns the window, so the splash disappears when
 * the function returns.
 */
#include "shell/splash_wnd.h"

#include <QBitmap>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "pages/ui/resource_pictures.h"

namespace {

// The program's own start-up picture: a rounded panel with the program's name on white,
// which the window leaves out.
QPixmap ProgramSplashPicture() {
    QPixmap picture(420, 240);
    // The corners outside the rounded panel stay white, which is what CSplashWnd masks away.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(4, 4, 412, 232), 28, 28);
    QLinearGradient fill(0, 0, 0, 240);
    fill.setColorAt(0, QColor(24, 78, 119));
    fill.setColorAt(1, QColor(10, 40, 66));
    painter.fillPath(panel, fill);
    // Just short of white: pure white letters would be cut out of the window by its mask.
    painter.setPen(QColor(250, 250, 250));
    QFont title = painter.font();
    title.setPixelSize(54);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 50, 420, 80), Qt::AlignCenter, "Kelvara");
    QFont line = painter.font();
    line.setPixelSize(17);
    line.setBold(false);
    painter.setFont(line);
    painter.setPen(QColor(190, 214, 232));
    painter.drawText(QRect(0, 130, 420, 30), Qt::AlignCenter, "Data acquisition and control");
    painter.drawText(QRect(0, 180, 420, 30), Qt::AlignCenter, QString("Version ") + KV_VERSION);
    return picture;
}

// A QPixmap needs a QGuiApplication, which does not exist yet at this point, so the drawing
// function is handed over instead of a finished picture.
const bool kRegistered = [] {
    RegisterProgramBitmap(kSplashBitmapId, ProgramSplashPicture);
    return true;
}();

} // namespace

CSplashWnd::CSplashWnd(const QPixmap& picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(picture) {
    setObjectName("Splash");
    setAttribute(Qt::WA_TranslucentBackground);
    // Measured in device-independent pixels: a picture 840 pixels wide with a pixel ratio of 2
    // makes a window 420 wide.
    setFixedSize(picture.deviceIndependentSize().toSize());
    setMask(picture.createMaskFromColor(Qt::white, Qt::MaskInColor));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place = rect();
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void ShowSplashAndWait(const QPixmap& picture, int displayMs) {
    std::unique_ptr<CSplashWnd> splash;
    if (!picture.isNull()) {
        splash = std::make_unique<CSplashWnd>(picture);
        splash->show();
        // Paints at once instead of waiting for the event loop below.
        splash->repaint();
    }
    // Start-up waits the display time; the splash paints and is moved meanwhile.
    QEventLoop wait;
    QTimer::singleShot(displayMs, &wait, &QEventLoop::quit);
    // Clicks and keys are held back during the wait, not dropped; Qt delivers them once events are
    // processed without this flag.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}
