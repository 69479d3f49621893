#pragma once
#include <QWidget>

class CComponentHostWnd;
class QTimer;

// The "Graph" page (26139): one component host window (1025) that the owning view fills
// with its graph (SetComponent on HostWnd(), and ClearComponent before its graph goes; a
// component still set when the page goes is deleted with the host). While the page lives
// it repaints once a second (its timer a child named "repaint"), so a graph that
// follows live data keeps moving. When the page
// is resized the host keeps its top edge and takes the page's full width and the height
// down to the page's bottom. GUI thread only.
class CGraphProp : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPageId = 26139, kHostPlace = 1025, kRepaintTimer = 140, kRepaintPeriod = 1000;
    // Where the host lies before the first resize.
    static constexpr int kHostTop = 7, kHostLeft = 7, kHostWidth = 320, kHostHeight = 200;

    explicit CGraphProp(QWidget* parent = nullptr);
    ~CGraphProp() override;

    CComponentHostWnd* HostWnd() const { return m_host; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One tick: the whole page repainted (the host paints its area without erasing).
    void OnRepaint();

    CComponentHostWnd* m_host;
    QTimer* m_repaint;
};
