#pragma once
#include <QImage>
#include <QWidget>

class CControlDoc;
class QTimer;

// The page view: the main frame's middle area while no other view is shown. It composes
// the shown page into an image through the drawing context and blits it; until pages
// hold components, a page is its background colour. GUI thread only.
class CControlView : public QWidget {
    Q_OBJECT

public:
    // Display modes: 1 runs the pages, 2 edits them.
    static constexpr int kRunMode = 1, kEditMode = 2;

    explicit CControlView(CControlDoc& document, QWidget* parent = nullptr);
    ~CControlView() override;

    int GetMode() const { return m_mode; }
    void SetMode(int mode);

    // The page as it is drawn, at the view's size.
    QImage Compose() const;

    // Timer 126, the automatic save of the persisted channel histories: every `ms`
    // milliseconds, or stopped for 0. The period while it runs, else 0.
    void SetAutoPersistPeriod(int ms);
    int AutoPersistPeriod() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CControlDoc& m_document;
    int m_mode = kRunMode;
    QTimer* m_autoPersist = nullptr;
};
