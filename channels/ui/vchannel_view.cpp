#include "channels/ui/vchannel_view.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QResizeEvent>

#include "channels/channel_list.h"
#include "channels/ui/channel_pages.h"
#include "channels/ui/notes_edit.h"
#include "channels/ui/value_prop.h"
#include "document/connection.h"
#include "platform/critical_section.h"
#include "sequences/ui/sequence_menu.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/dialog_button.h"
#include "shell/frame_services.h"
#include "shell/prop_sheet_auto_size.h"
#include "core/resource_text.h"

namespace {

bool g_sheetPlaced = false;

QString Q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// --- CVChannelMainProp -----------------------------------------------------------------------

CVChannelMainProp::CVChannelMainProp(QWidget* parent)
    : QWidget(parent), m_expression(Named(new CExpressionEdit(this), kExpression, "expression")),
      m_history(Named(new QLineEdit(this), kHistory, "history")),
      m_note(Named(new QLineEdit(this), kNote, "note")),
      m_notes(Named(new CNotesEdit(this), kNotes, "notes")) {
    Named(this, kPageId, "vchannelMain");
    m_expression->Initialize(true);
    auto* layout = new QGridLayout(this);
    const struct {
        const char* label;
        QWidget* box;
    } rows[] = {{"&Expression:", m_expression}, {"History Length:", m_history}, {"&Quick Note:", m_note},
                {"N&otes:", m_notes}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(r.label, this);
        label->setBuddy(r.box);
        layout->addWidget(label, row, 0, Qt::AlignTop);
        layout->addWidget(r.box, row++, 1);
    }
    m_expression->setFixedHeight(80);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(1, 1);
}

CVChannelMainProp::~CVChannelMainProp() { m_expression->SetFormater(nullptr); }

void CVChannelMainProp::SetFormater(CExpressionFormater* formater) { m_expression->SetFormater(formater); }

void CVChannelMainProp::UpdateData(bool save) {
    if (save) {
        m_values.Expression = m_expression->GetText();
        bool ok = false;
        const qlonglong length = m_history->text().trimmed().toLongLong(&ok);
        if (ok) m_values.HistoryLength = static_cast<uint32_t>(length);
        m_values.Specifier = m_note->text().toStdString();
        m_values.Notes = m_notes->Notes();
        return;
    }
    m_expression->SetText(m_values.Expression.c_str());
    m_history->setText(QString::number(m_values.HistoryLength));
    m_note->setText(Q(m_values.Specifier));
    m_notes->SetNotes(m_values.Notes);
}

// --- CVChannelView ---------------------------------------------------------------------------

CVChannelView::CVChannelView(QWidget* parent)
    : CFrameView(parent),
      m_name(Named(new QLabel(ResourceText(0, "Channel Table View:"), this), kChannelName, "channelName")),
      m_sheetPlace(Named(new QFrame(this), kSheetPlace, "sheetPlace")) {
    Named(this, kViewId, "vchannelView");
    Named(new QLabel(ResourceText(0, "Channel:"), this), kCaption, "caption")->setGeometry(7, 7, 55, 20);
    m_name->setGeometry(65, 7, 200, 20);
    auto* capture = Named(new CDialogButton(this, ResourceText(0, "Ca&pture")), kCapture, "capture");
    capture->hide();
    auto* apply = Named(new CDialogButton(this, ResourceText(0, "A&pply")), kApply, "apply");
    apply->setGeometry(270, 4, 75, 23);
    auto* discard = Named(new CDialogButton(this, ResourceText(0, "Dis&card")), kDiscard, "discard");
    discard->setGeometry(350, 4, 75, 23);
    m_sheetPlace->setGeometry(0, 34, 560, 420);
    m_sheetPlace->hide();
    connect(apply, &QPushButton::clicked, this, [this] { ApplyChanges(false); });
    connect(discard, &QPushButton::clicked, this, [this] {
        m_bDiscard = true;
        if (IFrameServices* frame = IFrameServices::Get()) frame->ShowPageView(true);
    });
}

CVChannelView::~CVChannelView() {
    if (m_settings) m_settings->SetFormater(nullptr);
}

void CVChannelView::CreatePages() {
    if (m_sheet) return;
    m_sheet = new CPropSheetAutoSize(this);
    m_sheet->setObjectName("CPropSheetAutoSize");
    m_sheet->setFocusPolicy(Qt::TabFocus);
    m_settings = new CVChannelMainProp;
    m_values = new CValueProp;
    m_sheet->AddPage(m_settings, "Settings");
    m_sheet->AddPage(m_values, "Table");
    m_sheet->move(0, 0);
    m_sheet->show();
    m_settings->SetFormater(&m_formater);
    m_sheet->SetActivePage(0);
}

void CVChannelView::resizeEvent(QResizeEvent* event) {
    CFrameView::resizeEvent(event);
    PlaceSheet();
}

void CVChannelView::PlaceSheet() {
    if (m_sheet) m_sheet->PlaceOn(*m_sheetPlace, g_sheetPlaced);
}

void CVChannelView::LoadChannel() {
    CreatePages();
    m_bDiscard = false;
    m_formater.LoadKeywords();
    m_settings->ExpressionBox()->m_strConnection = m_first;
    m_settings->UpdateData(false);
    bool found = false;
    WithNamedConnection(m_first, [&](CConnection& connection) {
        found = connection.CopyChannelByName(m_second, m_working) != 0;
    });
    if (!found) return;
    m_name->setText(Q(m_working.Name));
    m_settings->m_values = VChannelEditsOf(m_working);
    m_settings->ExpressionBox()->setEnabled(m_working.DataFlag == 0);
    m_values->m_strChannelName = m_second;
    m_values->m_strConnectionName = m_first;
    m_values->UpdateValues();
    m_settings->UpdateData(false);
    PlaceSheet();
}

bool CVChannelView::ApplyChanges(bool ask) {
    if (m_bDiscard || !m_sheet) return true;
    m_settings->UpdateData(true);
    const SVChannelEdits& edits = m_settings->m_values;
    if (SameVChannelSettings(edits, m_working)) return true;
    if (ask) {
        const int answer = AskToApplyChanges();
        if (answer == QMessageBox::No) return true;
        if (answer != QMessageBox::Yes) return false;
    }
    WithNamedConnection(m_first, [&](CConnection& connection) {
        CSingleLock lock(&connection.GetLock(), true);
        StoreVChannelEdits(connection.GetChannelList(), m_working, edits, connection.GetName());
        connection.GetChannelList().QueueTreeUpdate();
    });
    return true;
}
