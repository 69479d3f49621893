/*
 * Keeps a word-wrapped label along the bottom edge of another widget. ShowText sets the text,
 * places and raises the label and starts the timer that hides it; the event filter on the area
 * places it again when the area is resized while the label is shown.
 */
#include "shell/runtime_hint.h"

#include <QEvent>
#include <QTimer>
#include <algorithm>

CRuntimeHint::CRuntimeHint(QWidget& area) : QLabel(&area), m_area(area), m_timer(new QTimer(this)) {
    setObjectName("runtimeHint");
    setWordWrap(true);
    setMargin(6);
    setAutoFillBackground(true);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    hide();
    m_area.installEventFilter(this);
}

void CRuntimeHint::ShowText(const QString& text) {
    setText(text);
    Place();
    show();
    raise();
    // Starting a running timer restarts it, so a second text gets its full 15 seconds.
    m_timer->start(kShownMs);
}

void CRuntimeHint::Place() {
    const int width = m_area.width();
    const int height = heightForWidth(width);
    // A hint taller than the area keeps its top in view: 30 high in an area of 20, it sits at 0,
    // not at -10.
    setGeometry(0, std::max(0, m_area.height() - height), width, height);
}

bool CRuntimeHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_area && event->type() == QEvent::Resize && !isHidden()) Place();
    return QLabel::eventFilter(watched, event);
}

void CRuntimeHint::mousePressEvent(QMouseEvent*) {
    hide();
}
