#pragma once
#include <QRect>
#include <QWidget>
#include <vector>

class QTabWidget;

// A property sheet that fills the view hosting it: the tab control and the active page
// follow the parent's client area, and a page that becomes active takes the rectangle of
// the page before it. The owner sets the origin (the sheet's top-left corner in the
// parent) and calls ResizeToParent whenever the parent is resized.
class CPropSheetAutoSize : public QWidget {
    Q_OBJECT

public:
    explicit CPropSheetAutoSize(QWidget* parent = nullptr);

    // The sheet owns the page; it shows on a tab of that title.
    void AddPage(QWidget* page, const QString& title);
    int GetActiveIndex() const;
    QWidget* GetActivePage() const;
    void SetActivePage(int index);
    const QRect& PageRect() const { return m_pageRect; }

    // Fits the sheet, its tab control and its active page to the parent's client area;
    // nothing without a parent or when the parent has no width.
    void ResizeToParent();
    // Moves the sheet to its origin and fits it. The first time for the flag (one flag per
    // view class, for the whole program) the origin is taken from the frame control.
    void PlaceOn(const QWidget& frame, bool& placed);

    int m_originTop = 0;
    int m_originLeft = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnSelectionChanged();

    QTabWidget* m_tabs;
    std::vector<QWidget*> m_pages;
    QRect m_pageRect;
    bool m_initialised = false;
};
