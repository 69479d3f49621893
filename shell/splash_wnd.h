#pragma once
// The start-up picture: bitmap 119 shown centred on the screen, white taken as
// see-through, while start-up waits out its display time. GUI thread.
#include <QPixmap>
#include <QWidget>

constexpr int kSplashBitmapId = 119;
constexpr int kSplashDisplayMs = 2000;

class CSplashWnd : public QWidget {
public:
    // The picture's white pixels are left out of the window.
    explicit CSplashWnd(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// Shows the picture for `displayMs` and waits as long; the window's events (its paint)
// run meanwhile. A null picture shows nothing and waits all the same.
void ShowSplashAndWait(const QPixmap& picture, int displayMs = kSplashDisplayMs);
