/*
 * Edits a list of click actions through one shared set of controls. LoadControls copies the action
 * at m_nCurrent into the controls and SaveControls copies them back, so adding, deleting and
 * stepping save first, then change the list or the index, then load. UpdateControls decides from
 * the chosen action name which controls show and which accept input, and fills the target combo
 * from the open document. The action names are plain strings compared in several places, so they
 * tie the combo, the stored actions and the branches together.
 */
#include "pages/ui/display_action_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <vector>

#include "core/resource_text.h"
#include "core/string_ops.h"
#include "core/string_table.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "pages/component_action.h"
#include "pages/ui/display_pages.h"
#include "sequences/ui/sequence_edit_ctrl.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/dialog_button.h"
#include "shell/quick_sequence_expand_dlg.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Text(int id) { return Q(LoadStringResource(id)); }

// The spin control: its arrows step the page through the actions; it holds no value.
class CActionSpin : public QSpinBox {
public:
    CActionSpin(QWidget* parent, std::function<void(int)> onStep) : QSpinBox(parent), m_onStep(std::move(onStep)) {
        Named(this, CDisplayOnClickProp::kStep, "step");
        setFixedWidth(18);
        // The value stays where it starts unless someone types in the box, since stepBy below
        // never changes it.
        setRange(-1, 1);
    }
    // Replaces the usual change of value: the step count goes straight to the page. It need not be
    // 1, as Page Up passes 10, so the receiver has to limit it.
    void stepBy(int steps) override { m_onStep(steps); }
    // Both arrows stay on whatever the box holds. The default would turn one off at an end of the
    // range, though the ends of the action list are known only to the page.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<void(int)> m_onStep;
};

// The names that fill the channel combo for an action; false when it shows none.
bool ListFor(const std::string& action, std::vector<std::string>& names, int& label) {
    CControlDoc* document = nullptr;
    const bool haveDocument = GetDocument(document);
    // With no open document the pointer is null and the names stay empty, but the label is still
    // set and the result still true. The combo then shows without entries and a target can be
    // typed.
    CConnectionList* connections = haveDocument ? &document->GetConnectionList() : nullptr;
    if (action == "Start / Stop Sequence") {
        label = 60647;
        if (connections) connections->GetSequenceNames(names);
    } else if (action == "Start / Stop PID Loop") {
        label = 60648;
        if (connections) connections->GetPIDNames(names);
    } else if (action == "Start / Stop Logging Set") {
        label = 60649;
        if (connections) connections->GetLoggingNames(names);
    } else if (action == "Display Alarms") {
        label = 60650;
        std::vector<std::string> all;
        if (connections) connections->GetConnectionNames(all);
        for (std::string& name : all)
            if (name != "V") names.push_back(std::move(name));
    } else {
        // Here names and label are left untouched, so the caller may use them only after a true
        // result.
        return false;
    }
    return true;
}

// The comparison is exact, including case and the spaces around the slash in names such as "Start
// / Stop Sequence".
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name == candidate) return true;
    return false;
}

} // namespace

// These texts are what the combo shows, what is stored in m_strAction and what the branches below
// compare with. Changing one here means changing the comparisons too, and stored actions with the
// old text no longer match an entry.
const char* const CDisplayOnClickProp::kActionNames[20] = {
    "Nothing", "Toggle Between", "Set To", "Increment", "Set To Advanced", "Start / Stop Sequence",
    "Start / Stop PID Loop", "Start / Stop Logging Set", "Quick Sequence", "Submit", "Clear History",
    "Display Alarms", "Change Page", "Popup Page Modal", "Popup Page Modeless", "Close Popup", "Print Page",
    "Print Preview Page", "Print Settings", "Exit"};

CDisplayOnClickProp::CDisplayOnClickProp(CDisplayPropSheet& sheet)
    : CDisplayPage(sheet, kPageId, ResourceText(kPageId, "Action"), false), m_action(new QComboBox(this)),
      m_position(new QLabel(this)), m_spin(new CActionSpin(this, [this](int step) { OnStep(step); })),
      m_targetLabel(new QLabel(this)), m_channelCombo(new QComboBox(this)),
      m_channelBox(Named(MakeExpressionBox("target"), kTarget, "target")),
      m_valuesLabel(new QLabel(this)), m_values{new QLineEdit(this), new QLineEdit(this)},
      m_intervalLabel(new QLabel(ResourceText(kPageId, "&Interval:"), this)),
      m_interval(MakeNumberBox(this, ResourceText(kPageId, "interval"))),
      m_pagesLabel(new QLabel(ResourceText(kPageId, "&New Page(s):"), this)),
      m_pages(Named(MakeExpressionBox("pages"), kPages, "pages")),
      m_pagesHint(new QLabel(ResourceText(kPageId, "One page name per line."), this)),
      m_codePlace(new QWidget(this)), m_code(new CSequenceEditCtrl(this)),
      m_expand(new QPushButton(ResourceText(kPageId, "Expand"), this)),
      m_mouseDown(new QCheckBox(ResourceText(kPageId, "On Mouse Down"), this)) {
    Named(this, kPageId, "actionPage");
    Named(m_action, kAction, "action");
    for (const char* name : kActionNames) m_action->addItem(name);
    Named(m_position, kPosition, "position");
    Named(m_targetLabel, kTargetLabel, "targetLabel");
    m_channelCombo->setObjectName("channelCombo");
    // Editable because a target may be missing from the list, and because setEditText in
    // UpdateControls has an effect only on an editable combo.
    m_channelCombo->setEditable(true);
    m_valuesLabel->setObjectName("valuesLabel");
    m_values[0]->setObjectName("firstValue");
    m_values[1]->setObjectName("secondValue");
    m_intervalLabel->setBuddy(m_interval);
    m_pagesLabel->setObjectName("pagesLabel");
    m_pagesLabel->setBuddy(m_pages);
    // Line breaks have to be possible in this box, since SaveControls splits its text at them into
    // one page name each.
    m_pages->m_bSingleLine = false;
    m_pages->m_bEnterIsText = true;
    m_pages->m_nCompletionSources = CExpressionEdit::kListPages;
    m_pages->setFixedHeight(60);
    m_pagesHint->setObjectName("pagesHint");
    Named(m_codePlace, kCodePlace, "codePlace");
    m_code->setObjectName("code");
    m_code->SetupEditor();
    m_expand->setObjectName("expand");
    m_mouseDown->setObjectName("mouseDown");
    auto* add = new QPushButton(ResourceText(kPageId, "&Add"), this);
    add->setObjectName("add");
    auto* remove = new QPushButton(ResourceText(kPageId, "Delete"), this);
    remove->setObjectName("delete");
    connect(add, &QPushButton::clicked, this, &CDisplayOnClickProp::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CDisplayOnClickProp::OnDelete);
    connect(m_expand, &QPushButton::clicked, this, &CDisplayOnClickProp::OnExpand);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, which
    // is why LoadControls calls UpdateControls itself.
    connect(m_action, &QComboBox::activated, this, [this] { UpdateControls(); });

    auto* grid = new QGridLayout(this);
    auto* actionLabel = new QLabel(ResourceText(kPageId, "&Action:"), this);
    actionLabel->setBuddy(m_action);
    grid->addWidget(actionLabel, 0, 0);
    grid->addWidget(m_action, 0, 1, 1, 2);
    auto* navigation = new QHBoxLayout;
    navigation->addWidget(m_position);
    navigation->addWidget(m_spin);
    navigation->addWidget(add);
    navigation->addWidget(remove);
    grid->addLayout(navigation, 0, 3);
    grid->addWidget(m_targetLabel, 1, 0);
    grid->addWidget(m_channelCombo, 1, 1, 1, 3);
    grid->addWidget(m_channelBox, 2, 1, 1, 3);
    grid->addWidget(m_valuesLabel, 3, 0);
    grid->addWidget(m_values[0], 3, 1);
    grid->addWidget(m_values[1], 3, 2);
    grid->addWidget(m_intervalLabel, 4, 0);
    grid->addWidget(m_interval, 4, 1);
    grid->addWidget(m_pagesLabel, 5, 0);
    grid->addWidget(m_pages, 5, 1, 1, 3);
    grid->addWidget(m_pagesHint, 6, 1, 1, 3);
    // The code editor takes the placeholder's place, over the rows above.
    grid->addWidget(m_codePlace, 2, 0, 5, 4);
    // The editor spans rows 2 to 6, the same cells as the target box, values, interval, pages and
    // hint. A grid lets them overlap, so UpdateControls must hide those rows whenever the editor
    // shows.
    grid->addWidget(m_code, 2, 0, 5, 4);
    grid->addWidget(m_mouseDown, 7, 0, 1, 2);
    grid->addWidget(m_expand, 7, 3);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    m_codePlace->hide();
}

CDisplayOnClickProp::~CDisplayOnClickProp() {
    // The expression boxes use the sheet's formatter; they go with the page, before it.
    DeleteAllObjects(m_actions);
}

// Returns null for an index outside the list or an object of another type, and the callers then
// leave the action alone. The negative test comes first because the index is cast to an unsigned
// type afterwards.
CComponentAction* CDisplayOnClickProp::Current() const {
    if (m_nCurrent < 0 || static_cast<size_t>(m_nCurrent) >= m_actions.size()) return nullptr;
    return dynamic_cast<CComponentAction*>(m_actions[static_cast<size_t>(m_nCurrent)]);
}

// Repairs the list and the index before reading. UpdateControls comes last because it reads the
// action name from the combo and may clear the value boxes filled here.
void CDisplayOnClickProp::LoadControls() {
    if (m_actions.empty()) m_actions.push_back(new CComponentAction);
    if (m_nCurrent < 0 || static_cast<size_t>(m_nCurrent) >= m_actions.size()) m_nCurrent = 0;
    CComponentAction* action = Current();
    if (!action) return;
    // A name that is not in the list gives -1, which leaves the combo without a selection;
    // UpdateControls then enables none of the input boxes.
    m_action->setCurrentIndex(m_action->findText(Q(action->m_strAction)));
    ShowNumber(*m_interval, action->m_fIncrement);
    m_values[0]->setText(Q(action->m_strFirstValue));
    m_values[1]->setText(Q(action->m_strSecondValue));
    m_mouseDown->setChecked(action->m_nMouseDown != 0);
    const std::string target = action->m_target.GetText();
    m_channelBox->SetText(target.c_str());
    std::string pages;
    // Joins the names with line breaks and drops the last one: "A" and "B" become "A\nB\n", then
    // "A\nB". The check below is needed because pop_back on an empty string is undefined.
    for (const std::string& page : action->m_pages) pages += page + "\n";
    if (!pages.empty()) pages.pop_back();
    m_pages->SetText(pages.c_str());
    m_code->setText(Q(action->m_strCode));
    // The index counts from 0 and the text from 1, so index 1 of three actions passes 2 and 3.
    m_position->setText(Q(FormatStringResource(61003, {m_nCurrent + 1, m_actions.size()})));
    UpdateControls();
}

// Writes to the action at m_nCurrent, so it has to run before the index or the list changes;
// otherwise one action's input would land in another.
void CDisplayOnClickProp::SaveControls() {
    CComponentAction* action = Current();
    if (!action) return;
    const std::string name = m_action->currentText().toStdString();
    action->m_strAction = name;
    // Text that is no number keeps the interval already stored.
    action->m_fIncrement = static_cast<float>(ReadNumber(*m_interval, action->m_fIncrement));
    action->m_strFirstValue = m_values[0]->text().toStdString();
    action->m_strSecondValue = m_values[1]->text().toStdString();
    action->m_nMouseDown = m_mouseDown->isChecked() ? 1 : 0;
    // The target comes from the control UpdateControls shows for the name. The remaining names
    // read the combo even when it is hidden; UpdateControls has put the stored target there, so an
    // action such as "Change Page" keeps its target.
    if (IsOneOf(name, {"Toggle Between", "Set To", "Set To Advanced", "Clear History", "Increment"}))
        action->m_target.SetText(m_channelBox->GetText());
    else
        action->m_target.SetText(m_channelCombo->currentText().toStdString());
    // Other actions keep the code they had, so switching the name away and back does not lose what
    // was stored.
    if (name == "Quick Sequence") action->m_strCode = m_code->GetText();
    action->m_pages.clear();
    // Each break splits on its own, so "A\r\n B " gives "A", "" and " B ". Trimming and skipping
    // empty pieces leaves "A" and "B", and blank lines never become pages.
    for (const QString& piece : Q(m_pages->GetText()).split(QRegularExpression("[\r\n]"))) {
        const QString page = piece.trimmed();
        if (!page.isEmpty()) action->m_pages.push_back(page.toStdString());
    }
}

// Showing the page again refills the target combo, so names added to the document meanwhile
// appear.
void CDisplayOnClickProp::OnSetActive() { UpdateControls(); }

// Takes the name from the combo, not from the stored action, so it follows a choice that is not
// saved yet. Visibility separates the quick sequence from the rest; among the others, unused
// controls mostly stay in place, disabled.
void CDisplayOnClickProp::UpdateControls() {
    const std::string name = m_action->currentText().toStdString();
    const bool quick = name == "Quick Sequence";
    m_channelCombo->setVisible(false);
    m_channelBox->setVisible(!quick);
    m_targetLabel->setText(Text(quick ? 60643 : 60644));
    for (QWidget* control : std::initializer_list<QWidget*>{m_valuesLabel, m_values[0], m_values[1], m_intervalLabel,
                                                            m_interval, m_pagesLabel, m_pages, m_pagesHint})
        control->setVisible(!quick);
    m_code->setVisible(quick);
    m_expand->setVisible(quick);
    m_mouseDown->setVisible(quick);

    // Everything off, then what the action uses.
    for (QWidget* control : std::initializer_list<QWidget*>{m_channelCombo, m_channelBox, m_valuesLabel, m_values[0],
                                                            m_values[1], m_intervalLabel, m_interval, m_pagesLabel,
                                                            m_pages, m_pagesHint})
        control->setEnabled(false);
    std::vector<std::string> names;
    int listLabel = 0;
    if (quick) {
        // The code editor and its two companions only.
    } else if (IsOneOf(name, {"Toggle Between", "Set To", "Set To Advanced", "Clear History", "Increment"})) {
        m_channelBox->setEnabled(true);
        m_targetLabel->setText(Text(60644));
        if (name == "Toggle Between" || name == "Set To") {
            m_valuesLabel->setText(Text(name == ResourceText(kPageId, "Set To") ? 60646 : 60645));
            for (QWidget* control : {static_cast<QWidget*>(m_valuesLabel), static_cast<QWidget*>(m_values[0]),
                                     static_cast<QWidget*>(m_values[1])})
                control->setEnabled(true);
        } else if (name == "Set To Advanced") {
            // The cleared texts are stored by the next SaveControls, so this action ends up with
            // both values empty.
            m_values[0]->clear();
            m_values[1]->clear();
        } else if (name == "Increment") {
            m_intervalLabel->setEnabled(true);
            m_interval->setEnabled(true);
        }
    } else if (ListFor(name, names, listLabel)) {
        m_channelBox->hide();
        m_channelCombo->show();
        m_channelCombo->setEnabled(true);
        m_targetLabel->setText(Text(listLabel));
        // Without this, each call would append the same names again.
        m_channelCombo->clear();
        for (const std::string& entry : names) m_channelCombo->addItem(Q(entry));
    } else if (IsOneOf(name, {"Change Page", "Popup Page Modal", "Popup Page Modeless", "Close Popup", "Print Page",
                              "Print Preview Page"})) {
        m_pagesLabel->setText(Text(60651));
        for (QWidget* control : {static_cast<QWidget*>(m_pagesLabel), static_cast<QWidget*>(m_pages),
                                 static_cast<QWidget*>(m_pagesHint)})
            control->setEnabled(true);
    }
    // Runs for every action, after the fill, because adding entries to an empty combo selects the
    // first one. Without this step the first name would replace the stored target.
    if (CComponentAction* action = Current()) {
        const QString target = Q(action->m_target.GetText());
        const int at = m_channelCombo->findText(target);
        // A target missing from the list, such as a sequence that was since removed, is shown as
        // typed text instead of being dropped.
        if (at >= 0)
            m_channelCombo->setCurrentIndex(at);
        else
            m_channelCombo->setEditText(target);
    }
}

void CDisplayOnClickProp::OnAdd() {
    SaveControls();
    m_actions.push_back(new CComponentAction);
    // The new action is the last one: with three before, the index becomes 3.
    m_nCurrent = static_cast<int32_t>(m_actions.size()) - 1;
    LoadControls();
}

void CDisplayOnClickProp::OnDelete() {
    SaveControls();
    DeleteObjectAt(m_actions, m_nCurrent);
    if (m_actions.empty()) m_actions.push_back(new CComponentAction);
    // Deleting a middle action keeps the index, which then shows the one that followed. Deleting
    // the last of three leaves two, so index 2 moves to 1.
    if (static_cast<size_t>(m_nCurrent) >= m_actions.size()) m_nCurrent = static_cast<int32_t>(m_actions.size()) - 1;
    LoadControls();
}

void CDisplayOnClickProp::OnStep(int step) {
    SaveControls();
    // With three actions, a step of 1 from index 2 gives 3 and is held at 2. The clamp needs at
    // least one action, as an upper bound of -1 below the lower bound 0 is undefined.
    m_nCurrent = std::clamp<int32_t>(m_nCurrent + step, 0, static_cast<int32_t>(m_actions.size()) - 1);
    LoadControls();
}

// The dialog works on a copy, so cancelling leaves the editor as it was. Accepted text reaches the
// action only at the next SaveControls.
void CDisplayOnClickProp::OnExpand() {
    CQuickSequenceExpandDlg dialog(this);
    dialog.m_strText = m_code->text();
    if (dialog.exec() == QDialog::Accepted) m_code->setText(dialog.m_strText);
}
