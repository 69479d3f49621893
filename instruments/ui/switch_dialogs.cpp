/*
 * Builds the property dialogs for the toggle, lever or rocker, and four-way switches and the
 * valve, all editing one record type, SSwitchDialog. The base keeps its own copy in m_data: exec
 * fills the controls through the subclass's Load just before the modal loop, and accept lets the
 * dialog close only when the subclass's Save returns true. Each subclass creates its controls,
 * lays them out in the base's grid and maps them to record fields. Orientation takes another path:
 * its radios write m_data at the click, so no Save reads them back.
 */
#include "instruments/ui/switch_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/resource_text.h"
#include "instruments/ui/instrument_fields.h"
#include "shell/control_id.h"
#include "shell/controls/color_button.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/dialog_button.h"

using namespace InstrumentFields;

// The base is complete before a subclass initializes its first member, so TargetBox may be called
// from a subclass initializer list and finds the formater made and its keywords loaded.
CSwitchDialogBase::CSwitchDialogBase(const SSwitchDialog& data, int dialogId, const char* name,
                                     const QString& caption, const QString& helpKey, QWidget* parent)
    : CHelpDialog(parent, helpKey), m_data(data), m_formater(std::make_unique<CExpressionFormater>()),
      m_grid(new QGridLayout) {
    Named<QWidget>(this, dialogId, name);
    setWindowTitle(caption);
    m_formater->LoadKeywords();
    auto* layout = new QVBoxLayout(this);
    // The grid was made without a parent and gets its owner here. It is still empty; adding it
    // before the button row keeps the fields above OK and Cancel, however many rows a subclass
    // adds later.
    layout->addLayout(m_grid);
    layout->addLayout(AddOkCancelRow(*this));
}

// Defined here, where CExpressionFormater is a complete type. The header only forward-declares it,
// and the unique_ptr could not delete it from there.
CSwitchDialogBase::~CSwitchDialogBase() = default;

// Load is virtual and touches the subclass's controls, so it cannot run from the base constructor;
// it runs here instead. The macro lists are also handed over here, which lets a caller change
// m_data between construction and exec. findChildren searches recursively, so a new target box
// needs no registration of its own.
int CSwitchDialogBase::exec() {
    for (CExpressionEdit* box : findChildren<CExpressionEdit*>()) {
        box->m_replacements = m_data.macroTexts;
        box->m_placeholders = m_data.macroNames;
    }
    Load();
    return CHelpDialog::exec();
}

// QDialog's accept is what ends the modal loop, so leaving it out after a failed Save keeps the
// dialog open with the typed values still in the boxes.
void CSwitchDialogBase::accept() {
    if (Save()) CHelpDialog::accept();
}

// The call must be qualified: the plain name would find this member first and not the helper. The
// target boxes of one dialog share the one formater, which the base owns.
CExpressionEdit* CSwitchDialogBase::TargetBox(int id, const char* name) {
    return InstrumentFields::TargetBox(this, id, name, m_formater.get());
}

void CSwitchDialogBase::AddOrientation(int row, int verticalId, int horizontalId) {
    // The index in the array is the value stored in m_data.horizontal: 0 for vertical, 1 for
    // horizontal. Swapping the two entries would swap the meaning of saved data.
    m_orientation = {Radio(this, ResourceText(0, "Vertical"), verticalId, "vertical"),
                     Radio(this, ResourceText(0, "Horizontal"), horizontalId, "horizontal")};
    m_grid->addWidget(new QLabel(ResourceText(0, "Orientation:"), this), row, 0);
    m_grid->addWidget(m_orientation[0], row, 1);
    m_grid->addWidget(m_orientation[1], row, 2);
    // The index is captured by value because the slot outlives the loop. QRadioButton emits
    // clicked for a user's click but not for setChecked, so ShowOrientation cannot trigger this
    // slot again.
    for (int i = 0; i < 2; ++i)
        connect(m_orientation[i], &QRadioButton::clicked, this, [this, i] {
            m_data.horizontal = i;
            ShowOrientation();
        });
}

// "Horizontal" for 1, "Vertical" for 0, neither for another value.
void CSwitchDialogBase::ShowOrientation() {
    // Both pointers stay null in a dialog that never called AddOrientation, hence the test before
    // each use.
    for (int i = 0; i < 2; ++i)
        if (m_orientation[i]) m_orientation[i]->setChecked(m_data.horizontal == i);
}

// --- Toggle --------------------------------------------------------------------------------

CToggleSwitchDlg::CToggleSwitchDlg(const SSwitchDialog& data, QWidget* parent)
    : CSwitchDialogBase(data, kDialog, "toggleSwitchDialog", "Toggle Switch Component",
                        "ToggleSwitchComponent", parent),
      m_setChannel(TargetBox(kSetChannel, "setChannel")),
      m_enabled(Check(this, ResourceText(0, "Enabled?"), kEnabled, "enabled")),
      m_height(Edit(this, kHeight, "height")),
      m_transparent(Check(this, ResourceText(0, "&Transparent?"), kTransparent, "transparent")),
      m_speedKey(Edit(this, kSpeedKey, "speedKey")) {
    // The controls were created in the order the header declares the members, not the order of the
    // initializer list. Qt's default tab order follows creation, so reordering those members can
    // change it; the orientation radios are created later, in this body.
    Row(Grid(), 0, ResourceText(0, "Set Channel:"), m_setChannel);
    // Places the box over columns 1 and 2, the same width as the two orientation radios below it.
    Grid()->addWidget(m_setChannel, 0, 1, 1, 2);
    Grid()->addWidget(m_enabled, 1, 1);
    AddOrientation(2, kVertical, kHorizontal);
    Row(Grid(), 3, ResourceText(0, "Height:"), m_height);
    Grid()->addWidget(m_transparent, 4, 1);
    Row(Grid(), 5, ResourceText(0, "&Speed Key:"), m_speedKey);
}

// The flags are integers in the record. Any non-zero value shows as checked, and Save writes back
// exactly 1 or 0, so a stored 5 comes back as 1 after OK.
void CToggleSwitchDlg::Load() {
    m_setChannel->SetText(m_data.setChannel.c_str());
    m_enabled->setChecked(m_data.enabled != 0);
    Show(m_height, m_data.switchHeight);
    m_transparent->setChecked(m_data.transparent != 0);
    m_speedKey->setText(QString::fromStdString(m_data.speedKey));
    ShowOrientation();
}

// The height is the one field that can fail, so it is read first and into a local. A bad number
// then returns before any field is assigned, and a new field that can fail belongs above the
// assignments too. The orientation is missing here because its radios have already stored it.
bool CToggleSwitchDlg::Save() {
    int32_t height = 0;
    if (!Read(m_height, height)) return false;
    m_data.switchHeight = height;
    m_data.setChannel = m_setChannel->GetText();
    m_data.enabled = m_enabled->isChecked() ? 1 : 0;
    m_data.transparent = m_transparent->isChecked() ? 1 : 0;
    m_data.speedKey = m_speedKey->text().toStdString();
    return true;
}

// --- Lever and rocker ------------------------------------------------------------------------

CSwitchComponentDlg::CSwitchComponentDlg(const SSwitchDialog& data, QWidget* parent)
    : CSwitchDialogBase(
          data, kDialog, "switchDialog", "Switch Component",
          data.kind == SSwitchDialog::kRocker ? "RockerSwitchComponent" : "LeverSwitchComponent", parent),
      m_setChannel(TargetBox(kSetChannel, "setChannel")),
      m_enabled(Check(this, ResourceText(0, "Enabled?"), kEnabled, "enabled")),
      m_transparent(Check(this, ResourceText(0, "&Transparent?"), kTransparent, "transparent")),
      m_colorLabel(new QLabel(this)), m_color(ColorButton(this, kColor, "color")),
      m_speedKey(Edit(this, kSpeedKey, "speedKey")) {
    // One class serves two kinds of switch; data.kind picks only the help key and the text of the
    // colour label. The controls and the fields they edit are the same for both.
    Row(Grid(), 0, ResourceText(0, "Set Channel:"), m_setChannel);
    Grid()->addWidget(m_setChannel, 0, 1, 1, 2);
    Grid()->addWidget(m_enabled, 1, 1);
    Grid()->addWidget(m_transparent, 2, 1);
    Named(m_colorLabel, kColorLabel, "colorLabel");
    // Any kind other than kRocker gets the lever's wording. The colour itself goes to m_data.color
    // either way.
    m_colorLabel->setText(data.kind == SSwitchDialog::kRocker ? ResourceText(0, "LED Color:") : ResourceText(0, "Background:"));
    m_colorLabel->setBuddy(m_color);
    Grid()->addWidget(m_colorLabel, 3, 0);
    Grid()->addWidget(m_color, 3, 1);
    Row(Grid(), 4, ResourceText(0, "&Speed Key:"), m_speedKey);
}

// There are no orientation radios in this dialog, so m_data.horizontal is neither shown nor
// changed and passes through as it came.
void CSwitchComponentDlg::Load() {
    m_setChannel->SetText(m_data.setChannel.c_str());
    m_enabled->setChecked(m_data.enabled != 0);
    m_transparent->setChecked(m_data.transparent != 0);
    m_color->SetColor(m_data.color);
    m_speedKey->setText(QString::fromStdString(m_data.speedKey));
}

// No box here holds a number, so nothing can fail to read and OK closes the dialog every time.
bool CSwitchComponentDlg::Save() {
    m_data.setChannel = m_setChannel->GetText();
    m_data.enabled = m_enabled->isChecked() ? 1 : 0;
    m_data.transparent = m_transparent->isChecked() ? 1 : 0;
    m_data.color = m_color->GetColor();
    m_data.speedKey = m_speedKey->text().toStdString();
    return true;
}

// --- Four-way ----------------------------------------------------------------------------------

CFourWaySwitchDlg::CFourWaySwitchDlg(const SSwitchDialog& data, QWidget* parent)
    : CSwitchDialogBase(data, kDialog, "fourWaySwitchDialog", "Four-Way Switch Component", "FourWayComponent",
                        parent),
      m_setChannelX(TargetBox(kSetChannelX, "setChannelX")),
      m_setChannelY(TargetBox(kSetChannelY, "setChannelY")), m_intervalX(Edit(this, kIntervalX, "intervalX")),
      m_intervalY(Edit(this, kIntervalY, "intervalY")),
      m_repeatDelay(Edit(this, kRepeatDelay, "repeatDelay")),
      m_repeatRate(Edit(this, kRepeatRate, "repeatRate")),
      m_enabled(Check(this, ResourceText(0, "Enabled?"), kEnabled, "enabled")),
      m_transparent(Check(this, ResourceText(0, "&Transparent?"), kTransparent, "transparent")),
      m_background(ColorButton(this, kBackground, "background")),
      m_speedKey(Edit(this, kSpeedKey, "speedKey")) {
    // The layout is four columns wide: rows 2 and 3 hold two label and box pairs each, and the
    // target boxes span columns 1 to 3 to line up with the right edge of the second pair.
    Row(Grid(), 0, ResourceText(0, "Set Channel X:"), m_setChannelX);
    Grid()->addWidget(m_setChannelX, 0, 1, 1, 3);
    Row(Grid(), 1, ResourceText(0, "Set Channel Y:"), m_setChannelY);
    Grid()->addWidget(m_setChannelY, 1, 1, 1, 3);
    Row(Grid(), 2, ResourceText(0, "Interval X:"), m_intervalX);
    Row(Grid(), 2, ResourceText(0, "Interval Y:"), m_intervalY, 2);
    Row(Grid(), 3, ResourceText(0, "Repeat Delay:"), m_repeatDelay);
    Row(Grid(), 3, ResourceText(0, "Repeat Rate:"), m_repeatRate, 2);
    Grid()->addWidget(m_enabled, 4, 1);
    Grid()->addWidget(m_transparent, 5, 1);
    Row(Grid(), 6, ResourceText(0, "&Background:"), m_background);
    Row(Grid(), 7, ResourceText(0, "&Speed Key:"), m_speedKey);
}

// The X direction uses the record's general fields, setChannel and interval, while Y has fields of
// its own. The background button edits color, the same field the lever and rocker dialog uses.
void CFourWaySwitchDlg::Load() {
    m_setChannelX->SetText(m_data.setChannel.c_str());
    m_setChannelY->SetText(m_data.setChannelY.c_str());
    Show(m_intervalX, m_data.interval);
    Show(m_intervalY, m_data.intervalY);
    Show(m_repeatDelay, m_data.repeatDelay);
    Show(m_repeatRate, m_data.repeatRate);
    m_enabled->setChecked(m_data.enabled != 0);
    m_transparent->setChecked(m_data.transparent != 0);
    m_background->SetColor(m_data.color);
    m_speedKey->setText(QString::fromStdString(m_data.speedKey));
}

bool CFourWaySwitchDlg::Save() {
    // Four numbers can fail one after another, so they are read into a copy. If Interval X reads
    // as 20 and Repeat Delay then fails, only the copy holds the 20 and m_data keeps its old
    // interval.
    SSwitchDialog d = m_data;
    // The chain stops at the first box that fails, so a single box is reported at a time, in the
    // order Interval X, Interval Y, Repeat Delay, Repeat Rate.
    if (!Read(m_intervalX, d.interval) || !Read(m_intervalY, d.intervalY) || !Read(m_repeatDelay, d.repeatDelay) ||
        !Read(m_repeatRate, d.repeatRate))
        return false;
    d.setChannel = m_setChannelX->GetText();
    d.setChannelY = m_setChannelY->GetText();
    d.enabled = m_enabled->isChecked() ? 1 : 0;
    d.transparent = m_transparent->isChecked() ? 1 : 0;
    d.color = m_background->GetColor();
    d.speedKey = m_speedKey->text().toStdString();
    // The only write to m_data in this method, reached once every number has been read.
    m_data = d;
    return true;
}

// --- Valve -------------------------------------------------------------------------------------

CValveDialog::CValveDialog(const SSwitchDialog& data, QWidget* parent)
    : CSwitchDialogBase(data, kDialog, "valveDialog", "Valve Component", QString(), parent),
      m_setChannel(TargetBox(kSetChannel, "setChannel")),
      m_enabled(Check(this, ResourceText(0, "Enabled?"), kEnabled, "enabled")),
      m_openColor(ColorButton(this, kOpenColor, "openColor")),
      m_closeColor(ColorButton(this, kCloseColor, "closeColor")),
      m_changeBodyColor(
          Check(this, ResourceText(0, "Change Body Color:"), kChangeBodyColor, "changeBodyColor")),
      m_transparent(Check(this, ResourceText(0, "&Transparent?"), kTransparent, "transparent")),
      m_background(ColorButton(this, kBackground, "background")),
      m_speedKey(Edit(this, kSpeedKey, "speedKey")) {
    // Rows are numbered by hand, and AddOrientation takes the whole of row 2, so inserting a field
    // means renumbering the rows after it.
    Row(Grid(), 0, ResourceText(0, "Set Channel:"), m_setChannel);
    Grid()->addWidget(m_setChannel, 0, 1, 1, 2);
    Grid()->addWidget(m_enabled, 1, 1);
    AddOrientation(2, kVertical, kHorizontal);
    Row(Grid(), 3, ResourceText(0, "Opened Color:"), m_openColor);
    Row(Grid(), 4, ResourceText(0, "Closed Color:"), m_closeColor);
    Grid()->addWidget(m_changeBodyColor, 5, 1);
    Grid()->addWidget(m_transparent, 6, 1);
    Row(Grid(), 7, ResourceText(0, "&Background:"), m_background);
    Row(Grid(), 8, ResourceText(0, "&Speed Key:"), m_speedKey);
}

// Three colours are in play: openColor and closeColor have their own fields, while the background
// button shows the general color field. ShowOrientation is needed because this dialog has the
// radios.
void CValveDialog::Load() {
    m_setChannel->SetText(m_data.setChannel.c_str());
    m_enabled->setChecked(m_data.enabled != 0);
    m_openColor->SetColor(m_data.openColor);
    m_closeColor->SetColor(m_data.closeColor);
    m_changeBodyColor->setChecked(m_data.changeBodyColor != 0);
    m_transparent->setChecked(m_data.transparent != 0);
    m_background->SetColor(m_data.color);
    m_speedKey->setText(QString::fromStdString(m_data.speedKey));
    ShowOrientation();
}

// Every field is text, a check box or a colour, so there is no failing path and fields can be
// assigned straight into m_data. The orientation is already there from the radio's click.
bool CValveDialog::Save() {
    m_data.setChannel = m_setChannel->GetText();
    m_data.enabled = m_enabled->isChecked() ? 1 : 0;
    m_data.openColor = m_openColor->GetColor();
    m_data.closeColor = m_closeColor->GetColor();
    m_data.changeBodyColor = m_changeBodyColor->isChecked() ? 1 : 0;
    m_data.transparent = m_transparent->isChecked() ? 1 : 0;
    m_data.color = m_background->GetColor();
    m_data.speedKey = m_speedKey->text().toStdString();
    return true;
}
