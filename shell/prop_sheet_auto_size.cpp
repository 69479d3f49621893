/*
 * Shows one page widget per tab, where the pages are children of the sheet and the tab control
 * holds empty widgets. Tabs and m_pages share one index, so the current tab selects the page.
 * ResizeToParent computes m_pageRect, which each page takes when it becomes active.
 */
#include "shell/prop_sheet_auto_size.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

CPropSheetAutoSize::CPropSheetAutoSize(QWidget* parent) : QWidget(parent), m_tabs(new QTabWidget(this)) {
    setObjectName("CPropSheetAutoSize");
    m_tabs->setObjectName("tabs");
    // The page moves once the tab switch is done, as a posted call.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { OnSelectionChanged(); }); });
}

void CPropSheetAutoSize::AddPage(QWidget* page, const QString& title) {
    // The pages are the sheet's children over the tab control's display area; the tab
    // control's own tabs are empty.
    page->setParent(this);
    m_pages.push_back(page);
    m_tabs->addTab(new QWidget, title);
    const QRect area = m_tabs->geometry();
    const int top = area.top() + m_tabs->tabBar()->sizeHint().height() + 4;
    page->setGeometry(m_pageRect.isValid() ? m_pageRect : QRect(area.left() + 4, top, 100, 100));
    // The first addTab makes tab 0 current, so the first page shows (1 - 1 == 0) and the second
    // starts hidden.
    page->setVisible(static_cast<int>(m_pages.size()) - 1 == GetActiveIndex());
    page->raise();
}

int CPropSheetAutoSize::GetActiveIndex() const { return m_tabs->currentIndex(); }

QWidget* CPropSheetAutoSize::GetActivePage() const {
    const int index = GetActiveIndex();
    // The index is -1 while there are no tabs, which gives null.
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(index)] : nullptr;
}

void CPropSheetAutoSize::SetActivePage(int index) { m_tabs->setCurrentIndex(index); }

void CPropSheetAutoSize::ResizeToParent() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    const QRect client = parent->contentsRect();
    if (client.width() <= 0) return;
    // right() is the last pixel inside: a right of 399 with an origin of 10 gives a width of 390.
    setGeometry(m_originLeft, m_originTop, client.right() + 1 - m_originLeft, client.bottom() + 1 - m_originTop);
    m_tabs->setGeometry(2, 6, width() - 4, height() - 8);
    if (QWidget* page = GetActivePage()) {
        const QPoint topLeft = page->pos();
        // Both corners belong to the rectangle: in a sheet 390 wide the page ends at 383, leaving
        // 6 pixels free.
        m_pageRect = QRect(topLeft, QPoint(width() - 6 - 1, height() - 6 - 1));
        page->setGeometry(m_pageRect);
    }
}

void CPropSheetAutoSize::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        ResizeToParent();
    }
    QWidget::showEvent(event);
}

void CPropSheetAutoSize::OnSelectionChanged() {
    QWidget* active = GetActivePage();
    for (QWidget* page : m_pages)
        if (page != active) page->hide();
    if (!active) return;
    // ResizeToParent fits only the active page, so a page catches up with earlier resizes here.
    if (m_pageRect.isValid()) active->setGeometry(m_pageRect);
    active->show();
    active->raise();
}

void CPropSheetAutoSize::PlaceOn(const QWidget& frame, bool& placed) {
    if (!placed) {
        placed = true;
        m_originLeft = frame.x();
        m_originTop = frame.y();
    }
    move(m_originLeft, m_originTop);
    ResizeToParent();
}
