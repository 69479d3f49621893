/*
 * Edits a form of scripts through one shared text editor. m_nSelection says which part of the form
 * the editor holds, so each change of entry follows the same order: SaveCurrent stores the text
 * under the old selection, the selection changes, and ShowSelection loads the new text. The list
 * is sorted and its rows are matched by text, not by position. A second dialog asks for the name,
 * number and kind of a new I/O type and checks them before the first one appends it.
 */
#include "comm/ui/poll_protocol_dlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/string_ops.h"
#include "document/global_accessors.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/new_value_dlg.h"
#include "core/resource_text.h"

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The size test keeps the start position inside the text. For "Meter.DDP" and ".ddp" the
// comparison starts at 9 - 4 = 5 and succeeds, as both sides are lowered byte by byte. The cast to
// unsigned char is needed because tolower is undefined for negative values other than EOF.
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

// OK (default) and Cancel at the right, wired to the dialog's accept and reject.
QHBoxLayout* OkCancelRow(QDialog* dialog) {
    auto* ok = new QPushButton(ResourceText(0, "OK"), dialog);
    auto* cancel = new QPushButton(ResourceText(0, "Cancel"), dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
} // namespace

CPollProtocolDlg::CPollProtocolDlg(QWidget* parent)
    : QDialog(parent), m_nameLabel(new QLabel(this)), m_name(new QLineEdit(this)), m_fileName(new QLineEdit(this)),
      m_list(new QListWidget(this)), m_itemLabel(new QLabel(ResourceText(0, "I/O Type: "), this)),
      m_public(new QRadioButton(ResourceText(0, "Public"), this)), m_private(new QRadioButton(ResourceText(0, "Private"), this)),
      m_editor(new CSequenceEditCtrl(this)), m_addIOType(new QPushButton(ResourceText(0, "&Add I/O Type"), this)),
      m_addFunction(new QPushButton(ResourceText(0, "&Add Function"), this)), m_delete(new QPushButton(ResourceText(0, "&Delete"), this)) {
    setObjectName("PollProtocolDlg");
    setWindowTitle(ResourceText(0, "Polling Protocol Configuration"));
    m_fileName->setObjectName("FileName");
    m_list->setObjectName("IOTypesAndFunctions");
    // Sorting means that a row number says nothing about an entry's index in the form, and that a
    // new entry can land on any row.
    m_list->setSortingEnabled(true);
    m_editor->setObjectName("ScriptEditor");
    m_editor->setFocusPolicy(Qt::StrongFocus);
    m_editor->SetupEditor();
    m_itemLabel->setObjectName("ItemLabel");
    m_public->setObjectName("Public");
    m_private->setObjectName("Private");
    m_delete->hide(); // kept in the form, does nothing

    auto* marks = new QButtonGroup(this);
    marks->addButton(m_public);
    marks->addButton(m_private);

    auto* grid = new QGridLayout;
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(ResourceText(0, "File Name:"), this), 1, 0);
    grid->addWidget(m_fileName, 1, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(ResourceText(0, "I/O Types and Functions:"), this));
    left->addWidget(m_list, 1);
    left->addWidget(m_addIOType);
    left->addWidget(m_addFunction);
    left->addWidget(m_delete);

    auto* itemRow = new QHBoxLayout;
    itemRow->addWidget(m_itemLabel, 1);
    itemRow->addWidget(m_public);
    itemRow->addWidget(m_private);
    auto* right = new QVBoxLayout;
    right->addLayout(itemRow);
    right->addWidget(m_editor, 1);

    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addLayout(right, 3);

    QHBoxLayout* buttons = OkCancelRow(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(760, 520);

    connect(m_addIOType, &QPushButton::clicked, this, &CPollProtocolDlg::OnAddIOType);
    connect(m_addFunction, &QPushButton::clicked, this, &CPollProtocolDlg::OnAddFunction);
    // m_filling is set while code rebuilds the list or moves its current row. Without the test,
    // those changes would run OnSelChange and could store the editor's text under the wrong entry.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling) OnSelChange();
    });
    // The clicked signal comes from the user and not from setChecked, so loading a function's mark
    // does not come back through here. The value reaches the form at the next SaveCurrent.
    connect(m_public, &QRadioButton::clicked, this, [this] { m_nPrivate = 0; });
    connect(m_private, &QRadioButton::clicked, this, [this] { m_nPrivate = 1; });
}

// The form is loaded at the first show and not in the constructor, because the caller fills m_form
// in between. m_shown keeps a later show from loading the controls again over text typed since.
void CPollProtocolDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    setWindowTitle(Q(m_form.caption));
    m_nameLabel->setText(Q(m_form.nameLabel));
    m_name->setText(Q(m_form.name));
    m_fileName->setText(Q(m_form.fileName));
    FillList();
    // A preset selection counts only as an index into the I/O types. Any other value, or the
    // default 0 when there are no I/O types, opens the On Load script.
    if (m_nSelection < 0 || m_nSelection >= static_cast<int>(m_form.ioNames.size())) {
        SelectEntryStartingWith(m_strOnLoadLabel);
        m_nSelection = -1;
    } else {
        SelectEntryStartingWith(m_form.ioNames[static_cast<size_t>(m_nSelection)]);
    }
    ShowSelection();
}

// Two bits decide the text: 0x10 means input and 0x40 means string. Flags of 0x50 give "Input -
// String", and 0x03 gives "Output - Numeric". The text is part of the list row, so OnAddIOType
// builds the same text to find its new row.
std::string CPollProtocolDlg::KindText(uint32_t flags) {
    std::string kind = (flags & 0x10) ? "Input" : "Output";
    kind += (flags & 0x40) ? " - String" : " - Numeric";
    return kind;
}

// Rebuilds every row from the form and leaves m_nSelection alone; callers choose the current row
// afterwards. Clearing the list can change the current row, which is why m_filling is set before
// it.
void CPollProtocolDlg::FillList() {
    m_filling = true;
    m_list->clear();
    m_list->addItem(Q(m_strOnLoadLabel));
    m_list->addItem(Q(m_strOnUnloadLabel));
    // An empty send label stands for a form without the two communication events, so both rows are
    // left out and OnSelChange skips both comparisons.
    if (!m_form.onSendLabel.empty()) {
        m_list->addItem(Q(m_form.onSendLabel));
        m_list->addItem(Q(m_form.onReceiveLabel));
    }
    // ioNames, ioCodes, ioFlags and ioScripts are parallel: the same index in each describes one
    // I/O type, so they must have the same length.
    for (size_t i = 0; i < m_form.ioNames.size(); ++i)
        m_list->addItem(QString("%1- %2, %3").arg(Q(m_form.ioNames[i])).arg(m_form.ioCodes[i]).arg(Q(KindText(m_form.ioFlags[i]))));
    for (const std::string& name : m_form.functionNames)
        m_list->addItem(Q(name));
    m_filling = false;
}

// Moves the list to the first row, in sorted order, that begins with the prefix, without running
// OnSelChange. It does not touch m_nSelection, which the caller has to set to the same entry. When
// no row matches, the current row stays and m_strSelected takes its text.
void CPollProtocolDlg::SelectEntryStartingWith(const std::string& prefix) {
    m_filling = true;
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->text().startsWith(Q(prefix))) {
            m_list->setCurrentRow(row);
            break;
        }
    m_filling = false;
    if (QListWidgetItem* item = m_list->currentItem()) m_strSelected = item->text().toStdString();
}

// Loads another entry's text as a fresh start. Emptying the undo history keeps Undo from bringing
// back the previous entry's text, which SaveCurrent would then store under this one. The save
// point marks the loaded text as unmodified.
void CPollProtocolDlg::PutText(const std::string& text) {
    m_editor->SendScintilla(CSequenceEditCtrl::SCI_SETTEXT, static_cast<unsigned long>(0), text.c_str());
    m_editor->SendScintilla(CSequenceEditCtrl::SCI_EMPTYUNDOBUFFER);
    m_editor->SendScintilla(CSequenceEditCtrl::SCI_SETSAVEPOINT);
}

// Loads the editor, the label and the marks from the form for m_nSelection. A value outside the
// three ranges changes nothing.
void CPollProtocolDlg::ShowSelection() {
    const int selection = m_nSelection;
    const auto showMarks = [this](bool show) {
        m_public->setVisible(show);
        m_private->setVisible(show);
    };
    if (selection >= -4 && selection <= -1) {
        // Selections -1 to -4 become indexes 0 to 3 by -selection - 1, so -3 gives index 2, the
        // receive script. Both tables here and the one in SaveCurrent must keep the same order, or
        // a text would be saved to another event.
        const std::string* texts[] = {&m_form.onLoad, &m_form.onUnload, &m_form.onReceive, &m_form.onSend};
        const std::string* labels[] = {&m_strOnLoadLabel, &m_strOnUnloadLabel, &m_form.onReceiveLabel,
                                       &m_form.onSendLabel};
        PutText(*texts[-selection - 1]);
        m_itemLabel->setText(Q(*labels[-selection - 1]));
        showMarks(false);
    } else if (selection <= -10 && -10 - selection < static_cast<int>(m_form.functionNames.size())) {
        // Functions count down from -10: selection -12 is index 2. The gap between -4 and -10
        // keeps them apart from the events.
        const auto j = static_cast<size_t>(-10 - selection);
        PutText(m_form.functionTexts[j]);
        // The mark must be loaded together with the text, because SaveCurrent writes m_nPrivate
        // back even if no button was clicked. A value left from another function would otherwise
        // overwrite this one's mark.
        m_nPrivate = m_form.functionPrivate[j] ? 1 : 0;
        m_itemLabel->setText(Q(m_form.functionNames[j] + ", " + (m_nPrivate ? ResourceText(0, "Private") : ResourceText(0, "Public"))));
        (m_nPrivate ? m_private : m_public)->setChecked(true);
        showMarks(true);
    } else if (selection >= 0 && selection < static_cast<int>(m_form.ioNames.size())) {
        const auto i = static_cast<size_t>(selection);
        PutText(m_form.ioScripts[i]);
        m_itemLabel->setText(
            QString("I/O Type: %1, %2, %3").arg(Q(m_form.ioNames[i])).arg(m_form.ioCodes[i]).arg(Q(KindText(m_form.ioFlags[i]))));
        showMarks(false);
    }
}

// Writes the controls back into the form, using the same mapping from selection to entry as
// ShowSelection. It must run while m_nSelection still names the entry in the editor, so before an
// add or a change of selection. The name and file name are stored whatever is selected.
void CPollProtocolDlg::SaveCurrent() {
    m_form.name = m_name->text().toStdString();
    m_form.fileName = m_fileName->text().toStdString();
    const std::string text = m_editor->GetText();
    const int selection = m_nSelection;
    if (selection >= -4 && selection <= -1) {
        std::string* texts[] = {&m_form.onLoad, &m_form.onUnload, &m_form.onReceive, &m_form.onSend};
        *texts[-selection - 1] = text;
    } else if (selection <= -10 && -10 - selection < static_cast<int>(m_form.functionNames.size())) {
        const auto j = static_cast<size_t>(-10 - selection);
        m_form.functionTexts[j] = text;
        m_form.functionPrivate[j] = static_cast<uint8_t>(m_nPrivate);
    } else if (selection >= 0 && selection < static_cast<int>(m_form.ioScripts.size())) {
        m_form.ioScripts[static_cast<size_t>(selection)] = text;
    }
}

// Runs after the list has already moved. m_nSelection still holds the old entry, so saving comes
// first, and only then is the new row's text turned into a selection number.
void CPollProtocolDlg::OnSelChange() {
    SaveCurrent();
    QListWidgetItem* item = m_list->currentItem();
    // Without a current row the entry text is empty.
    m_strSelected = item ? item->text().toStdString() : std::string();
    const std::string& entry = m_strSelected;
    if (entry == m_strOnLoadLabel) m_nSelection = -1;
    else if (entry == m_strOnUnloadLabel) m_nSelection = -2;
    else if (!m_form.onSendLabel.empty() && entry == m_form.onReceiveLabel) m_nSelection = -3;
    else if (!m_form.onSendLabel.empty() && entry == m_form.onSendLabel) m_nSelection = -4;
    else if (const size_t dash = entry.find('-'); dash != std::string::npos) {
        // I/O type names hold no dash, so the text before the first one is the name.
        const std::string name = entry.substr(0, dash);
        // For a row such as "Flow- 8, Output - Numeric" the name to look for is "Flow".
        for (size_t i = 0; i < m_form.ioNames.size(); ++i)
            if (m_form.ioNames[i] == name) m_nSelection = static_cast<int>(i);
    } else {
        // Rows without a dash that are no event label are looked up as functions.
        for (size_t j = 0; j < m_form.functionNames.size(); ++j)
            if (m_form.functionNames[j] == entry) m_nSelection = -10 - static_cast<int>(j);
    }
    // If no entry matched, m_nSelection is unchanged and this reloads the text just saved.
    ShowSelection();
}

// Appends an I/O type with an empty script and selects it. The text in the editor is saved first,
// since ShowSelection replaces it at the end. Cancelling the question adds nothing.
void CPollProtocolDlg::OnAddIOType() {
    SaveCurrent();
    int32_t number = 0;
    // Proposes one more than the highest code, so codes 1, 4 and 7 give 8; gaps are not filled.
    // The first I/O type gets 0. The user can still change the number.
    if (!m_form.ioCodes.empty()) number = *std::max_element(m_form.ioCodes.begin(), m_form.ioCodes.end()) + 1;
    std::string name;
    bool output = false;
    bool isString = false;
    if (!AskIOType(name, number, output, isString, m_form.ioCodes)) return;
    // The four parallel vectors must grow together, or the indexes used by FillList and
    // ShowSelection would no longer agree.
    m_form.ioScripts.emplace_back();
    m_form.ioNames.push_back(name);
    m_form.ioCodes.push_back(number);
    // An output string gets 0x03 | 0x40 = 0x43 and a numeric input gets 0x10. KindText reads the
    // 0x10 and 0x40 bits back.
    m_form.ioFlags.push_back((output ? 0x03u : 0x10u) | (isString ? 0x40u : 0u));
    FillList();
    m_nSelection = static_cast<int>(m_form.ioNames.size()) - 1;
    // The whole row text serves as the prefix, for example "Flow- 8, Output - Numeric". The name
    // alone could also match an entry with a longer name. The format must stay equal to the one in
    // FillList.
    SelectEntryStartingWith(
        QString("%1- %2, ").arg(Q(name)).arg(number).toStdString() + KindText(m_form.ioFlags.back()));
    ShowSelection();
}

// Appends a function with an empty text and selects it. The current entry is saved before the
// question, so that text is kept even when the user cancels.
void CPollProtocolDlg::OnAddFunction() {
    SaveCurrent();
    std::string name;
    // Asks until the name is valid, empty or cancelled. A refused name stays in the variable and
    // is offered again for correction.
    for (;;) {
        if (!AskFunctionName(name)) return;
        name = TrimWhiteSpace(name);
        if (name.empty() || IsValidName(name)) break;
        ShowMessage(ResourceText(0, "The function name: '") + name +
                        "' is invalid.  The function name must start with a letter and only contain letters, "
                        "numbers, or the underscore '_'.  Spaces are not allowed.",
                    "KelvaraNames");
    }
    // Confirming an empty name counts as cancelling.
    if (name.empty()) return;
    m_form.functionNames.push_back(name);
    m_form.functionTexts.emplace_back();
    // A new function starts as public.
    m_form.functionPrivate.push_back(0);
    FillList();
    // The new function is the last one: with three functions its index is 2 and the selection is
    // -12.
    m_nSelection = -10 - (static_cast<int>(m_form.functionNames.size()) - 1);
    // m_nSelection already names the new function while the editor still shows the old entry. If
    // the row change ran OnSelChange now, the old text would be saved into the new function.
    m_filling = true;
    // An exact match is used here because one function name can be the beginning of another.
    const QList<QListWidgetItem*> found = m_list->findItems(Q(name), Qt::MatchExactly);
    if (!found.isEmpty()) m_list->setCurrentItem(found.front());
    m_filling = false;
    m_strSelected = name;
    ShowSelection();
}

// Saves before checking, so the test sees the file name as typed. When the ending is refused, the
// dialog stays open with its contents; an empty file name is refused as well. Upper and lower case
// do not matter.
void CPollProtocolDlg::accept() {
    SaveCurrent();
    if (!EndsWithNoCase(m_form.fileName, ".ddp") && !EndsWithNoCase(m_form.fileName, ".dds")) {
        ShowMessage("The file name must end in .ddp for protocols and .dds for devices and should include the path "
                    "to your Kelvara directory",
                    {});
        return;
    }
    QDialog::accept();
}

// An empty key selects a plain message box under this dialog's title; otherwise the key goes along
// with the text to AlertMessageBox.
void CPollProtocolDlg::ShowMessage(const std::string& text, const std::string& key) {
    if (key.empty()) {
        QMessageBox::information(this, windowTitle(), Q(text));
        return;
    }
    AlertMessageBox(text, key, 1);
}

// The name is both the text offered and the answer; cancelling leaves it unchanged.
bool CPollProtocolDlg::AskFunctionName(std::string& name) {
    CNewValueDlg ask(this);
    ask.SetPromptText("Enter New Function Name:");
    ask.SetHelpTopic("KelvaraNames");
    ask.SetValueText(Q(name));
    if (ask.exec() != QDialog::Accepted) return false;
    name = ask.Value().toStdString();
    return true;
}

// The number passed in is the one proposed, and the one passed back is the user's choice. On
// cancel none of the references is written.
bool CPollProtocolDlg::AskIOType(std::string& name, int32_t& number, bool& output, bool& isString,
                                 const std::vector<int32_t>& used) {
    CNewIOTypeDlg ask(this);
    ask.m_nNumber = number;
    ask.m_usedCodes = used;
    if (ask.exec() != QDialog::Accepted) return false;
    name = ask.m_strName;
    number = ask.m_nNumber;
    output = ask.m_nOutput != 0;
    isString = ask.m_nString != 0;
    return true;
}

// --- New I/O Type ------------------------------------------------------------------------

CNewIOTypeDlg::CNewIOTypeDlg(QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_number(new QLineEdit(this)),
      m_stringButton(new QRadioButton(ResourceText(0, "String"), this)), m_numericButton(new QRadioButton(ResourceText(0, "Numeric"), this)),
      m_outputButton(new QRadioButton(ResourceText(0, "Output"), this)), m_inputButton(new QRadioButton(ResourceText(0, "Input"), this)) {
    setObjectName("NewIOTypeDlg");
    setWindowTitle(ResourceText(0, "New I/O Type"));
    m_name->setObjectName("IOTypeName");
    m_number->setObjectName("IOTypeNumber");
    // The pattern lets in digits alone, so a minus sign cannot be typed. It also accepts an empty
    // box and numbers too large for an int; accept() refuses those.
    m_number->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_number));
    // The four radio buttons share one parent and would exclude each other without groups. Two
    // groups let the kind and the direction be chosen separately.
    auto* kind = new QButtonGroup(this);
    kind->addButton(m_stringButton);
    kind->addButton(m_numericButton);
    auto* direction = new QButtonGroup(this);
    direction->addButton(m_outputButton);
    direction->addButton(m_inputButton);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(ResourceText(0, "I/O Type:"), this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(ResourceText(0, "Number:"), this), 1, 0);
    grid->addWidget(m_number, 1, 1, 1, 2);
    grid->addWidget(m_inputButton, 2, 1);
    grid->addWidget(m_outputButton, 2, 2);
    grid->addWidget(m_numericButton, 3, 1);
    grid->addWidget(m_stringButton, 3, 2);
    QHBoxLayout* buttons = OkCancelRow(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The clicks keep m_nOutput and m_nString up to date, so accept() does not need to read the
    // buttons.
    connect(m_inputButton, &QRadioButton::clicked, this, [this] { m_nOutput = 0; });
    connect(m_outputButton, &QRadioButton::clicked, this, [this] { m_nOutput = 1; });
    connect(m_numericButton, &QRadioButton::clicked, this, [this] { m_nString = 0; });
    connect(m_stringButton, &QRadioButton::clicked, this, [this] { m_nString = 1; });
}

// Loads the members the caller set after construction, once. Checking the buttons here sends no
// clicked signal, so the two values stay as they were.
void CNewIOTypeDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    m_name->setText(Q(m_strName));
    m_number->setText(QString::number(m_nNumber));
    (m_nOutput ? m_outputButton : m_inputButton)->setChecked(true);
    (m_nString ? m_stringButton : m_numericButton)->setChecked(true);
}

void CNewIOTypeDlg::accept() {
    bool isNumber = false;
    // The conversion fails for an empty box and for a value beyond int, such as 3000000000.
    const int number = m_number->text().toInt(&isNumber);
    if (!isNumber) {
        ShowMessage(ResourceText(0, "Please enter an integer."));
        return;
    }
    // The members are set before the remaining checks and may hold refused values while the dialog
    // stays open. The caller should read them only after the dialog was accepted.
    m_strName = m_name->text().toStdString();
    m_nNumber = number;
    // OnSelChange cuts a row at its first dash to get the name back. A type called "Temp-In" would
    // be looked up as "Temp" and not be found as itself.
    if (m_strName.find('-') != std::string::npos) {
        ShowMessage(ResourceText(0, "The I/O type cannot have a dash."));
        return;
    }
    // The proposed number can be typed over, so it is compared with the codes already in the form.
    if (std::find(m_usedCodes.begin(), m_usedCodes.end(), m_nNumber) != m_usedCodes.end()) {
        ShowMessage("The I/O type number must be unique.  The number specified has already been used for this "
                    "protocol.");
        return;
    }
    QDialog::accept();
}

void CNewIOTypeDlg::ShowMessage(const std::string& text) { AlertMessageBox(text, {}, 0); }
