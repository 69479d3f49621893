#include "comm/ui/comm_monitor_bar.h"

#include <QDockWidget>
#include <QTextEdit>
#include <QVBoxLayout>


CCommMonitorBar::CCommMonitorBar(QWidget* parent)
    : QWidget(parent), m_sendLine(new CSequenceEditCtrl(this)), m_log(new QTextEdit(this)) {
    setObjectName("CCommMonitorBar");
    m_sendLine->setObjectName("163");
    m_log->setObjectName("162");
    m_sendLine->SetEnterCallback(this);
    m_sendLine->SetupEditor();
    m_log->setReadOnly(true);
    m_log->setPlainText("Please right click and select a port to monitor...");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sendLine);
    layout->addWidget(m_log, 1);
}

void CCommMonitorBar::ShowAndFocus() {
    // The pane is the dock that holds this bar; a tab of a group comes to the front.
    if (auto* pane = qobject_cast<QDockWidget*>(parentWidget())) {
        pane->show();
        pane->raise();
        pane->activateWindow();
    }
    m_sendLine->setFocus(Qt::OtherFocusReason);
}
