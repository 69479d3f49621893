/*
 * Holds one channel's settings on two pages and copies them between public members and controls.
 * The hosting view sets the members, calls UpdateData(false) to show them, and later calls
 * UpdateData(true) to read the edits back; the channel itself is not written here. Both directions
 * end in AfterExchange, which enables boxes to suit what was just exchanged. Handlers save the
 * controls before they change a member and show the members again, so other typed edits on the
 * page survive. Number boxes go through CNumberField, which returns the exact number while its
 * text is untouched.
 */
#include "channels/ui/channel_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "channels/channel_edit_rules.h"
#include "channels/channel_table_rows.h"
#include "channels/ui/channel_params_dlg.h"
#include "channels/ui/channel_view.h"
#include "channels/ui/notes_edit.h"
#include "channels/ui/value_prop.h"
#include "core/number_format.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/ui/opc_wizard.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "shell/control_id.h"
#include "core/resource_text.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A sorted drop-down list of the names.
void FillSorted(QComboBox& box, std::vector<std::string> names) {
    // Sorting is by byte value, so capitals come before small letters: "Zeta" stands before
    // "alpha".
    std::sort(names.begin(), names.end());
    // Refilling drops the old selection, so the callers select an entry again afterwards, by
    // UpdateData(false) or by an index.
    box.clear();
    for (const std::string& name : names) box.addItem(Q(name));
}

// Selects the entry the text names: the same text, else the first entry that begins with
// it in any letter case; none for an empty text or no such entry.
void SelectText(QComboBox& box, const std::string& text) {
    // The exact search goes first because the prefix search ignores letter case: with the entries
    // "AI" and "ai", the text "ai" would otherwise select "AI".
    int index = box.findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 && !text.empty()) index = box.findText(Q(text), Qt::MatchStartsWith);
    // Index -1 leaves the box without a selection, which ExchangeCombo saves as an empty text.
    box.setCurrentIndex(index);
}

// A field is not always returned as it was given. A field that holds just the beginning of an
// entry comes back as the entry's full text at the next save, and a name that is not in the list
// comes back empty. The lists must therefore be filled before the members are shown.
void ExchangeCombo(QComboBox& box, std::string& field, bool save) {
    if (save) field = box.currentIndex() >= 0 ? box.currentText().toStdString() : std::string();
    else SelectText(box, field);
}

// A label with its buddy and an optional unit text after the box, on one row.
void AddRow(QGridLayout& layout, int row, const char* label, QWidget* box, const char* unit = nullptr) {
    auto* text = new QLabel(label, box->parentWidget());
    // The buddy makes the label's "&" letter move the keyboard focus to the box.
    text->setBuddy(box);
    layout.addWidget(text, row, 0);
    layout.addWidget(box, row, 1);
    if (unit) layout.addWidget(new QLabel(unit, box->parentWidget()), row, 2);
}

} // namespace

// --- CNumberField ----------------------------------------------------------------------------

void CNumberField::Show(double value) {
    // The number and the text that stands for it are kept together; Read compares against that
    // text to tell whether the user has typed anything.
    m_value = value;
    m_shown = Q(FormatNumber(value));
    m_box->setText(m_shown);
}

// The caller passes the current value in, and it stays when the text is no number, so a box with
// "abc" or an empty box keeps the old setting. ReadInteger builds on this and then cuts off the
// fraction: a typed 12.7 is stored as 12.
void CNumberField::Read(double& value) const {
    // Untouched text returns the stored double and not the parsed text. Without this, a value such
    // as 1/3, shown with fewer digits, would come back slightly different and the channel would
    // look edited.
    if (m_box->text() == m_shown) {
        value = m_value;
        return;
    }
    bool ok = false;
    const double number = m_box->text().trimmed().toDouble(&ok);
    if (ok) value = number;
}

// --- CChannelMainProp ------------------------------------------------------------------------

CChannelMainProp::CChannelMainProp(QWidget* parent)
    : QWidget(parent), m_device(Named(new QComboBox(this), kDevice, "device")),
      m_ioType(Named(new QComboBox(this), kIOType, "ioType")),
      m_conversion(Named(new QComboBox(this), kConversion, "conversion")),
      m_noteLabel(Named(new QLabel(ResourceText(0, "Quick Note:"), this), kNoteLabel, "noteLabel")),
      m_browse(Named(new QPushButton(ResourceText(0, "Bro&wse"), this), kBrowse, "browse")),
      m_deviceNumber(Named(new QLineEdit(this), kDeviceNumber, "deviceNumber")),
      m_channel(Named(new QLineEdit(this), kChannel, "channel")),
      m_timing(Named(new QLineEdit(this), kTiming, "timing")),
      m_offset(Named(new QLineEdit(this), kOffset, "offset")),
      m_history(Named(new QLineEdit(this), kHistory, "history")),
      m_persist(Named(new QLineEdit(this), kPersist, "persist")),
      m_note(Named(new QLineEdit(this), kNote, "note")) {
    Named(this, kPageId, "channelMain");
    auto* layout = new QGridLayout(this);
    AddRow(*layout, 0, ResourceText(0, "Device T&ype:"), m_device);
    AddRow(*layout, 1, ResourceText(0, "Device &Number:"), m_deviceNumber.Box());
    AddRow(*layout, 2, ResourceText(0, "&I/O Type:"), m_ioType);
    AddRow(*layout, 3, ResourceText(0, "Channel &#:"), m_channel.Box());
    AddRow(*layout, 4, ResourceText(0, "Ti&ming:"), m_timing.Box(), ResourceText(0, "secs"));
    AddRow(*layout, 5, ResourceText(0, "O&ffset:"), m_offset.Box(), ResourceText(0, "secs"));
    m_noteLabel->setBuddy(m_note);
    layout->addWidget(m_noteLabel, 6, 0);
    layout->addWidget(m_note, 6, 1);
    layout->addWidget(m_browse, 6, 2);
    AddRow(*layout, 7, ResourceText(0, "Con&version:"), m_conversion);
    AddRow(*layout, 8, ResourceText(0, "History &Length:"), m_history.Box(), ResourceText(0, "points"));
    AddRow(*layout, 9, ResourceText(0, "Persist Length:"), m_persist.Box(), ResourceText(0, "points"));
    // The empty row 10 takes the spare height, which keeps rows 0 to 9 together at the top.
    layout->setRowStretch(10, 1);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    // The activated signal comes from a choice by the user, not from setCurrentIndex or a refill.
    // Loading a channel therefore doesn't run these handlers, which would replace its history
    // length or I/O type.
    connect(m_ioType, &QComboBox::activated, this, [this] { OnIOTypeChange(); });
    connect(m_device, &QComboBox::activated, this, [this] { OnDeviceTypeChange(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

CChannelMainProp::~CChannelMainProp() = default;

// The list is looked up at each call and not kept, so the page follows the document that is open
// at that moment. Without a document the lookups run against an empty list and find no device,
// which the callers treat like an unknown device.
CDeviceList& CChannelMainProp::Devices() {
    CControlDoc* document = nullptr;
    if (GetDocument(document) && document) return document->GetDataAcquire().GetDeviceList();
    return m_ownDevices;
}

void CChannelMainProp::SetDeviceNames(const std::vector<std::string>& names) { FillSorted(*m_device, names); }
void CChannelMainProp::SetIOTypeNames(const std::vector<std::string>& names) { FillSorted(*m_ioType, names); }
void CChannelMainProp::SetConversionNames(const std::vector<std::string>& names) {
    FillSorted(*m_conversion, names);
}

// Reads the entries back out of the box, adds the name and fills the box anew, because the list
// has to stay sorted. The selection is lost on the way, so this belongs before the members are
// shown.
void CChannelMainProp::AddConversionName(const std::string& name) {
    std::vector<std::string> names;
    for (int i = 0; i < m_conversion->count(); ++i) names.push_back(m_conversion->itemText(i).toStdString());
    names.push_back(name);
    FillSorted(*m_conversion, names);
}

// The combo boxes are exchanged first in either direction, and AfterExchange comes last because it
// looks up m_strDevice and m_strIOType, which must already hold the current choice.
void CChannelMainProp::UpdateData(bool save) {
    ExchangeCombo(*m_device, m_strDevice, save);
    ExchangeCombo(*m_ioType, m_strIOType, save);
    ExchangeCombo(*m_conversion, m_strConversion, save);
    if (save) {
        m_deviceNumber.ReadInteger(m_nDeviceNumber);
        m_channel.ReadInteger(m_nChannel);
        m_timing.Read(m_dTiming);
        m_offset.Read(m_dOffset);
        m_strSpecifier = m_note->text().toStdString();
        m_history.ReadInteger(m_nHistoryLength);
        m_persist.ReadInteger(m_nPersistAmount);
    } else {
        // The widening to int64_t picks the overload: a plain uint32_t converts equally well to
        // double and to int64_t, so the call would be ambiguous.
        m_deviceNumber.Show(int64_t{m_nDeviceNumber});
        m_channel.Show(int64_t{m_nChannel});
        m_timing.Show(m_dTiming);
        m_offset.Show(m_dOffset);
        m_note->setText(Q(m_strSpecifier));
        m_history.Show(int64_t{m_nHistoryLength});
        m_persist.Show(int64_t{m_nPersistAmount});
    }
    AfterExchange();
}

// Works from the members, not the combo boxes, and so gives the same result after a save and after
// a show. An unknown device counts as one without commands and without locked timing.
void CChannelMainProp::AfterExchange() {
    CDevice* device = nullptr;
    const bool found = Devices().FindDevice(m_strDevice, device) && device;
    const bool command = found && Devices().HasCommands(device->GetId(), m_strIOType);
    const EQuickNoteKind kind = QuickNoteKind(m_strDevice, found, command);
    // For Unchanged, the label and the Browse button keep the state that an earlier exchange gave
    // them.
    if (kind != EQuickNoteKind::Unchanged) {
        m_browse->setEnabled(kind != EQuickNoteKind::QuickNote);
        m_noteLabel->setText(Q(QuickNoteLabel(kind)));
    }
    // The view sets m_pView at the end of CreatePages; until then the timing boxes are left alone.
    if (!m_pView) return;
    const bool locked = found && LocksTiming(device->GetIOTypeFlagsByName(m_strIOType));
    if (locked) {
        // Members and boxes are cleared together. This runs after the save has read the boxes, so
        // a timing of 5 typed earlier ends as 0 in the member too, and the next save reads 0
        // again.
        m_dTiming = 0;
        m_dOffset = 0;
        m_timing.Show(0.0);
        m_offset.Show(0.0);
    }
    m_timing.Box()->setEnabled(!locked);
    m_offset.Box()->setEnabled(!locked);
}

void CChannelMainProp::OnIOTypeChange() {
    // Saves first, because the UpdateData(false) at the end rewrites the page's controls from the
    // members and would otherwise wipe out edits just typed.
    UpdateData(true);
    CDevice* device = nullptr;
    if (!Devices().FindDevice(m_strDevice, device) || !device) return;
    const SIOTypeDefaults defaults = IOTypeDefaults(device->GetIOTypeFlagsByName(m_strIOType));
    // The type's default replaces whatever history length the user had typed.
    m_nHistoryLength = defaults.HistoryLength;
    // The row limit belongs to the view's table page, so it is reached through the view and
    // skipped when there is none.
    if (m_pView && m_pView->ValuePage()) m_pView->ValuePage()->m_bRowLimit = defaults.RowLimit ? 1 : 0;
    // Clears the timing only; the offset stays unless AfterExchange finds that the type locks
    // both.
    if (defaults.ZeroTiming) m_dTiming = 0;
    // Only this page's controls show the new values: edits not yet taken from the other
    // pages stay as they are.
    UpdateData(false);
}

// Offers the new device's I/O types and takes the first of them. It saves twice: the first save
// brings the chosen device name into m_strDevice for the lookup, the second stores the newly
// selected type and lets AfterExchange judge the new pair. The type's defaults are not applied
// here, since setCurrentIndex doesn't raise activated.
void CChannelMainProp::OnDeviceTypeChange() {
    UpdateData(true);
    CDevice* device = nullptr;
    if (!Devices().FindDevice(m_strDevice, device) || !device) return;
    std::vector<std::string> names;
    device->GetIOTypeNames(names);
    SetIOTypeNames(names);
    // A device without I/O types leaves the box unselected, and the second save then stores an
    // empty type name.
    m_ioType->setCurrentIndex(m_ioType->count() > 0 ? 0 : -1);
    UpdateData(true);
}

// Picks one of two dialogs by the device name and puts the text it builds into the quick note.
// Cancelling either dialog leaves m_strSpecifier as the save above read it.
void CChannelMainProp::OnBrowse() {
    UpdateData(true);
    if (!IsOpcDevice(m_strDevice)) {
        CDevice* device = nullptr;
        if (!Devices().FindDevice(m_strDevice, device) || !device) return;
        // The three inputs must be set before exec, because the dialog fills its list and grid
        // when it is shown.
        CChannelParamsDlg dialog(this);
        dialog.m_strParamText = m_strSpecifier;
        dialog.m_strCommandFilter = m_strIOType;
        dialog.m_nDeviceId = device->GetId();
        if (dialog.exec() != QDialog::Accepted) return;
        m_strSpecifier = dialog.ResultText();
    } else {
        COPCItemBrowseDlg dialog(this);
        // The current text is split into host, server and item, so the dialog opens on the present
        // choice; after OK the three parts are joined again.
        SplitOpcItemText(m_strSpecifier, dialog.m_strHost, dialog.m_strServer, dialog.m_strItem);
        if (dialog.exec() != QDialog::Accepted) return;
        m_strSpecifier = BuildOpcItemText(dialog.m_strHost, dialog.m_strServer, dialog.m_strItem);
    }
    UpdateData(false);
}

// --- CChannelDetailsProp ---------------------------------------------------------------------

CChannelDetailsProp::CChannelDetailsProp(QWidget* parent)
    : QWidget(parent),
      m_averageOn(Named(new QCheckBox(ResourceText(0, "&Average?"), this), kAverageOn, "averageOn")),
      m_nubrava(Named(new QCheckBox(ResourceText(0, "Nubrava?"), this), kNubrava, "nubrava")),
      m_broadcast(Named(new QCheckBox(ResourceText(0, "&Broadcast?"), this), kBroadcast, "broadcast")),
      m_average(Named(new QLineEdit(this), kAverage, "average")),
      m_nubravaHistory(Named(new QLineEdit(this), kNubravaHistory, "nubravaHistory")),
      m_nubravaInterval(Named(new QLineEdit(this), kNubravaInterval, "nubravaInterval")),
      m_modbus(Named(new QLineEdit(this), kModbus, "modbus")),
      m_historyInterval(Named(new QLineEdit(this), kHistoryInterval, "historyInterval")),
      m_broadcastInterval(Named(new QLineEdit(this), kBroadcastInterval, "broadcastInterval")),
      m_notes(Named(new CNotesEdit(this), kNotes, "notes")) {
    Named(this, kPageId, "channelDetails");
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_averageOn, 0, 0);
    AddRow(*layout, 1, ResourceText(0, "Ave&rage Count:"), m_average.Box(), ResourceText(0, "points"));
    layout->addWidget(m_nubrava, 2, 0);
    AddRow(*layout, 3, ResourceText(0, "NV History:"), m_nubravaHistory.Box(), ResourceText(0, "points (-1 for auto)"));
    AddRow(*layout, 4, ResourceText(0, "NV Interval:"), m_nubravaInterval.Box(), ResourceText(0, "points"));
    AddRow(*layout, 5, ResourceText(0, "Mod Slave Tag:"), m_modbus.Box());
    AddRow(*layout, 6, ResourceText(0, "History Interval:"), m_historyInterval.Box(), ResourceText(0, "points"));
    layout->addWidget(m_broadcast, 7, 0);
    AddRow(*layout, 8, ResourceText(0, "Broadcast Intvl:"), m_broadcastInterval.Box(), ResourceText(0, "points"));
    auto* notesLabel = new QLabel(ResourceText(0, "N&otes:"), this);
    notesLabel->setBuddy(m_notes);
    layout->addWidget(notesLabel, 9, 0, Qt::AlignTop);
    // The notes box spans columns 1 to 3, and its row takes the spare height.
    layout->addWidget(m_notes, 9, 1, 1, 3);
    layout->setRowStretch(9, 1);
    layout->setColumnStretch(3, 1);
    // The clicked signal is not raised by setChecked. With toggled, showing a loaded channel would
    // run OnAverageClicked and reset its average count to 0.
    connect(m_averageOn, &QCheckBox::clicked, this, [this] { OnAverageClicked(); });
    // Saving is enough here: it ends in AfterExchange, which enables or disables the two boxes
    // that depend on this check box.
    connect(m_nubrava, &QCheckBox::clicked, this, [this] { UpdateData(true); });
}

// Number boxes that hold no number leave their member unchanged on saving, while the check boxes
// and the notes are always taken over. The on/off members are stored as 1 or 0, and showing
// accepts any nonzero value as on.
void CChannelDetailsProp::UpdateData(bool save) {
    if (save) {
        m_bAverage = m_averageOn->isChecked() ? 1 : 0;
        m_average.ReadInteger(m_nAverage);
        m_bNubrava = m_nubrava->isChecked() ? 1 : 0;
        m_nubravaHistory.ReadInteger(m_nNubravaHistory);
        m_nubravaInterval.ReadInteger(m_nNubravaInterval);
        m_modbus.ReadInteger(m_nModbusRegister);
        m_historyInterval.ReadInteger(m_nHistoryInterval);
        m_bBroadcast = m_broadcast->isChecked() ? 1 : 0;
        m_broadcastInterval.ReadInteger(m_nBroadcastInterval);
        m_strNotes = m_notes->Notes();
    } else {
        m_averageOn->setChecked(m_bAverage != 0);
        m_average.Show(int64_t{m_nAverage});
        m_nubrava->setChecked(m_bNubrava != 0);
        m_nubravaHistory.Show(int64_t{m_nNubravaHistory});
        m_nubravaInterval.Show(int64_t{m_nNubravaInterval});
        m_modbus.Show(int64_t{m_nModbusRegister});
        m_historyInterval.Show(int64_t{m_nHistoryInterval});
        m_broadcast->setChecked(m_bBroadcast != 0);
        m_broadcastInterval.Show(int64_t{m_nBroadcastInterval});
        m_notes->SetNotes(m_strNotes);
    }
    AfterExchange();
}

// Reads the check boxes and not the members; after an exchange in either direction the two agree.
// A disabled box keeps its number, and that number is still saved.
void CChannelDetailsProp::AfterExchange() {
    m_average.Box()->setEnabled(m_averageOn->isChecked());
    m_nubravaHistory.Box()->setEnabled(m_nubrava->isChecked());
    m_nubravaInterval.Box()->setEnabled(m_nubrava->isChecked());
}

// The count is what reaches the channel, since the view's PageEdits passes m_nAverage and not
// m_bAverage. Setting it to 0 is therefore what switches averaging off. The save before it keeps
// the other edits of the page.
void CChannelDetailsProp::OnAverageClicked() {
    UpdateData(true);
    m_nAverage = 0;
    UpdateData(false);
}
