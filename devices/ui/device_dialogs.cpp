/*
 * Builds the dialogs that pick a device to set up, list the driver versions and pick a device to
 * delete. The two picking dialogs share the same list, layout and selection helpers and hand the
 * chosen text back in m_strSelected, written just before they accept, so a cancel leaves it
 * untouched. They change no device themselves; that is up to the caller. The version dialog works
 * out a single tab stop from its lines, and a delegate draws each row with it.
 */
#include "devices/ui/device_dialogs.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>

#include "core/section_lock.h"
#include "devices/data_acquire.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"

#include "core/resource_text.h"

namespace {

// The device list of the select and delete dialogs (both number it the same).
QListWidget* SortedList(QWidget* parent) {
    auto* list = Named(new QListWidget(parent), CDeviceSelectDlg::kDevices, "devices");
    list->setSortingEnabled(true);
    return list;
}

// The prompt over the list, with the buttons in a column beside it.
void LayOutListDialog(QDialog& dialog, const char* prompt, QListWidget* list,
                      std::initializer_list<QPushButton*> buttons) {
    auto* column = new QVBoxLayout;
    for (QPushButton* button : buttons)
        column->addWidget(button);
    column->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(list, 1);
    body->addLayout(column);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(prompt, &dialog));
    layout->addLayout(body);
}

// A list can have a current item that is not selected, so both are checked; without a selected
// item the result is empty.
QString SelectedText(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

// Draws each line with tabs expanded to one stop.
class CTabStopDelegate : public QStyledItemDelegate {
public:
    CTabStopDelegate(int stop, QObject* parent) : QStyledItemDelegate(parent), m_stop(stop) {}

    // The view hands the same painter to other rows, so its font and pen are put back afterwards.
    // The base class is not called, so no selection or focus look is drawn; the list that uses
    // this delegate allows no selection.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        QTextOption text(Qt::AlignLeft | Qt::AlignVCenter);
        text.setTabStopDistance(m_stop);
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRectF(option.rect.adjusted(2, 0, -2, 0)), index.data().toString(), text);
        painter->restore();
    }

private:
    int m_stop;
};

} // namespace

CDeviceSelectDlg::CDeviceSelectDlg(QWidget* parent) : CHelpDialog(parent, "WizardSelect"), m_list(SortedList(this)) {
    Named(this, kDialogId, "deviceSelect");
    setWindowTitle(ResourceText(26101, "Device Configuration:"));
    auto* select = Named(new CDialogButton(this, ResourceText(26101, "&Select")), kOkButton, "select");
    select->setDefault(true);
    auto* cancel = Named(new CDialogButton(this, ResourceText(26101, "Cancel")), kCancelButton, "cancel");
    auto* raw = Named(new QPushButton(ResourceText(26101, "View &Raw"), this), kViewRaw, "viewRaw");
    // An auto-default button takes over Enter while it has the focus; switched off, Enter stays
    // with "&Select".
    raw->setAutoDefault(false);
    connect(select, &QPushButton::clicked, this, [this] { Close(0); });
    connect(raw, &QPushButton::clicked, this, [this] { Close(1); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { Close(0); });
    LayOutListDialog(*this, ResourceText(26101, "Please select a Device to configure:"), m_list, {select, cancel, raw});
    resize(420, 260);
    FillList();
}

void CDeviceSelectDlg::FillList() {
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    {
        CConnectionList& connections = document->GetConnectionList();
        // Held while the connection is looked up and read, and released at the end of this block,
        // before the user devices are asked for.
        CSingleLock lock(&connections.GetLock(), true);
        CConnection* local = nullptr;
        // Leaving here also skips the two "New" entries and the user devices, so the list stays
        // wholly empty.
        if (!connections.FindConnection("Local", local)) return;
        const std::pair<int32_t, const char*> types[] = {
            {4, "Brennick_B12"}, {9, "OPC"}, {18, "Serial"}, {11, "Acces PCI"}};
        // A type is offered only if the Local connection gives a name for its id, and the entry
        // shows this table's text, not that name. With names for 9 and 18 alone, "OPC" and
        // "Serial" are added.
        for (const auto& [id, text] : types)
            if (!local->GetDeviceName(id).empty()) m_list->addItem(text);
        m_list->addItem(kNewCommDevice);
        m_list->addItem(kNewUserDevice);
    }
    std::vector<std::string> names;
    document->GetDataAcquire().GetUserDeviceNames(names);
    for (const std::string& name : names)
        m_list->addItem(QString::fromStdString(name));
}

// Both results are stored before the dialog accepts, so they are ready when exec returns. Nothing
// here insists on a selection: the dialog can close with OK and an empty m_strSelected.
void CDeviceSelectDlg::Close(int raw) {
    m_bRaw = raw;
    m_strSelected = SelectedText(m_list).toStdString();
    QDialog::accept();
}

// Each division drops its remainder, so the order of the steps matters. For a widest line of 120
// pixels and a base unit of 6: 480 / 3 = 160, times 4 = 640, / 6 = 106 units, which the dialog
// below turns back into 106 * 6 / 4 = 159 pixels. A base unit of zero or less gives 0 instead of a
// division by zero.
int DriverVersionTabStop(int widestPixels, int baseUnit) {
    if (baseUnit <= 0) return 0;
    return (((4 * widestPixels) / 3) * 4) / baseUnit;
}

CDriverVersionsDlg::CDriverVersionsDlg(const std::vector<std::string>& lines, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)) {
    Named(this, kDialogId, "driverVersions");
    setWindowTitle(ResourceText(26094, "Driver Versions"));
    Named(m_list, kVersions, "versions");
    m_list->setSortingEnabled(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The lines are measured in the list's own font, which the delegate also draws with. Whole
    // lines count, not just the part before the tab.
    const QFontMetrics metrics(m_list->font());
    int widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(line)));
    const int baseUnit = metrics.averageCharWidth();
    // Dialog units back to pixels: four of them make the base unit.
    m_tabStopPixels = DriverVersionTabStop(widest, baseUnit) * baseUnit / 4;
    // setItemDelegate does not take ownership, so the list is made the delegate's parent and
    // deletes it.
    m_list->setItemDelegate(new CTabStopDelegate(m_tabStopPixels, m_list));
    for (const std::string& line : lines)
        m_list->addItem(QString::fromStdString(line));
    auto* ok = Named(new CDialogButton(this, ResourceText(26094, "&OK")), kOkButton, "ok");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(360, 240);
}

CDeleteDeviceDlg::CDeleteDeviceDlg(const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent), m_list(SortedList(this)) {
    Named(this, kDialogId, "deleteDevice");
    setWindowTitle(ResourceText(28202, "Delete Device:"));
    for (const std::string& name : names)
        m_list->addItem(QString::fromStdString(name));
    auto* remove = Named(new QPushButton(ResourceText(28202, "&DELETE"), this), kOkButton, "remove");
    remove->setAutoDefault(false);
    auto* cancel = Named(new QPushButton(ResourceText(28202, "Cancel"), this), kCancelButton, "cancel");
    // Enter cancels, so a device is not deleted by a stray key press.
    cancel->setDefault(true);
    // The slot is virtual, so the click runs CDeleteDeviceDlg::accept below, which stores the
    // selection first.
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    LayOutListDialog(*this, ResourceText(28202, "Please select a Device to DELETE:"), m_list, {remove, cancel});
    resize(360, 240);
}

void CDeleteDeviceDlg::accept() {
    m_strSelected = SelectedText(m_list).toStdString();
    QDialog::accept();
}
