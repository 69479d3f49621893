#pragma once
// A plain child window that shows one screen component outside any page (a channel's or a
// loop's graph, the preview of the graph property pages) and passes mouse and keyboard
// input to it, so that the component behaves as it does on a page.
//
// Every host window draws through one square surface shared by all of them, made at the
// first paint of any host window with the side of the screen's larger dimension and kept
// until the process ends. The window paints its client area white, lets its component draw
// into the surface with the deferred drawing mode forced on (so that a graph draws at its
// first call) and copies the area to the screen.
//
// Ownership: a component still set when the window is destroyed is deleted with it; an
// owner that only lends its component calls ClearComponent first. GUI thread only.
#include <QImage>
#include <QWidget>
#include <cstdint>

class CComponent;

class CComponentHostWnd : public QWidget {
    Q_OBJECT

public:
    explicit CComponentHostWnd(QWidget* parent = nullptr);
    // Deletes the component that is still set.
    ~CComponentHostWnd() override;

    // The window shows the component from the next paint on.
    void SetComponent(CComponent* component) { m_component = component; }
    // The window shows nothing and deletes nothing.
    void ClearComponent() { m_component = nullptr; }
    CComponent* GetComponent() const { return m_component; }
    // The second pass flag handed to the component's Draw (1 at first).
    void SetPassFlag(int32_t flag) { m_passFlag = flag; }

    // The side of the shared surface for a screen of that size: the larger dimension.
    static int SharedSurfaceSide(const QSize& screen);
    // The shared surface; a null image until the first paint of any host window.
    static const QImage& SharedSurface();
    // Tests only: forgets the shared surface, so that the next paint of a host window makes
    // it as the first paint of the process does.
    static void ForgetSharedSurfaceForTesting();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Ignored: the window has no menu of its own.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int32_t m_passFlag = 1;
    CComponent* m_component = nullptr;
};
