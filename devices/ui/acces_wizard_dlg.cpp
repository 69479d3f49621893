/*
 * Lets the user edit the board lines of one device in two dialogs. The wizard reads the device's
 * settings text into m_strText when it is built, and its buttons change only that text through the
 * acces_lines functions, then refill the list from it. The add dialog touches no settings: it
 * checks the input and leaves the result in its public members, which the wizard reads after OK.
 * Store writes the text to the device, and both ways of closing handled here, accept and
 * closeEvent, stay open when it fails.
 */
#include "devices/ui/acces_wizard_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/section_lock.h"
#include "core/string_table.h"
#include "devices/data_acquire.h"
#include "devices/device.h"
#include "devices/ui/acces_board_lines.h"
#include "document/connection.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "shell/value_prompt_dlg.h"
#include "core/resource_text.h"

namespace {

CDialogButton* Button(QWidget* parent, const char* text) {
    auto* button = new CDialogButton(parent, text);
    // Without this a button in a dialog becomes the default as soon as it has the focus, and Enter
    // would press it instead of Close.
    button->setAutoDefault(false);
    return button;
}

// The framework's integer exchange: the whole text must be an integer.
bool ReadInteger(QWidget* parent, QLineEdit* edit, int& value) {
    bool ok = false;
    // Empty text, "12a" and numbers beyond the range of int all fail here; the caller's value is
    // then left unchanged.
    const int number = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        QMessageBox box(QMessageBox::Warning, "Kelvara", "Please enter an integer.", QMessageBox::Ok, parent);
        box.setObjectName("AlertMessage");
        box.exec();
        edit->setFocus();
        return false;
    }
    value = number;
    return true;
}

// Draws an entry's tab-separated fields at the list's tab stops (pixels from the left).
class CTabStopDelegate : public QStyledItemDelegate {
public:
    // The stops are in ascending order, one per column; paint uses the next stop as the right
    // limit of a field.
    CTabStopDelegate(std::vector<int> stops, QObject* parent) : QStyledItemDelegate(parent), m_stops(std::move(stops)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QStringList fields = plain.text.split('\t');
        // The style draws the item with its text emptied, which leaves the background and the
        // selection; otherwise the raw text would appear beneath the separate fields.
        plain.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        // The view uses the same painter for its other items, so the pen set here must not outlast
        // this call.
        painter->save();
        painter->setPen(plain.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        for (int i = 0; i < fields.size(); ++i) {
            // With the stops 0, 110 and 250 the second field runs from 112 to 250 pixels right of
            // the item's left edge; the 2 is a small margin. The last column runs to the item's
            // right edge.
            const int left = option.rect.left() + 2 + (i < static_cast<int>(m_stops.size()) ? m_stops[i] : 0);
            const int right = i + 1 < static_cast<int>(m_stops.size()) ? option.rect.left() + m_stops[i + 1]
                                                                         : option.rect.right();
            painter->drawText(QRect(left, option.rect.top(), right - left, option.rect.height()),
                              Qt::AlignVCenter | Qt::AlignLeft, fields[i]);
        }
        painter->restore();
    }

private:
    std::vector<int> m_stops;
};

// The stops of the board list's three columns, and the width of each heading.
constexpr int kColumnStops[] = {0, 110, 250};

} // namespace

// --- "Add new Acces I/O Device" -------------------------------------------------------------

CAccesAddDeviceDlg::CAccesAddDeviceDlg(QWidget* parent)
    : CHelpDialog(parent), m_models(new QListWidget(this)), m_number(new QLineEdit(this)),
      m_base(new QLineEdit(this)) {
    Named(this, kDialogId, "accesAddDevice");
    setWindowTitle(ResourceText(0, "Add new Acces I/O Device"));
    Named(m_models, kModels, "models");
    // Sorted by text, so rows do not follow the model table; a model is therefore found and
    // returned by its name, not by its row.
    m_models->setSortingEnabled(true);
    std::vector<std::string> names;
    acces_lines::AccesModelNames(names);
    for (const std::string& name : names) m_models->addItem(QString::fromStdString(name));
    Named(m_number, kDeviceNumber, "deviceNumber");
    Named(m_base, kBaseAddress, "baseAddress");
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(ResourceText(0, "Device Number:"), this), 0, 0);
    fields->addWidget(m_number, 0, 1);
    fields->addWidget(new QLabel(ResourceText(0, "Base Address:"), this), 1, 0);
    fields->addWidget(m_base, 1, 1);
    fields->addWidget(new QLabel(ResourceText(0, "(0 for first found)"), this), 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_models, 1);
    layout->addLayout(fields);
    layout->addLayout(AddOkCancelRow(*this));
}

// The fields are filled when the dialog is shown, not when it is built, so a caller can set the
// public members in between. A model name that is not in the list leaves the selection as it is.
void CAccesAddDeviceDlg::showEvent(QShowEvent* event) {
    m_number->setText(QString::number(m_nDeviceNumber));
    m_base->setText(QString::number(m_nBaseAddress));
    const auto found = m_models->findItems(QString::fromStdString(m_strModel), Qt::MatchExactly);
    if (!found.isEmpty()) m_models->setCurrentItem(found.front());
    CHelpDialog::showEvent(event);
}

void CAccesAddDeviceDlg::accept() {
    int number = 0, base = 0;
    // Both numbers go to locals first, so a bad one keeps the dialog open with the members
    // unchanged. The second field is not read when the first fails, which limits the user to one
    // message at a time.
    if (!ReadInteger(this, m_number, number) || !ReadInteger(this, m_base, base)) return;
    m_nDeviceNumber = number;
    m_nBaseAddress = base;
    QListWidgetItem* chosen = m_models->currentItem();
    // A list can have a current item that is not selected, so both are checked. With no choice the
    // name is empty, and AddBoard then adds no line.
    m_strModel = chosen && chosen->isSelected() ? chosen->text().toStdString() : std::string();
    CHelpDialog::accept();
}

// --- "Acces I/O Device Wizard: Device Selection" --------------------------------------------

CAccesWizardDlg::CAccesWizardDlg(const std::string& connectionName, QWidget* parent)
    : CHelpDialog(parent), m_strConnection(connectionName), m_list(new QListWidget(this)) {
    Named(this, kDialogId, "accesWizard");
    setWindowTitle(ResourceText(0, "Acces I/O Device Wizard: Device Selection"));
    Named(m_list, kDevices, "devices");
    // Sorting is by text, so device 10 comes before device 2. Rows do not match the order of the
    // lines in m_strText, and the commands go by the device number instead.
    m_list->setSortingEnabled(true);
    CDialogButton* add = Named(Button(this, ResourceText(0, "&Add Device")), kAddDevice, "addDevice");
    CDialogButton* number = Named(Button(this, ResourceText(0, "&Set Device #")), kSetDeviceNumber, "setDeviceNumber");
    CDialogButton* base = Named(Button(this, ResourceText(0, "Set &Base Addr")), kSetBaseAddress, "setBaseAddress");
    CDialogButton* remove = Named(Button(this, ResourceText(0, "&Delete Device")), kDeleteDevice, "deleteDevice");
    CDialogButton* close = Named(Button(this, ResourceText(0, "Close")), kOkButton, "close");

    close->setDefault(true);

    // The view does not take ownership of a delegate; the list as its parent deletes it.
    m_list->setItemDelegate(new CTabStopDelegate({std::begin(kColumnStops), std::end(kColumnStops)}, m_list));
    auto* headings = new QHBoxLayout;
    headings->setSpacing(0);
    const char* const titles[] = {ResourceText(0, "Device Number:"), ResourceText(0, "Device Type:"), ResourceText(0, "Base Address:")};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(titles[i], this);
        // The first two headings are 110 and 140 pixels wide, the distances between the stops, so
        // they stand above their columns; the last one takes the remaining width.
        if (i < 2) label->setFixedWidth(kColumnStops[i + 1] - kColumnStops[i]);
        headings->addWidget(label, i < 2 ? 0 : 1);
    }
    auto* buttons = new QVBoxLayout;
    for (CDialogButton* button : {add, number, base, remove}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* listColumn = new QVBoxLayout;
    listColumn->addLayout(headings);
    listColumn->addWidget(m_list, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 1);
    layout->addLayout(buttons);
    resize(520, 260);

    connect(add, &QPushButton::clicked, this, [this] { OnAddDevice(); });
    connect(number, &QPushButton::clicked, this, [this] { OnSetDeviceNumber(); });
    connect(base, &QPushButton::clicked, this, [this] { OnSetBaseAddress(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteDevice(); });
    // Goes through the overridden accept, so the text is stored before the dialog closes.
    connect(close, &QPushButton::clicked, this, [this] { accept(); });

    // The text must be loaded first, as FillList reads nothing but m_strText.
    LoadText();
    FillList();
}

// With no document, connection or device the text stays empty, and the wizard opens with an empty
// list.
void CAccesWizardDlg::LoadText() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return;
    std::unique_ptr<CDevice> copy;
    {
        // The lock covers the search and the copying, because the connection pointer comes from
        // the shared list. The copy belongs to this function and is read after the lock is
        // released.
        CSingleLock lock(&doc->GetConnectionList().GetLock(), true);
        CConnection* connection = nullptr;
        if (!doc->GetConnectionList().FindConnection(m_strConnection, connection)) return;
        copy = connection->GetDeviceCopy(kDeviceName);
    }
    if (copy) m_strText = copy->GetLoadedParams();
}

void CAccesWizardDlg::FillList() {
    // Clearing also drops the selection, so after an edit the user has to select an entry again
    // before the next command on it.
    m_list->clear();
    // The columns line up at the tab stops of the headings.
    for (const std::string& entry : acces_lines::ListEntries(m_strText))
        m_list->addItem(QString::fromStdString(entry));
}

bool CAccesWizardDlg::SelectedNumber(int& number) const {
    const QListWidgetItem* item = m_list->currentItem();
    // A current item alone is not enough: it may be unselected, and a command would then hit a
    // device the user did not pick.
    if (!item || !item->isSelected() || item->text().isEmpty()) return false;
    number = acces_lines::SplitEntry(item->text().toStdString()).number;
    return true;
}

bool CAccesWizardDlg::Prompt(const QString& text, double& value) {
    CValuePromptDlg prompt(this);
    prompt.SetPrompt(text);
    prompt.SetValue(0);
    // On cancel the caller's value is not written, and the callers return before they change the
    // text.
    if (prompt.exec() != QDialog::Accepted) return false;
    value = prompt.Value();
    return true;
}

void CAccesWizardDlg::OnAddDevice() {
    CAccesAddDeviceDlg add(this);
    if (add.exec() != QDialog::Accepted) return;
    m_strText = acces_lines::AddBoard(m_strText, add.m_strModel, add.m_nDeviceNumber, add.m_nBaseAddress);
    FillList();
}

void CAccesWizardDlg::OnSetDeviceNumber() {
    int number = 0;
    double value = 0;
    // The selection is checked first, so without one no prompt appears. The value is a double and
    // is rounded only when the line is written.
    if (!SelectedNumber(number) || !Prompt(QString::fromStdString(LoadStringResource(8000)), value)) return;
    m_strText = acces_lines::SetDeviceNumber(m_strText, number, value);
    FillList();
}

void CAccesWizardDlg::OnSetBaseAddress() {
    int number = 0;
    double value = 0;
    if (!SelectedNumber(number) || !Prompt("Please enter new base address:", value)) return;
    m_strText = acces_lines::SetBaseAddress(m_strText, number, value);
    FillList();
}

void CAccesWizardDlg::OnDeleteDevice() {
    int number = 0;
    if (!SelectedNumber(number)) return;
    // Removal goes by number, so several lines with the selected number disappear together.
    m_strText = acces_lines::RemoveDeviceNumber(m_strText, number);
    FillList();
}

bool CAccesWizardDlg::Store() {
    CControlDoc* doc = nullptr;
    if (!GetDocument(doc)) return false;
    // The device is looked up by name at the time of storing, and the shared pointer keeps it
    // alive during the write even if the list lets it go. The call below names CDevice explicitly,
    // which selects the base class's function even where a derived class overrides it.
    const std::shared_ptr<CDevice> device = doc->GetDataAcquire().GetDeviceList().FindByName(kDeviceName);
    if (!device) return false;
    // The device's own settings, under its settings lock; acquisition threads may be
    // reading them meanwhile. The driver sees them at its next hand-over.
    device->CDevice::SetLoadedParams(m_strText);
    // Set only after the text has been handed over, so a failed store does not mark the document
    // as modified.
    doc->SetModifiedFlag(1);
    return true;
}

void CAccesWizardDlg::accept() {
    // When storing fails the dialog stays open and the edited text is still in m_strText.
    if (Store()) CHelpDialog::accept();
}

// The close box counts as Close, not as cancel: the text is stored and the dialog ends with
// Accepted. It calls done rather than accept, which would store the text a second time.
void CAccesWizardDlg::closeEvent(QCloseEvent* event) {
    if (!Store()) {
        // An ignored close event keeps the window open, so the edits are not lost.
        event->ignore();
        return;
    }
    event->accept();
    done(QDialog::Accepted);
}
