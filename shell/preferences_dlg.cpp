/*
 * Lets the user edit colours, fonts and alert options and stores the result in the settings.
 * RunPreferences copies the program-wide values into the dialog's members; the first show then
 * reads the font settings and fills the controls from all the members. On OK, ReadControls takes
 * the controls back into the members and accept stores the fonts, while RunPreferences stores the
 * rest once the dialog has ended as accepted. The colours and flags must therefore be in the
 * members before the dialog is shown.
 */
#include "shell/preferences_dlg.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <climits>

#include "core/registry_settings.h"
#include "sequences/sequence_function.h"
#include "shell/control_id.h"
#include "shell/dialog_button.h"
#include "core/resource_text.h"

namespace {

// The colour buttons, in the order of SPreferenceValues::EColor.
constexpr struct {
    int id;
    const char* name;
} kColorButtons[SPreferenceValues::kColorCount] = {
    {CPreferencesDlg::kGenericColor, "genericColor"},         {CPreferencesDlg::kOperatorColor, "operatorColor"},
    {CPreferencesDlg::kNumberColor, "numberColor"},           {CPreferencesDlg::kStringColor, "stringColor"},
    {CPreferencesDlg::kCommentColor, "commentColor"},         {CPreferencesDlg::kGenericBackground, "genericBackground"},
    {CPreferencesDlg::kNumberBackground, "numberBackground"}, {CPreferencesDlg::kStringBackground, "stringBackground"},
    {CPreferencesDlg::kInvalidBackground, "invalidBackground"}};

QCheckBox* CheckBox(QWidget* parent, int id, const char* name, const QString& text) {
    return Named(new QCheckBox(text, parent), id, name);
}

QLineEdit* NumberEdit(QWidget* parent, int id, const char* name, bool digitsOnly) {
    auto* edit = Named(new QLineEdit(parent), id, name);
    // The pattern also matches an empty field, so ParseWholeNumber still has to refuse that on OK.
    // The edit is the validator's parent and deletes it.
    if (digitsOnly) edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    return edit;
}

// A whole number as the framework's data exchange takes it: optional blanks around an
// optionally signed run of digits that fits 32 bits.
bool ParseWholeNumber(const QString& text, int32_t& number) {
    bool ok = false;
    // Converting in 64 bits lets the range test see a 32-bit overflow: 2147483648 converts but is
    // refused, while " 12 " gives 12. Empty text fails the conversion. On failure the caller's
    // number is left untouched.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < INT_MIN || value > INT_MAX) return false;
    number = static_cast<int32_t>(value);
    return true;
}

// The stored name stays as it is, installed or not.
void ShowFontName(QFontComboBox* box, const std::string& name) {
    const QString family = QString::fromStdString(name);
    // Only an installed family is selected as the current font. The edit text is set last and in
    // both cases, because ReadControls takes currentText: a name that is not installed comes back
    // from the dialog unchanged.
    if (QFontDatabase::families().contains(family)) box->setCurrentFont(QFont(family));
    box->setEditText(family);
}

} // namespace

// --- The dialog -------------------------------------------------------------------------

CPreferencesDlg::CPreferencesDlg(QWidget* parent)
    : CHelpDialog(parent, "PreferencesDialog"), m_syntaxColor(CheckBox(this, kSyntaxColor, "syntaxColor", ResourceText(278, "Syntax coloring?"))),
      m_loopCheck(CheckBox(this, kLoopCheck, "loopCheck", ResourceText(278, "Sequence Loop Check?"))),
      m_loopCheckTotal(NumberEdit(this, kLoopCheckTotal, "loopCheckTotal", false)),
      m_alertFlash(CheckBox(this, kAlertFlash, "alertFlash", ResourceText(278, "Flash Window on Alert?"))),
      m_allAlerts(CheckBox(this, kAllAlerts, "allAlerts", ResourceText(278, "Show all Alerts in Alert box only?"))),
      m_gridFont(new QFontComboBox(this)), m_gridFontSize(NumberEdit(this, kGridFontSize, "gridFontSize", true)),
      m_seqFont(new QFontComboBox(this)), m_seqFontSize(NumberEdit(this, kSequenceFontSize, "sequenceFontSize", true)),
      m_whiteOnBlack(CheckBox(this, kWhiteOnBlack, "whiteOnBlack", ResourceText(278, "Guru Style: (white on black)"))) {
    setObjectName("CPreferencesDlg");
    setWindowTitle(ResourceText(278, "Preferences"));
    // The index i is the EColor value throughout: it picks the button, its id and name here, and
    // its colour in m_colors later. A new colour has to take the same position in each of these
    // tables.
    for (int i = 0; i < SPreferenceValues::kColorCount; ++i) {
        m_colorButtons[i] = new CColorButton(this);
        Named(m_colorButtons[i], kColorButtons[i].id, kColorButtons[i].name);
    }
    Named(m_gridFont, kGridFont, "gridFont");
    Named(m_seqFont, kSequenceFont, "sequenceFont");

    // Text colours on the left, background colours on the right.
    auto* colors = new QGroupBox(ResourceText(278, "Expression Colors"), this);
    auto* colorGrid = new QGridLayout(colors);
    colorGrid->addWidget(new QLabel(ResourceText(278, "Text"), colors), 0, 1);
    colorGrid->addWidget(new QLabel(ResourceText(278, "Background"), colors), 0, 3);
    const char* textLabels[] = {ResourceText(278, "Default:"), ResourceText(278, "Operator:"), ResourceText(278, "Number:"), ResourceText(278, "String:"), ResourceText(278, "Comment:")};
    // Row 0 holds the headings, hence i + 1. The indices 0 to 4 are the text colours, kDefault to
    // kComment.
    for (int i = 0; i < 5; ++i) {
        colorGrid->addWidget(new QLabel(textLabels[i], colors), i + 1, 0);
        colorGrid->addWidget(m_colorButtons[i], i + 1, 1);
    }
    const char* backLabels[] = {ResourceText(278, "Default:"), ResourceText(278, "Number:"), ResourceText(278, "String:"), ResourceText(278, "Invalid:")};
    // The background colours follow the text colours in the enum, starting at kGenericBk (5): i =
    // 3 takes index 8, kInvalidBk, and stands in row 4.
    for (int i = 0; i < 4; ++i) {
        colorGrid->addWidget(new QLabel(backLabels[i], colors), i + 1, 2);
        colorGrid->addWidget(m_colorButtons[SPreferenceValues::kGenericBk + i], i + 1, 3);
    }
    // The text colours fill rows 1 to 5, so row 6 is the first free one; the box spans all four
    // columns.
    colorGrid->addWidget(m_syntaxColor, 6, 0, 1, 4);

    auto* fonts = new QGridLayout;
    fonts->addWidget(new QLabel(ResourceText(278, "Table Font:"), this), 0, 0);
    fonts->addWidget(m_gridFont, 0, 1);
    fonts->addWidget(new QLabel(ResourceText(278, "Table Font Size:"), this), 0, 2);
    fonts->addWidget(m_gridFontSize, 0, 3);
    fonts->addWidget(new QLabel(ResourceText(278, "Sequence Editor Font:"), this), 1, 0);
    fonts->addWidget(m_seqFont, 1, 1);
    fonts->addWidget(new QLabel(ResourceText(278, "Sequence Font Size:"), this), 1, 2);
    fonts->addWidget(m_seqFontSize, 1, 3);
    fonts->addWidget(m_whiteOnBlack, 2, 0, 1, 4);
    m_gridFontSize->setMaximumWidth(60);
    m_seqFontSize->setMaximumWidth(60);

    // The loop check stays hidden; its values travel through the dialog unchanged.
    auto* loopCheckLabel = new QLabel(ResourceText(278, "Loop Check Count:"), this);
    loopCheckLabel->hide();
    m_loopCheck->hide();
    m_loopCheckTotal->hide();
    // Covers later changes of the box only. ShowValues sets the enabled state itself, since
    // toggled is not emitted when the box already has the wanted state.
    connect(m_loopCheck, &QCheckBox::toggled, this, [this](bool on) { m_loopCheckTotal->setEnabled(on); });

    QHBoxLayout* buttons = AddOkCancelRow(*this);

    // The three loop check widgets are left out of the layout; being hidden, they only carry their
    // values.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(colors);
    layout->addLayout(fonts);
    layout->addWidget(m_alertFlash);
    layout->addWidget(m_allAlerts);
    layout->addLayout(buttons);
}

// A show event comes again when the dialog is reshown. The flag limits the loading to the first
// one, so that later ones don't replace the user's entries by the stored values.
void CPreferencesDlg::showEvent(QShowEvent* event) {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    CHelpDialog::showEvent(event);
}

// The font members are loaded here and not by RunPreferences, so whatever a caller put into them
// before the first show is overwritten. The other members are shown as the caller set them.
void CPreferencesDlg::OnInitDialog() {
    m_strGridFont = GetRegistryString("GridFont", "MS Sans Serif", "");
    m_strSeqFont = GetRegistryString("SeqFont", "Courier", "");
    m_nGridFontSize = GetRegistryNumber("GridFontSize", 8, "");
    m_nSeqFontSize = GetRegistryNumber("SeqFontSize", 10, "");
    m_bWhiteOnBlack = GetRegistryNumber("WhiteOnBlack", 0, "");
    ShowValues();
}

void CPreferencesDlg::ShowValues() {
    for (int i = 0; i < SPreferenceValues::kColorCount; ++i)
        m_colorButtons[i]->SetColor(m_colors[i]);
    m_syntaxColor->setChecked(m_bSyntaxColor != 0);
    m_loopCheck->setChecked(m_bSequenceLoopCheck != 0);
    m_loopCheckTotal->setText(QString::number(m_nSequenceLoopCheckTotal));
    // A box that is already unchecked emits nothing for setChecked(false), so the field would stay
    // enabled without this line.
    m_loopCheckTotal->setEnabled(m_bSequenceLoopCheck != 0);
    m_alertFlash->setChecked(m_bAlertFlash != 0);
    m_allAlerts->setChecked(m_bAllAlerts != 0);
    ShowFontName(m_gridFont, m_strGridFont);
    m_gridFontSize->setText(QString::number(m_nGridFontSize));
    ShowFontName(m_seqFont, m_strSeqFont);
    m_seqFontSize->setText(QString::number(m_nSeqFontSize));
    m_whiteOnBlack->setChecked(m_bWhiteOnBlack != 0);
}

bool CPreferencesDlg::ReadControls() {
    // ParseWholeNumber writes the member only on success, so a refused field keeps its earlier
    // number. The faulty text is selected so that typing replaces it.
    const auto number = [this](QLineEdit* edit, int32_t& member) {
        if (ParseWholeNumber(edit->text(), member)) return true;
        ShowMessage(ResourceText(278, "Please enter an integer."));
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    for (int i = 0; i < SPreferenceValues::kColorCount; ++i)
        m_colors[i] = m_colorButtons[i]->GetColor();
    // ShowValues checks the box for any nonzero value, and here it comes back as 1: a stored 2
    // becomes 1 after OK.
    m_bSyntaxColor = m_syntaxColor->isChecked() ? 1 : 0;
    m_bSequenceLoopCheck = m_loopCheck->isChecked() ? 1 : 0;
    // The hidden field is parsed like the visible ones. ShowValues wrote it with QString::number,
    // so the same number comes back, a negative one included.
    if (!number(m_loopCheckTotal, m_nSequenceLoopCheckTotal)) return false;
    m_bAlertFlash = m_alertFlash->isChecked() ? 1 : 0;
    m_bAllAlerts = m_allAlerts->isChecked() ? 1 : 0;
    m_strGridFont = m_gridFont->currentText().toStdString();
    // The order decides what a faulty field leaves behind: with an empty table font size, the new
    // table font name is already taken, while the sequence font, its size and white-on-black keep
    // their earlier values.
    if (!number(m_gridFontSize, m_nGridFontSize)) return false;
    m_strSeqFont = m_seqFont->currentText().toStdString();
    if (!number(m_seqFontSize, m_nSeqFontSize)) return false;
    m_bWhiteOnBlack = m_whiteOnBlack->isChecked() ? 1 : 0;
    return true;
}

void CPreferencesDlg::accept() {
    // The stores below write the members, not the controls, so the controls have to be read first.
    const bool valid = ReadControls();
    // Stored even when a field was faulty, with the values read before it.
    SetRegistryString(m_strGridFont, "GridFont", "");
    SetRegistryString(m_strSeqFont, "SeqFont", "");
    SetRegistryNumber(m_nGridFontSize, "GridFontSize", "");
    SetRegistryNumber(m_bWhiteOnBlack, "WhiteOnBlack", "");
    SetRegistryNumber(m_nSeqFontSize, "SeqFontSize", "");
    // Without the base call the dialog stays open with the focus in the faulty field, and the exec
    // in RunPreferences goes on waiting.
    if (valid) CHelpDialog::accept();
}

// Blocks until the box is closed, so ReadControls moves the focus to the field only after that.
// Being virtual, it lets a derived class report in another way.
void CPreferencesDlg::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::Warning, "Kelvara", text, QMessageBox::Ok, this);
    box.setObjectName("PreferencesMessage");
    box.exec();
}

// --- The command ------------------------------------------------------------------------

void RunPreferences(CPreferencesDlg& dialog) {
    // A reference to the shared object: the assignments after the dialog change the values for the
    // whole program.
    SPreferenceValues& values = ProgramPreferences();
    for (int i = 0; i < SPreferenceValues::kColorCount; ++i)
        dialog.m_colors[i] = values.colors[i];
    dialog.m_bSyntaxColor = values.syntaxColor;
    dialog.m_bSequenceLoopCheck = values.sequenceLoopCheck;
    dialog.m_nSequenceLoopCheckTotal = values.sequenceLoopCheckTotal;
    dialog.m_bAlertFlash = values.alertFlash;
    // This setting is not part of SPreferenceValues. It is read afresh for each run and lies under
    // "Alert", apart from the others.
    dialog.m_bAllAlerts = GetRegistryNumber("All", 0, "Alert");
    // Any other result leaves before the shared values are touched.
    if (dialog.exec() != QDialog::Accepted) return;

    for (int i = 0; i < SPreferenceValues::kColorCount; ++i) {
        values.colors[i] = dialog.m_colors[i];
        // The settings take a signed number; ProgramPreferences casts it back to uint32_t when it
        // reads the colour.
        SetRegistryNumber(static_cast<int>(values.colors[i]), kExpressionColorNames[i], "Preferences");
    }
    values.syntaxColor = dialog.m_bSyntaxColor;
    SetRegistryNumber(values.syntaxColor, "SyntaxColor", "Preferences");
    values.sequenceLoopCheck = dialog.m_bSequenceLoopCheck;
    SetRegistryNumber(values.sequenceLoopCheck, "SequenceLoopCheck", "Preferences");
    values.sequenceLoopCheckTotal = dialog.m_nSequenceLoopCheckTotal;
    SetRegistryNumber(values.sequenceLoopCheckTotal, "SequenceLoopCheckTotal", "Preferences");
    // Passes the check on to the sequence code at once, besides storing it.
    SetSequenceLoopCheck(values.sequenceLoopCheck != 0, values.sequenceLoopCheckTotal);
    values.alertFlash = dialog.m_bAlertFlash;
    SetRegistryNumber(values.alertFlash, "AlertFlash", "Preferences");
    SetRegistryNumber(dialog.m_bAllAlerts, "All", "Alert");
}

void OnPreferences(QWidget* parent) {
    // The dialog has to outlive its exec, because RunPreferences reads the members after it has
    // closed.
    CPreferencesDlg dialog(parent);
    RunPreferences(dialog);
}
