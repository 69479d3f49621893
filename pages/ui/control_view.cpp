#include "pages/ui/control_view.h"

#include <QPainter>
#include <QTimer>

#include "document/control_doc.h"
#include "document/global_accessors.h"
#include "pages/kv_dc.h"

CControlView::CControlView(CControlDoc& document, QWidget* parent) : QWidget(parent), m_document(document) {
    setObjectName("CControlView");
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetControlView(this);
}

CControlView::~CControlView() {
    CControlView* registered = nullptr;
    if (GetControlView(registered) && registered == this) SetControlView(nullptr);
}

void CControlView::SetMode(int mode) {
    if (mode != kRunMode && mode != kEditMode) return;
    if (mode == m_mode) return;
    m_mode = mode;
    update();
}

void CControlView::SetAutoPersistPeriod(int ms) {
    if (ms <= 0) {
        if (m_autoPersist) m_autoPersist->stop();
        return;
    }
    if (!m_autoPersist) {
        m_autoPersist = new QTimer(this);
        m_autoPersist->setObjectName("126");
    }
    m_autoPersist->start(ms);
}

int CControlView::AutoPersistPeriod() const {
    return m_autoPersist && m_autoPersist->isActive() ? m_autoPersist->interval() : 0;
}

QImage CControlView::Compose() const {
    QImage image(size(), QImage::Format_RGB32);
    CkvDC dc(&image);
    dc.FillSolidRect(0, 0, width(), height(), m_document.GetPageColor());
    return image;
}

void CControlView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Compose());
}
