/*
 * Shows a component host on a property page and repaints both at each timer tick, while a resize
 * stretches the host over the page.
 */
#include "graphs/ui/graph_prop.h"

#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "pages/ui/component_host_wnd.h"
#include "shell/control_id.h"
#include "core/resource_text.h"

CGraphProp::CGraphProp(QWidget* parent)
    : QWidget(parent), m_host(Named(new CComponentHostWnd(this), kHostPlace, "host")),
      m_repaint(new QTimer(this)) {
    Named<QWidget>(this, kPageId, "graphPage");
    setWindowTitle(ResourceText(0, "Graph"));
    m_host->setGeometry(kHostLeft, kHostTop, kHostWidth, kHostHeight);
    Named(m_repaint, kRepaintTimer, "repaint");
    m_repaint->setInterval(kRepaintPeriod);
    connect(m_repaint, &QTimer::timeout, this, &CGraphProp::OnRepaint);
    m_repaint->start();
}

CGraphProp::~CGraphProp() { m_repaint->stop(); }

void CGraphProp::OnRepaint() {
    update();
    m_host->update();
}

void CGraphProp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int top = m_host->y();
    // The left inset of 7 goes with the first resize, the top one stays: a 400 by 300 page gives
    // the host 400 by 293. A page lower than the top edge gives height 0.
    m_host->setGeometry(0, top, width(), std::max(0, height() - top));
    m_host->update();
}
