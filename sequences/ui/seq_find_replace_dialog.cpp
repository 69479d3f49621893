/*
 * Builds a modeless find or replace dialog that does no searching itself. Its buttons emit request
 * signals, and the getters give the text and options as they stand at that moment. One flag
 * chooses between two shapes: the find shape has a direction group, the replace shape a second
 * text field and two more buttons. Cancel, Escape and the title bar all end in closeEvent, which
 * announces the close before the dialog deletes itself.
 */
#include "sequences/ui/seq_find_replace_dialog.h"
#include "core/resource_text.h"
#include "shell/control_id.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Widgets of the other shape are not created: m_replace exists only in the replace shape, m_up and
// m_down only in the find shape. Code using them has to test for null, as the getters do.
CSeqFindReplaceDialog::CSeqFindReplaceDialog(bool findOnly, const std::string& find, const std::string& replacement,
                                             bool down, bool matchCase, bool wholeWord, bool regex, QWidget* owner)
    : QDialog(owner), m_findOnly(findOnly), m_find(new QLineEdit(QString::fromStdString(find), this)),
      m_matchCase(new QCheckBox(ResourceText(0, "Match &case"), this)), m_wholeWord(new QCheckBox(ResourceText(0, "Match &whole word only"), this)),
      m_regex(new QCheckBox(ResourceText(0, "Regular &expression"), this)) {
    if (findOnly)
        Named(this, kFindTemplate, "find");
    else
        Named(this, kReplaceTemplate, "replace");
    setWindowTitle(findOnly ? ResourceText(0, "Find") : ResourceText(0, "Replace"));
    setModal(false);
    // The dialog is destroyed after closing, so whoever keeps a pointer to it has to drop it on
    // Closing.
    setAttribute(Qt::WA_DeleteOnClose);
    m_bRegex = regex ? 1 : 0;
    Named(m_find, kFind, "findWhat");
    Named(m_matchCase, kMatchCase, "matchCase");
    m_matchCase->setChecked(matchCase);
    Named(m_wholeWord, kWholeWord, "wholeWord");
    m_wholeWord->setChecked(wholeWord);
    Named(m_regex, kRegex, "regularExpression");
    m_regex->setChecked(regex);
    // m_bRegex mirrors the box as 0 or 1. It is connected after the box got its first state, which
    // is why m_bRegex is also set directly above.
    connect(m_regex, &QCheckBox::toggled, this, [this](bool on) { m_bRegex = on ? 1 : 0; });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(ResourceText(0, "Fi&nd what:"), this), 0, 0);
    fields->addWidget(m_find, 0, 1);
    if (!findOnly) {
        m_replace = new QLineEdit(QString::fromStdString(replacement), this);
        Named(m_replace, kReplace, "replaceWith");
        fields->addWidget(new QLabel(ResourceText(0, "Re&place with:"), this), 1, 0);
        fields->addWidget(m_replace, 1, 1);
    }
    auto* options = new QVBoxLayout;
    options->addLayout(fields);
    options->addWidget(m_wholeWord);
    options->addWidget(m_matchCase);
    options->addWidget(m_regex);
    if (findOnly) {
        auto* direction = new QGroupBox(ResourceText(0, "Direction"), this);
        // Both radio buttons have the group box as parent, which makes them exclude each other.
        m_up = new QRadioButton(ResourceText(0, "&Up"), direction);
        Named(m_up, kUp, "up");
        m_down = new QRadioButton(ResourceText(0, "&Down"), direction);
        Named(m_down, kDown, "down");
        (down ? m_down : m_up)->setChecked(true);
        auto* row = new QHBoxLayout(direction);
        row->addWidget(m_up);
        row->addWidget(m_down);
        options->addWidget(direction);
    }
    auto* buttons = new QVBoxLayout;
    auto addButton = [&](const char* text, int id, const char* name) {
        auto* button = Named(new QPushButton(text, this), id, name);
        buttons->addWidget(button);
        return button;
    };
    QPushButton* next = addButton("&Find Next", kFindNext, "findNext");
    // Pressing Enter in a text field triggers Find Next.
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &CSeqFindReplaceDialog::FindNextRequested);
    if (!findOnly) {
        connect(addButton("&Replace", kReplaceOne, "replaceOne"), &QPushButton::clicked, this,
                &CSeqFindReplaceDialog::ReplaceRequested);
        connect(addButton("Replace &All", kReplaceAll, "replaceAll"), &QPushButton::clicked, this,
                &CSeqFindReplaceDialog::ReplaceAllRequested);
    }
    // Goes through close() so that Closing is emitted here as well.
    connect(addButton("Cancel", kCancel, "cancel"), &QPushButton::clicked, this, &QDialog::close);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    // The stretch of 1 gives extra width to the fields, while the button column keeps its size.
    layout->addLayout(options, 1);
    layout->addLayout(buttons);
}

std::string CSeqFindReplaceDialog::FindString() const {
    return m_find->text().toStdString();
}

std::string CSeqFindReplaceDialog::ReplaceString() const {
    // Empty in the find shape, which has no such field.
    return m_replace ? m_replace->text().toStdString() : std::string();
}

bool CSeqFindReplaceDialog::SearchDown() const {
    // Without the direction buttons, in the replace shape, the search goes down whatever the
    // constructor was given for it.
    return !m_up || !m_up->isChecked();
}

bool CSeqFindReplaceDialog::MatchCase() const {
    return m_matchCase->isChecked();
}

bool CSeqFindReplaceDialog::MatchWholeWord() const {
    return m_wholeWord->isChecked();
}

void CSeqFindReplaceDialog::closeEvent(QCloseEvent* event) {
    // Accepted here rather than handed to the dialog's own close handling, which would
    // call reject() again inside this close: a nested close is refused, the event is then
    // ignored and the dialog stayed on screen after its editor had let it go.
    emit Closing();
    // Closing has been emitted by now, while the widgets still existed, so a receiver could read
    // the last settings through the getters.
    event->accept();
}

void CSeqFindReplaceDialog::reject() {
    close(); // Escape closes (and so deletes) the dialog like Cancel and the title bar
}
