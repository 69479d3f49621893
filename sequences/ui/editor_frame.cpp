#include "sequences/ui/editor_frame.h"

#include <QLabel>
#include <QStatusBar>

#include "shell/main_frame.h"

CEditorFrame::CEditorFrame(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    const int widths[2] = {27, 275};
    for (int i = 0; i < 2; ++i) {
        m_panes[i] = new QLabel(this);
        m_panes[i]->setObjectName(QString("pane%1").arg(i));
        m_panes[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panes[i], 1);
    }
}

CEditorFrame::~CEditorFrame() = default;

void CEditorFrame::SetStatusText(const QString& text) {
    const CMainFrame* frame = CMainFrame::Get();
    if (frame && frame->LayoutBase() != CMainFrame::kDevelopmentLayout) return;
    m_panes[1]->setText(text);
}

QString CEditorFrame::StatusText(int pane) const {
    return pane >= 0 && pane < 2 ? m_panes[pane]->text() : QString();
}
