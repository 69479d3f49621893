#include "channels/ui/value_prop.h"

#include <QFrame>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "channels/channel_edit_rules.h"
#include "components/ui/value_grid.h"
#include "document/connection.h"
#include "expr/channel_specifier.h"
#include "expr/value.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/control_id.h"

CValueProp::CValueProp(QWidget* parent)
    : QWidget(parent), m_place(Named(new QFrame(this), kGridPlace, "gridPlace")),
      m_grid(new CValueGrid(this)), m_timer(new QTimer(this)) {
    Named(this, kPageId, "values");
    m_place->setGeometry(0, 0, 300, 200);
    m_grid->AttachGrid(m_place);
    m_timer->setInterval(kRefreshPeriod);
    connect(m_timer, &QTimer::timeout, this, &CValueProp::OnTimer);
    m_timer->start();
}

CValueProp::~CValueProp() { m_timer->stop(); }

bool CValueProp::Read(CValue& value, bool& failed) {
    failed = false;
    return WithNamedConnection(m_strConnectionName, [&](CConnection& connection) {
        CChannelSpecifier spec;
        spec.SetText(ValuesSpecifier(m_strChannelName, m_bRowLimit != 0));
        std::string error;
        CSequenceFunction* frame = nullptr;
        failed = connection.RunFunction(spec, value, &error, frame) == 0;
    });
}

void CValueProp::UpdateValues() {
    bool failed = false;
    if (!Read(m_grid->m_value, failed)) return;
    if (failed) m_grid->m_value.Clear();
    m_grid->FillFromValue();
}

void CValueProp::OnTimer() {
    if (!isVisible()) return;
    CValue value;
    bool failed = false;
    if (!Read(value, failed)) return;
    if (!value.GetStringArray(m_grid->m_texts)) m_grid->m_texts.clear();
    if (!value.GetNumberArray(m_grid->m_numbers)) m_grid->m_numbers.clear();
    if (!value.GetTimeArray(m_grid->m_times)) m_grid->m_times.clear();
    m_grid->SetNumberRows(static_cast<int>(value.GetNumRows()));
    for (int column = 0; column < m_grid->GetNumberCols(); ++column)
        for (int row = -1; row < m_grid->GetNumberRows(); ++row)
            if (SGridCell* cell = m_grid->Table().Cell(column, row)) m_grid->OnGetCell(column, row, *cell);
    m_grid->RedrawAll();
}

void CValueProp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int top = m_grid->y();
    m_grid->setGeometry(0, top, width(), std::max(0, height() - top));
}
