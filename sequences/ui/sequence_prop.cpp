/*
 * Hosts one script editor on a page and copies text between it and m_strScript, in the direction
 * UpdateData is told. Typing does not reach m_strScript until a saving call.
 */
#include "sequences/ui/sequence_prop.h"

#include <QResizeEvent>
#include <algorithm>

#include "core/resource_text.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/control_id.h"

using Sci = QsciScintillaBase;

CSequenceProp::CSequenceProp(QWidget* parent) : QWidget(parent), m_Editor(new CSequenceEditCtrl(this)) {
    Named(this, kPageId, "event");
    setWindowTitle(ResourceText(0, "Event"));
    m_Editor->setObjectName("editor");
    m_Editor->setFocusPolicy(Qt::StrongFocus);
    m_Editor->SetupEditor();
    m_Editor->show();
}

CSequenceProp::~CSequenceProp() = default;

void CSequenceProp::UpdateData(bool save) {
    if (save) {
        m_strScript = m_Editor->GetText();
        return;
    }
    // Setting the text counts as an edit, so the undo history is emptied and the save point set
    // after it, not before.
    m_Editor->SendScintilla(Sci::SCI_SETTEXT, uintptr_t{0}, m_strScript.c_str());
    m_Editor->Send(Sci::SCI_EMPTYUNDOBUFFER);
    m_Editor->Send(Sci::SCI_SETSAVEPOINT);
    m_Editor->m_bMainFrameStatus = 1;
    m_Editor->Send(Sci::SCI_MOVECARETINSIDEVIEW);
}

void CSequenceProp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = event->size();
    // Clamped at zero: a page 4 pixels wide would otherwise give a width of -2.
    m_Editor->setGeometry(0, 6, std::max(0, size.width() - 6), std::max(0, size.height() - 12));
}
