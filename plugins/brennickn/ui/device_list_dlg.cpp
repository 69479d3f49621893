/*
 * Lets the user edit the plug-in's settings text through a list of units, without touching any
 * running unit. The list dialog holds the text; each action runs a modal dialog or reads the
 * selected row, has a bd_settings function return a new text, and rebuilds the rows from it. The
 * rows are also read back: their tab-separated fields tell which unit an action means. The two
 * kinds of child dialog copy their public members into the controls when shown and back on OK, so
 * the caller sets them before exec and uses them only after acceptance.
 */
#include "plugins/brennickn/ui/device_list_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cctype>

#include "core/loaded_resource_text.h"
#include "plugins/shared/specifier.h"

using namespace bd_settings;
using loaded_library::ResourceText;

namespace {

// The plug-in is built apart from the program's windows and shares none of their headers;
// its controls follow the same convention: a readable object name, and the control's
// number kept as the "controlId" property.
template <typename W>
W* Named(W* widget, int id, const char* name) {
    // The widget is returned so that naming can wrap its creation in a single expression.
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty("controlId", id);
    return widget;
}

constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

void Message(QWidget* parent, const QString& text) {
    // The call returns only after the user has closed the box. Plain text keeps a "<" in a message
    // from being taken as markup.
    QMessageBox box(QMessageBox::NoIcon, ResourceText(0, "Brennick"), text, QMessageBox::Ok, parent);
    box.setObjectName("AlertMessage");
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QPushButton* Button(QWidget* parent, const char* text) {
    auto* button = new QPushButton(text, parent);
    // Qt makes push buttons in a dialog auto-default, so Enter would press the one that has the
    // focus. With that off, Enter goes to the button marked by setDefault.
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout* OkCancel(QDialog* dialog) {
    QPushButton* ok = Named(Button(dialog, ResourceText(0, "OK")), kOkButton, "ok");
    ok->setDefault(true);
    QPushButton* cancel = Named(Button(dialog, ResourceText(0, "Cancel")), kCancelButton, "cancel");
    // accept is virtual, so the click reaches the override of the dialog at hand, which can refuse
    // and keep the dialog open.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The caption beside a key's control.
QString Caption(const std::string& model, const SConfigKey& key) {
    // Numbered keys are known by their prefix and the rest becomes the number: "Range12" gives
    // "AIN12 Range:". For the counters and DACs only the one character after the prefix is used. A
    // key that no test matches is shown as it is.
    const std::string& k = key.key;
    const auto suffix = [&](const char* prefix) { return k.substr(std::string(prefix).size()); };
    if (k.rfind("Counter", 0) == 0) return QString(ResourceText(0, "Counter %1")).arg(QString::fromStdString(k.substr(7, 1)));
    if (k.rfind("DAC", 0) == 0) return QString(ResourceText(0, "DAC %1")).arg(QString::fromStdString(k.substr(3, 1)));
    if (k == "TimerCount") return ResourceText(0, "# Timers Enabled:");
    if (k.rfind("Mode", 0) == 0) return QString(ResourceText(0, "Timer %1:")).arg(QString::fromStdString(suffix("Mode")));
    if (k.rfind("Value", 0) == 0) return QString(ResourceText(0, "Timer %1 Value:")).arg(QString::fromStdString(suffix("Value")));
    if (k.rfind("Range", 0) == 0) return QString(ResourceText(0, "AIN%1 Range:")).arg(QString::fromStdString(suffix("Range")));
    if (k.rfind("FIOType", 0) == 0) {
        // The lines are numbered on across both ports, with the first eight on FIO: "FIOType7"
        // gives "FIO7:", and "FIOType10" gives "EIO2:" because 10 - 8 = 2.
        const int line = TextToInt(suffix("FIOType"));
        return line < 8 ? QString(ResourceText(0, "FIO%1:")).arg(line) : QString(ResourceText(0, "EIO%1:")).arg(line - 8);
    }
    if (k == "Resolution") return ResourceText(0, "Resolution:");
    if (k == "SettlingTime") return ResourceText(0, "Settling Time:");
    if (k == "ClockConfig") return model == "B3" ? ResourceText(0, "Clock Base:") : ResourceText(0, "Clock Config:");
    if (k == "ClockDivisor") return ResourceText(0, "Clock Divisor:");
    if (k == "TimerPinOffset") return ResourceText(0, "Pin Offset:");
    return QString::fromStdString(k);
}

} // namespace

// --- The add dialog ---------------------------------------------------------------------------

CBrennickAddDeviceDlg::CBrennickAddDeviceDlg(QWidget* parent)
    : QDialog(parent), m_number(new QLineEdit(this)), m_address(new QLineEdit(this)), m_type(new QComboBox(this)),
      m_interface(new QComboBox(this)), m_firstFound(new QCheckBox(ResourceText(kDialogId, "FirstFound"), this)),
      m_byAddress(new QCheckBox(this)) {
    Named(this, kDialogId, "brennickAddDevice");
    setWindowTitle(ResourceText(kDialogId, "Add new Brennick BE9 Device"));
    Named(m_number, kDeviceNumber, "deviceNumber");
    Named(m_address, kAddress, "address");
    Named(m_type, kDeviceType, "deviceType");
    // Each item keeps its English text, which the settings store.
    for (const char* type : {"BE9", "Do not use for B3, B6"}) m_type->addItem(ResourceText(kDialogId, type), type);
    Named(m_interface, kInterface, "interface");
    for (const char* kind : {"USB", "Ethernet"}) m_interface->addItem(ResourceText(kDialogId, kind), kind);
    Named(m_firstFound, kFirstFound, "firstFound");
    Named(m_byAddress, kByAddress, "byAddress");
    // Hidden but still in use: UpdateData takes the type and the interface from the current items
    // of these lists.
    for (QWidget* hidden : std::initializer_list<QWidget*>{m_type, m_interface, m_firstFound, m_byAddress})
        hidden->hide();
    auto* form = new QFormLayout;
    form->addRow(ResourceText(kDialogId, "Device Number:"), m_number);
    form->addRow(new QLabel(ResourceText(kDialogId, "Device Type:        BE9"), this));
    form->addRow(ResourceText(kDialogId, "IP Address:"), m_address);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_type);
    layout->addWidget(m_interface);
    layout->addWidget(m_firstFound);
    layout->addWidget(m_byAddress);
    layout->addLayout(OkCancel(this));
    // Qt sends activated and clicked for user actions only, not for setCurrentIndex or setChecked,
    // so UpdateData can set the controls without starting these handlers again.
    connect(m_type, &QComboBox::activated, this, [this] { UpdateData(true); });
    connect(m_byAddress, &QCheckBox::clicked, this, [this] {
        m_bFirstFound = false;
        UpdateData(false);
    });
    connect(m_firstFound, &QCheckBox::clicked, this, [this] {
        // First-found can be chosen with USB only. With another interface the member keeps its
        // value, and the refresh sets both boxes back to match it.
        if (m_strInterface == "USB") m_bFirstFound = true;
        UpdateData(false);
    });
}

void CBrennickAddDeviceDlg::showEvent(QShowEvent* event) {
    // Filled when shown, not in the constructor, so that members the caller sets after
    // construction still reach the controls.
    UpdateData(false);
    QDialog::showEvent(event);
}

bool CBrennickAddDeviceDlg::UpdateData(bool save) {
    if (save) {
        // The number is tested before any member is written, so a refused entry leaves them all as
        // they were. Blanks around it are dropped; an empty field or a number too large for an int
        // fails just as letters do.
        bool ok = false;
        const int number = m_number->text().trimmed().toInt(&ok);
        if (!ok) {
            Message(this, ResourceText(0, "Please enter an integer."));
            return false;
        }
        m_nDeviceNumber = number;
        m_strAddress = m_address->text().toStdString();
        m_strInterface = m_interface->currentData().toString().toStdString();
        m_strDeviceType = m_type->currentData().toString().toStdString();
    } else {
        m_number->setText(QString::number(m_nDeviceNumber));
        m_address->setText(QString::fromStdString(m_strAddress));
        m_interface->setCurrentIndex(m_interface->findData(QString::fromStdString(m_strInterface)));
        m_type->setCurrentIndex(m_type->findData(QString::fromStdString(m_strDeviceType)));
    }
    // This applies in both directions and has to come after the copying above, which would
    // otherwise put the list's old interface back. A type other than "BE9" forces USB and locks
    // the interface list.
    if (m_strDeviceType != "BE9") {
        m_strInterface = "USB";
        m_interface->setCurrentIndex(m_interface->findData(QStringLiteral("USB")));
        m_interface->setEnabled(false);
    } else {
        m_interface->setEnabled(true);
    }
    m_address->setEnabled(true);
    // Both boxes show one flag, each the opposite of the other. They are only written here; the
    // flag changes in the click handlers and in accept.
    m_byAddress->setChecked(!m_bFirstFound);
    m_firstFound->setChecked(m_bFirstFound);
    return true;
}

void CBrennickAddDeviceDlg::accept() {
    if (!UpdateData(true)) return;
    bool clearFirstFound = false;
    // An empty answer means the entries may stand; otherwise it is the English message, which also
    // serves as the key for the translated text. A request to clear first-found is carried out
    // even when the entries are refused, so it already holds for the next try.
    const std::string refused = CheckNewDevice(m_nDeviceNumber, m_strAddress, m_bFirstFound, m_strInterface,
                                               clearFirstFound);
    if (clearFirstFound) m_bFirstFound = false;
    if (!refused.empty()) {
        Message(this, QString::fromUtf8(ResourceText(kDialogId, refused.c_str())));
        return;
    }
    QDialog::accept();
}

// --- The unit settings dialogs ----------------------------------------------------------------

CUnitConfigDlg::CUnitConfigDlg(const std::string& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_keys(model == "B3" ? &B3Keys() : &BE9Keys()) {
    // Only "B3" is told apart; another model name gets the BE9 title and number here, just as it
    // got the BE9 keys above.
    if (model == "B3") {
        Named(this, kB3DialogId, "b3Config");
        setWindowTitle(ResourceText(kB3DialogId, "B3 Configuration"));
    } else {
        Named(this, kBE9DialogId, "be9Config");
        setWindowTitle(ResourceText(kBE9DialogId, "BE9 Configuration"));
    }
    auto* general = new QFormLayout;
    auto* lines = new QGridLayout;
    int line = 0;
    for (const SConfigKey& key : *m_keys) {
        QWidget* control = MakeControl(key);
        m_controls[key.key] = control;
        const bool perLine = key.key.rfind("Range", 0) == 0 || key.key.rfind("FIOType", 0) == 0;
        if (perLine) {
            lines->addWidget(new QLabel(Caption(model, key), this), line % 8, (line / 8) * 2);
            lines->addWidget(control, line % 8, (line / 8) * 2 + 1);
            ++line;
        } else if (key.conversion == EConversion::kCheck) {
            // It takes the whole row, since MakeControl has already put the caption on the check
            // box itself.
            general->addRow(control);
        } else {
            general->addRow(Caption(model, key), control);
        }
    }
    auto* inputs = new QGroupBox(model == "B3" ? ResourceText(kB3DialogId, "FIO / EIO:") : ResourceText(kBE9DialogId, "Range:"), this);
    inputs->setLayout(lines);
    auto* columns = new QHBoxLayout;
    columns->addLayout(general);
    columns->addWidget(inputs, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(OkCancel(this));
    // Each key starts with a value, so the dialog can also be shown without stored settings;
    // Configure replaces the whole map before running it.
    for (const SConfigKey& key : *m_keys) m_values[key.key] = key.defaultValue;
}

const std::vector<std::string>* CUnitConfigDlg::ListOf(const SConfigKey& key) const {
    // The item list behind a key's combo box. kIndex serves two lists, so there the key's name
    // decides. A conversion without a case gives null, which MakeControl would dereference: it
    // must branch off check and number keys first, and a new list conversion needs its case here.
    switch (key.conversion) {
    case EConversion::kModeSkip9:
        return &TimerModes(false);
    case EConversion::kRange:
        return &BE9Ranges();
    case EConversion::kPlus12:
        return &BE9Resolutions();
    case EConversion::kPlus10:
        return &B3Clocks();
    case EConversion::kFIOType:
        return &FIOTypes();
    case EConversion::kIndex:
        return key.key == "ClockConfig" ? &BE9Clocks() : &TimerModes(true);
    default:
        return nullptr;
    }
}

QWidget* CUnitConfigDlg::MakeControl(const SConfigKey& key) {
    QWidget* control = nullptr;
    if (key.conversion == EConversion::kCheck) {
        control = new QCheckBox(Caption(m_model, key), this);
    } else if (key.conversion == EConversion::kNumber) {
        auto* edit = new QLineEdit(this);
        // Without bounds the validator takes the whole int range, negative numbers included. The
        // edit owns it and deletes it.
        edit->setValidator(new QIntValidator(edit));
        control = edit;
    } else {
        auto* combo = new QComboBox(this);
        // The order of the items matters: showEvent and accept turn values into positions in this
        // list and back, so a list and its conversion have to change together.
        for (const std::string& item : *ListOf(key)) combo->addItem(QString::fromUtf8(ResourceText(0, item.c_str())));
        control = combo;
    }
    // Named after its key, with the first letter small ("Range3": "range3").
    QByteArray name = QByteArray::fromStdString(key.key);
    // tolower is defined only for values of unsigned char and EOF, hence the inner cast.
    if (!name.isEmpty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    Named(control, key.control, name.constData());
    return control;
}

void CUnitConfigDlg::showEvent(QShowEvent* event) {
    // The values are copied in on each showing, which is why they can be set after the controls
    // exist. A key missing from the map reads as 0, because operator[] adds it.
    for (const SConfigKey& key : *m_keys) {
        const int value = m_values[key.key];
        QWidget* control = m_controls[key.key];
        // The control's real class picks the way in. A box is checked for exactly 1, and a list
        // needs the value turned into a position first.
        if (auto* box = qobject_cast<QCheckBox*>(control)) box->setChecked(value == 1);
        else if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(QString::number(value));
        else if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setCurrentIndex(ValueToIndex(key.conversion, value));
    }
    QDialog::showEvent(event);
}

void CUnitConfigDlg::accept() {
    // The reverse of showEvent, with the same conversion per key. It runs on OK only, so after
    // Cancel the map still holds what was shown.
    for (const SConfigKey& key : *m_keys) {
        QWidget* control = m_controls[key.key];
        if (auto* box = qobject_cast<QCheckBox*>(control)) m_values[key.key] = box->isChecked() ? 1 : 0;
        else if (auto* edit = qobject_cast<QLineEdit*>(control)) m_values[key.key] = TextToInt(edit->text().toStdString());
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            m_values[key.key] = IndexToValue(key.conversion, combo->currentIndex());
    }
    QDialog::accept();
}

// --- The unit list ----------------------------------------------------------------------------

CBrennickDeviceListDlg::CBrennickDeviceListDlg(const std::string& text, QWidget* parent)
    : QDialog(parent), m_strText(text), m_list(new QListWidget(this)),
      m_configure(Named(Button(this, ResourceText(kDialogId, "&Configure")), kConfigure, "configure")) {
    Named(this, kDialogId, "brennickDeviceList");
    setWindowTitle(ResourceText(kDialogId, "Brennick BE9 on Ethernet Device Configuration:"));
    Named(m_list, kDevices, "devices");
    QPushButton* add = Named(Button(this, ResourceText(kDialogId, "&Add")), kAdd, "add");
    QPushButton* remove = Named(Button(this, ResourceText(kDialogId, "&Delete")), kDelete, "remove");
    QPushButton* close = Named(Button(this, ResourceText(kDialogId, "Close")), kOkButton, "close");
    close->setDefault(true);
    auto* headings = new QHBoxLayout;
    for (const char* heading : {"D #:", "Device Type:", "Interface:", "IP Address:"})
        headings->addWidget(new QLabel(ResourceText(kDialogId, heading), this), 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {add, m_configure, remove}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* listColumn = new QVBoxLayout;
    listColumn->addLayout(headings);
    listColumn->addWidget(m_list, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(listColumn, 1);
    top->addLayout(buttons);
    auto* note = new QLabel(ResourceText(kDialogId,
                                         "This window is for the Brennick BE9 when connecting via Ethernet only!  It is "
                                         "not for use with the B3, B6, or the BE9 over USB.  When using USB, you can "
                                         "create your channels directly using the ID of the device in the D# column of "
                                         "the channel."),
                            this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(note);
    layout->addWidget(
        new QLabel(ResourceText(kDialogId, "Please review the Kelvara Brennick Application guide for more information."), this));
    resize(560, 320);

    connect(add, &QPushButton::clicked, this, [this] { OnAddDevice(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteDevice(); });
    connect(m_configure, &QPushButton::clicked, this, [this] { OnConfigureDevice(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // A unit's first configuration: the button shows only once some unit has settings.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnConfigureDevice(); });
    // Hidden before the first filling, because FillDeviceList shows it again when the text already
    // has a settings line.
    m_configure->hide();
    FillDeviceList();
}

void CBrennickDeviceListDlg::FillDeviceList() {
    // Clearing also drops the current row, so after each change the user has to select a row again
    // before deleting or configuring.
    m_list->clear();
    bool hasSettingsLine = false;
    // The row text is also the data of the actions: its first tab-separated field must stay the
    // unit's number and its second the model.
    for (const std::string& row : DeviceRows(m_strText, hasSettingsLine)) m_list->addItem(QString::fromStdString(row));
    if (hasSettingsLine) m_configure->show();
}

void CBrennickDeviceListDlg::OnAddDevice() {
    CBrennickAddDeviceDlg add(this);
    // Cancel leaves the text as it was. After OK the members can still be read, as the dialog
    // lives until this function ends.
    if (add.exec() != QDialog::Accepted) return;
    m_strText = AddDevice(m_strText, add.m_nDeviceNumber, add.m_strDeviceType, add.m_strInterface, add.m_strAddress,
                          add.m_bFirstFound);
    FillDeviceList();
}

void CBrennickDeviceListDlg::OnDeleteDevice() {
    const QListWidgetItem* item = m_list->currentItem();
    // The current item is null when there is none, and it can also be a row that is not
    // highlighted; neither is acted on.
    if (!item || !item->isSelected()) return;
    m_strText = RemoveDeviceLines(m_strText, TextToInt(ExtractField(item->text().toStdString(), 0, '\t')));
    FillDeviceList();
}

void CBrennickDeviceListDlg::OnConfigureDevice() {
    const QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) return;
    const std::string row = item->text().toStdString();
    const std::string model = ExtractField(row, 1, '\t');
    // Each row can be double-clicked, so models without a settings dialog have to be turned away
    // here.
    if (model != "BE9" && model != "B3") {
        Message(this, ResourceText(kDialogId, "This device type does not have a configuration window"));
        return;
    }
    Configure(TextToInt(ExtractField(row, 0, '\t')), model);
}

void CBrennickDeviceListDlg::Configure(int number, const std::string& model) {
    // The key table must be the one the dialog picks for the same model, because the dialog's
    // controls, the reading and the writing all go by its keys.
    const std::vector<SConfigKey>& keys = model == "B3" ? B3Keys() : BE9Keys();
    std::unique_ptr<CUnitConfigDlg> dialog;
    if (model == "B3")
        dialog = std::make_unique<CB3ConfigDlg>(this);
    else
        dialog = std::make_unique<CBE9ConfigDlg>(this);
    // Set before exec, since the dialog copies the values into its controls while it is being
    // shown.
    dialog->m_values = ReadUnitSettings(m_strText, number, keys);
    if (dialog->exec() != QDialog::Accepted) return;
    m_strText = WriteUnitSettings(m_strText, number, model, dialog->m_values, keys);
    // Rebuilding also brings up the Configure button once the first settings have been written.
    FillDeviceList();
}
