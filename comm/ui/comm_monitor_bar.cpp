#include "comm/ui/comm_monitor_bar.h"

CCommMonitorBar::CCommMonitorBar(QWidget* parent) : QWidget(parent) {
    setObjectName("CCommMonitorBar");
}
