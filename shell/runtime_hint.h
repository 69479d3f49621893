#pragma once
#include <QLabel>

class QTimer;

// A line of help laid over the bottom edge of the main window's view area, for the
// runtime layout, which hides every pane and bar: it tells the operator how to reach the
// runtime menu. It follows the area's size, and goes after a while, on a click, or when
// the owner hides it.
class CRuntimeHint : public QLabel {
    Q_OBJECT

public:
    static constexpr int kShownMs = 15000;
    explicit CRuntimeHint(QWidget& area);

    void ShowText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Place();

    QWidget& m_area;
    QTimer* m_timer;
};
