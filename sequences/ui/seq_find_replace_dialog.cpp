#include "sequences/ui/seq_find_replace_dialog.h"
#include "core/resource_text.h"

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

CSeqFindReplaceDialog::CSeqFindReplaceDialog(bool findOnly, const std::string& find, const std::string& replacement,
                                             bool down, bool matchCase, bool wholeWord, bool regex, QWidget* owner)
    : QDialog(owner), m_findOnly(findOnly), m_find(new QLineEdit(QString::fromStdString(find), this)),
      m_matchCase(new QCheckBox(ResourceText(0, "Match &case"), this)), m_wholeWord(new QCheckBox(ResourceText(0, "Match &whole word only"), this)),
      m_regex(new QCheckBox(ResourceText(0, "Regular &expression"), this)) {
    setObjectName(QString::number(findOnly ? kFindTemplate : kReplaceTemplate));
    setWindowTitle(findOnly ? ResourceText(0, "Find") : ResourceText(0, "Replace"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    m_bRegex = regex ? 1 : 0;
    m_find->setObjectName("1152");
    m_matchCase->setObjectName("1041");
    m_matchCase->setChecked(matchCase);
    m_wholeWord->setObjectName("1040");
    m_wholeWord->setChecked(wholeWord);
    m_regex->setObjectName("1042");
    m_regex->setChecked(regex);
    connect(m_regex, &QCheckBox::toggled, this, [this](bool on) { m_bRegex = on ? 1 : 0; });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(ResourceText(0, "Fi&nd what:"), this), 0, 0);
    fields->addWidget(m_find, 0, 1);
    if (!findOnly) {
        m_replace = new QLineEdit(QString::fromStdString(replacement), this);
        m_replace->setObjectName("1153");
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
        m_up = new QRadioButton(ResourceText(0, "&Up"), direction);
        m_up->setObjectName("1056");
        m_down = new QRadioButton(ResourceText(0, "&Down"), direction);
        m_down->setObjectName("1057");
        (down ? m_down : m_up)->setChecked(true);
        auto* row = new QHBoxLayout(direction);
        row->addWidget(m_up);
        row->addWidget(m_down);
        options->addWidget(direction);
    }
    auto* buttons = new QVBoxLayout;
    auto addButton = [&](const char* text, int id) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::number(id));
        buttons->addWidget(button);
        return button;
    };
    QPushButton* next = addButton("&Find Next", 1);
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &CSeqFindReplaceDialog::FindNextRequested);
    if (!findOnly) {
        connect(addButton("&Replace", 1024), &QPushButton::clicked, this, &CSeqFindReplaceDialog::ReplaceRequested);
        connect(addButton("Replace &All", 1025), &QPushButton::clicked, this,
                &CSeqFindReplaceDialog::ReplaceAllRequested);
    }
    connect(addButton("Cancel", 2), &QPushButton::clicked, this, &QDialog::close);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(options, 1);
    layout->addLayout(buttons);
}

std::string CSeqFindReplaceDialog::FindString() const {
    return m_find->text().toStdString();
}

std::string CSeqFindReplaceDialog::ReplaceString() const {
    return m_replace ? m_replace->text().toStdString() : std::string();
}

bool CSeqFindReplaceDialog::SearchDown() const {
    return !m_up || !m_up->isChecked();
}

bool CSeqFindReplaceDialog::MatchCase() const {
    return m_matchCase->isChecked();
}

bool CSeqFindReplaceDialog::MatchWholeWord() const {
    return m_wholeWord->isChecked();
}

void CSeqFindReplaceDialog::closeEvent(QCloseEvent* event) {
    emit Closing();
    QDialog::closeEvent(event);
}

void CSeqFindReplaceDialog::reject() {
    close();
}
