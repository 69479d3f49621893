#include "sequences/ui/event_code_bar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/exposer.h"
#include "core/string_ops.h"
#include "sequences/ui/sequence_edit_ctrl.h"

CEventCodeBar::CEventCodeBar(QWidget* parent)
    : QWidget(parent), m_events(new QComboBox(this)), m_editor(new CSequenceEditCtrl(this)),
      m_name(new QLineEdit(this)) {
    setObjectName("CEventCodeBar");
    m_events->setObjectName("159");
    m_editor->setObjectName("160");
    m_name->setObjectName("name");
    m_editor->SetupEditor();
    m_editor->Send(QsciScintillaBase::SCI_SETREADONLY, 1);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Name:", this), 0, 0);
    layout->addWidget(m_name, 0, 1);
    layout->addWidget(new QLabel("Event:", this), 1, 0);
    layout->addWidget(m_events, 1, 1);
    layout->addWidget(m_editor, 2, 0, 1, 2);
    layout->setRowStretch(2, 1);
    connect(m_events, &QComboBox::currentIndexChanged, this, [this] { LoadSelection(); });
}

void CEventCodeBar::SetLists(const std::vector<std::string>& names, const std::vector<std::string>& scripts,
                             const std::vector<CExposer*>& objects) {
    m_nCurrent = -1;
    m_arNames = names;
    m_arScripts = scripts;
    m_arScripts.resize(m_arNames.size());
    m_arObjects = objects;
    RefreshLists();
}

void CEventCodeBar::Reset() {
    m_arNames.clear();
    m_arScripts.clear();
    m_arObjects.clear();
    m_nCurrent = -1;
    const QSignalBlocker quiet(m_events);
    m_events->clear();
    m_editor->Send(QsciScintillaBase::SCI_SETREADONLY, 0);
    m_editor->Send(QsciScintillaBase::SCI_CLEARALL);
    m_editor->Send(QsciScintillaBase::SCI_SETREADONLY, 1);
    m_name->clear();
}

void CEventCodeBar::RefreshLists() {
    {
        const QSignalBlocker quiet(m_events);
        m_events->clear();
        QStringList names;
        for (const std::string& name : m_arNames)
            names << QString::fromStdString(name);
        names.sort(); // the list is sorted
        m_events->addItems(names);
        int selected = m_arNames.empty() ? -1 : 0;
        if (!m_arObjects.empty()) {
            m_name->setText(QString::fromStdString(m_arObjects.front()->GetName()));
            m_name->setModified(false);
            const QString title = QString::fromStdString(m_arObjects.front()->GetTitle());
            if (!title.isEmpty())
                for (int i = 0; i < m_events->count(); ++i)
                    if (m_events->itemText(i).startsWith(title, Qt::CaseInsensitive)) {
                        selected = i;
                        break;
                    }
        }
        m_events->setCurrentIndex(selected);
    }
    LoadSelection();
}

void CEventCodeBar::LoadSelection() {
    const std::string chosen = m_events->currentText().toStdString();
    m_nCurrent = -1;
    if (m_events->currentIndex() >= 0)
        for (size_t i = 0; i < m_arNames.size(); ++i)
            if (IsSameName(m_arNames[i], chosen)) {
                m_nCurrent = static_cast<int>(i);
                break;
            }
    m_editor->m_bMainFrameStatus = 1;
    m_editor->Send(QsciScintillaBase::SCI_SETREADONLY, 0);
    if (m_nCurrent < 0) {
        m_editor->Send(QsciScintillaBase::SCI_CLEARALL);
        m_editor->Send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        m_editor->Send(QsciScintillaBase::SCI_SETSAVEPOINT);
        m_editor->Send(QsciScintillaBase::SCI_SETREADONLY, 1);
        return;
    }
    // The undo history goes first, so the first undo brings back the text shown before.
    m_editor->Send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    const std::string& script = m_arScripts[static_cast<size_t>(m_nCurrent)];
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, uintptr_t{0}, script.c_str());
    m_editor->Send(QsciScintillaBase::SCI_SETSAVEPOINT);
}
