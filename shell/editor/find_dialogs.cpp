/*
 * Builds the Find and Replace dialogs in code and carries values between their public fields and
 * their widgets. A caller fills the fields and calls exec, which loads the widgets from them and
 * from the shared histories; a button press reads the widgets back into the fields and records the
 * texts. Find then closes with the pressed button's id as its result. Replace stays open, passes
 * the id to its handler and uses the answer to choose which button Enter presses next.
 */
#include "shell/editor/find_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/control_id.h"

namespace {

QPushButton* MakeButton(QWidget* parent, int id, const char* name, const char* text) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), id, name);
    // A push button in a QDialog is auto-default unless told otherwise, and would take over the
    // Enter key on gaining focus. Turning that off leaves the choice to the explicit setDefault
    // calls.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* MakeCheck(QWidget* parent, int id, const char* name, const char* text) {
    return Named(new QCheckBox(QString::fromLatin1(text), parent), id, name);
}

// Both dialogs pass an empty history here and fill the list in exec, so a later exec shows texts
// recorded since construction.
QComboBox* MakeCombo(QWidget* parent, int id, const char* name, const std::vector<std::string>& history) {
    auto* combo = Named(new QComboBox(parent), id, name);
    combo->setEditable(true);
    // Enter in the edit field must not add an item by itself; the list content comes from the
    // history vectors.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(220);
    for (const std::string& text : history) combo->addItem(QString::fromStdString(text));
    return combo;
}

QPushButton* MakeCancel(QWidget* parent) {
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), parent), kCancelButton, "cancel");
    cancel->setAutoDefault(false);
    return cancel;
}

} // namespace

// The reference is to a static vector, so entries outlive the dialogs and changes by one caller
// are seen by the next.
std::vector<std::string>& FindHistory() {
    static std::vector<std::string> history;
    return history;
}

std::vector<std::string>& ReplaceHistory() {
    static std::vector<std::string> history;
    return history;
}

// Recording "a" into {"b", "a"} gives {"a", "b"}. The text must not refer to an element of the
// same vector, because the erase would shift another value into its place before the insertion.
void RecordHistory(std::vector<std::string>& history, const std::string& text, bool allowEmpty) {
    // An empty replacement is meaningful, since it deletes the match, while an empty search text
    // is not worth offering again.
    if (text.empty() && !allowEmpty) return;
    const auto found = std::find(history.begin(), history.end(), text);
    if (found != history.end()) history.erase(found);
    history.insert(history.begin(), text);
}

// --- Find ----------------------------------------------------------------------------------------------

CQRFindDlg::CQRFindDlg(QWidget* parent) : QDialog(parent) {
    Named(this, kResource, "find");
    setWindowTitle(QStringLiteral("Find"));
    m_find = MakeCombo(this, kFindText, "findText", {});
    m_matchCase = MakeCheck(this, kMatchCase, "matchCase", "Match &case");
    m_wholeWord = MakeCheck(this, kWholeWord, "wholeWord", "Match &whole word only");
    m_regular = MakeCheck(this, kRegularExpression, "regularExpression", "Regular &expression");
    // A hidden check box still holds its state: exec sets it and OnButton reads it, so the
    // caller's value passes through unchanged. The same goes for the direction buttons below.
    m_regular->hide();
    // Up and Down share the dialog as parent, which makes them mutually exclusive; reading m_down
    // alone is therefore enough to know the direction.
    m_up = new QRadioButton(QStringLiteral("&Up"), this);
    Named(m_up, kSearchUp, "searchUp");
    m_down = new QRadioButton(QStringLiteral("&Down"), this);
    Named(m_down, kSearchDown, "searchDown");
    m_up->hide();
    m_down->hide();
    QPushButton* findNext = MakeButton(this, kFindNext, "findNext", "&Find Next");
    // Enter starts the search from the edit field.
    findNext->setDefault(true);
    QPushButton* markAll = MakeButton(this, kMarkAll, "markAll", "&Mark All");
    markAll->hide();
    QPushButton* cancel = MakeCancel(this);

    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    // The buddy makes the label's mnemonic move the focus to the combo box.
    label->setBuddy(m_find);
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(m_wholeWord, 1, 0, 1, 2);
    grid->addWidget(m_matchCase, 2, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(findNext);
    buttons->addWidget(markAll);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 3, 1);
    connect(findNext, &QPushButton::clicked, this, [this] { OnButton(kFindNext); });
    connect(markAll, &QPushButton::clicked, this, [this] { OnButton(kMarkAll); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Fields must be set before this call, as it overwrites whatever the widgets held. The list is
// cleared first so that a second run does not show the history twice.
int CQRFindDlg::exec() {
    m_find->clear();
    for (const std::string& text : FindHistory()) m_find->addItem(QString::fromStdString(text));
    // Set after the items are added, because adding the first item to an empty combo box selects
    // it and changes the edit text.
    m_find->setEditText(QString::fromStdString(m_strFind));
    m_matchCase->setChecked(m_bMatchCase != 0);
    m_wholeWord->setChecked(m_bWholeWord != 0);
    m_regular->setChecked(m_bRegularExpression != 0);
    (m_nDirection ? m_down : m_up)->setChecked(true);
    m_find->setFocus();
    return QDialog::exec();
}

// Runs for Find Next and Mark All. Cancel is connected straight to reject, so it leaves the fields
// and the history alone.
void CQRFindDlg::OnButton(int id) {
    m_strFind = m_find->currentText().toStdString();
    m_bMatchCase = m_matchCase->isChecked();
    m_bWholeWord = m_wholeWord->isChecked();
    m_bRegularExpression = m_regular->isChecked();
    m_nDirection = m_down->isChecked() ? 1 : 0;
    RecordHistory(FindHistory(), m_strFind, false);
    // The id given to done becomes the return value of exec. An empty text ends with Rejected
    // instead, so the caller sees the same result as for Cancel.
    done(m_strFind.empty() ? QDialog::Rejected : id);
}

// --- Replace ------------------------------------------------------------------------------------------------

CQRReplaceDlg::CQRReplaceDlg(QWidget* parent, CommandHandler handler) : QDialog(parent), m_handler(std::move(handler)) {
    Named(this, kResource, "replace");
    setWindowTitle(QStringLiteral("Replace"));
    m_find = MakeCombo(this, kFindText, "findText", {});
    m_replace = MakeCombo(this, kReplaceText, "replaceText", {});
    m_matchCase = MakeCheck(this, kMatchCase, "matchCase", "Match &case");
    m_wholeWord = MakeCheck(this, kWholeWord, "wholeWord", "Match &whole word only");
    m_regular = MakeCheck(this, kRegularExpression, "regularExpression", "Regular &expression");
    m_regular->hide();
    auto* scope = new QGroupBox(QStringLiteral("Replace in"), this);
    // Having the group box as parent keeps the two scope buttons exclusive among themselves.
    m_selection = new QRadioButton(QStringLiteral("&Selection"), scope);
    Named(m_selection, kInSelection, "inSelection");
    m_whole = new QRadioButton(QStringLiteral("&Whole file"), scope);
    Named(m_whole, kInWholeFile, "inWholeFile");
    auto* scopeLayout = new QVBoxLayout(scope);
    scopeLayout->addWidget(m_selection);
    scopeLayout->addWidget(m_whole);
    m_findNext = MakeButton(this, kFindNext, "findNext", "&Find Next");
    m_replaceButton = MakeButton(this, kReplaceNext, "replaceNext", "&Replace");
    m_replaceAll = MakeButton(this, kReplaceAll, "replaceAll", "Replace &All");
    m_cancel = MakeCancel(this);

    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    findLabel->setBuddy(m_find);
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    replaceLabel->setBuddy(m_replace);
    auto* grid = new QGridLayout(this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(m_replace, 1, 1);
    grid->addWidget(m_wholeWord, 2, 0, 1, 2);
    grid->addWidget(m_matchCase, 3, 0, 1, 2);
    grid->addWidget(scope, 4, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(m_replaceButton);
    buttons->addWidget(m_replaceAll);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 5, 1);
    connect(m_findNext, &QPushButton::clicked, this, [this] { OnButton(kFindNext); });
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { OnButton(kReplaceNext); });
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { OnButton(kReplaceAll); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A changed search text makes the last result stale, so the buttons return to the starting
    // situation. These connections come last because SetButtons uses the scope and command
    // buttons, which must exist by then.
    connect(m_find, &QComboBox::editTextChanged, this, [this] { SetButtons(EButtons::Fresh); });
    // The clicked signal is sent for user clicks and not for setChecked, which is why exec calls
    // SetButtons itself after choosing the scope.
    connect(m_selection, &QRadioButton::clicked, this, [this] { SetButtons(EButtons::Fresh); });
    connect(m_whole, &QRadioButton::clicked, this, [this] { SetButtons(EButtons::Fresh); });
}

int CQRReplaceDlg::exec() {
    // With no selection to work in, a requested selection scope falls back to the whole text;
    // otherwise a disabled radio button would end up checked.
    if (!m_bSelectionAllowed) m_nScope = 0;
    {
        // Clearing and refilling the combo box would send editTextChanged and run SetButtons
        // before the scope buttons are set. The block ends with this scope, so later typing is
        // noticed.
        const QSignalBlocker blockFind(m_find);
        m_find->clear();
        for (const std::string& text : FindHistory()) m_find->addItem(QString::fromStdString(text));
        m_find->setEditText(QString::fromStdString(m_strFind));
    }
    m_replace->clear();
    for (const std::string& text : ReplaceHistory()) m_replace->addItem(QString::fromStdString(text));
    // The latest recorded replacement wins over m_strReplace, which is shown only while the
    // history is empty. A recorded empty text counts as an entry.
    if (m_replace->count() > 0)
        m_replace->setCurrentIndex(0);
    else
        m_replace->setEditText(QString::fromStdString(m_strReplace));
    m_matchCase->setChecked(m_bMatchCase != 0);
    m_wholeWord->setChecked(m_bWholeWord != 0);
    m_regular->setChecked(m_bRegularExpression != 0);
    m_selection->setEnabled(m_bSelectionAllowed != 0);
    (m_nScope == 1 ? m_selection : m_whole)->setChecked(true);
    // Must follow the scope choice, because SetButtons reads m_selection.
    SetButtons(EButtons::Fresh);
    m_find->setFocus();
    return QDialog::exec();
}

void CQRReplaceDlg::ExchangeFromControls() {
    m_strFind = m_find->currentText().toStdString();
    m_strReplace = m_replace->currentText().toStdString();
    m_bMatchCase = m_matchCase->isChecked();
    m_bWholeWord = m_wholeWord->isChecked();
    m_bRegularExpression = m_regular->isChecked();
    m_nScope = m_selection->isChecked() ? 1 : 0;
}

// The fields are refreshed first because the handler reads its settings from the dialog passed to
// it. A missing handler counts as nothing found.
void CQRReplaceDlg::OnButton(int id) {
    ExchangeFromControls();
    RecordHistory(FindHistory(), m_strFind, false);
    RecordHistory(ReplaceHistory(), m_strReplace, true);
    const bool found = m_handler && m_handler(id, *this);
    // After Replace All the handler's answer does not matter: the situation is ReplacedAll whether
    // or not it found anything.
    SetButtons(id == kReplaceAll ? EButtons::ReplacedAll : (found ? EButtons::Found : EButtons::NotFound));
}

// The scope outranks the situation. With the selection as scope, stepping is disabled and Replace
// All is the default. Otherwise Fresh leads to Find Next, Found to Replace, and NotFound or
// ReplacedAll to Cancel, so repeated Enter steps through matches and finally closes the dialog.
void CQRReplaceDlg::SetButtons(EButtons situation) {
    QPushButton* defaultButton = nullptr;
    const bool selection = m_selection->isChecked();
    m_findNext->setEnabled(!selection);
    m_replaceButton->setEnabled(!selection);
    m_replaceAll->setEnabled(true);
    m_cancel->setEnabled(true);
    if (selection)
        defaultButton = m_replaceAll;
    else if (situation == EButtons::Fresh)
        defaultButton = m_findNext;
    else if (situation == EButtons::Found)
        defaultButton = m_replaceButton;
    else
        defaultButton = m_cancel;
    // Clears the old default as well as setting the new one, leaving exactly one of the four as
    // default.
    for (QPushButton* button : {m_findNext, m_replaceButton, m_replaceAll, m_cancel})
        button->setDefault(button == defaultButton);
}
