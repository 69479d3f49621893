/*
 * Shows the properties shared by the selected components in a grid, with a name box above it, and
 * writes edits back to the whole selection. ShowProperties gathers the members, fills the grid and
 * remembers names and options in lists that run parallel to the grid's rows. A change in the grid
 * comes back as a row index, which OnPropertyChanged looks up in those lists. The name box takes a
 * separate path and renames when it loses the focus. Both paths end by marking the document as
 * modified.
 */
#include "pages/ui/properties_bar.h"

#include <QActionGroup>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "core/exposer.h"
#include "core/string_ops.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "expr/value.h"
#include "pages/ui/property_grid.h"
#include "shell/control_id.h"

namespace {

constexpr int kNameHeight = 18;

// Does nothing when there is no document to be had, so callers need not check first.
void MarkDocumentModified() {
    CControlDoc* document = nullptr;
    if (GetDocument(document)) document->SetModifiedFlag(1);
}

// The name box: losing the focus, it has the bar rename the selection.
class CNameBox : public QLineEdit {
public:
    CNameBox(QWidget* parent, std::function<void()> onKillFocus)
        : QLineEdit(parent), m_onKillFocus(std::move(onKillFocus)) {}

protected:
    void focusOutEvent(QFocusEvent* event) override {
        // The base class finishes its own handling first, so the rename sees a box that has
        // already settled.
        QLineEdit::focusOutEvent(event);
        m_onKillFocus();
    }

private:
    std::function<void()> m_onKillFocus;
};

} // namespace

CPropertiesBar::CPropertiesBar(QWidget* parent)
    : QWidget(parent), m_name(new CNameBox(this, [this] { OnNameKillFocus(); })), m_toolbar(new QToolBar(this)),
      m_grid(new CPropertyGrid(this)) {
    setObjectName("CPropertiesBar");
    Named(m_name, kName, "name");
    m_name->setFixedHeight(kNameHeight);
    Named(m_toolbar, kToolbar, "toolbar");
    Named(m_grid, kGrid, "grid");
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setStyleSheet("QToolBar { border: 0px; }");

    // An action group is exclusive by default, so checking one of the two sort orders unchecks the
    // other.
    auto* group = new QActionGroup(this);
    const auto addCommand = [&](int id, QStyle::StandardPixmap icon, const char* prompt, const char* tip) {
        QAction* action = NamedAfter(m_toolbar->addAction(style()->standardIcon(icon), tip), id, tip);
        action->setStatusTip(prompt);
        action->setToolTip(tip);
        action->setCheckable(true);
        group->addAction(action);
        return action;
    };
    QAction* byCategory = addCommand(kByCategory, QStyle::SP_FileDialogDetailedView,
                                     "Display properties list sorted by category", "By Category");
    QAction* alphabetical = addCommand(kAlphabetical, QStyle::SP_FileDialogListView,
                                       "Display properties list sorted alphabetically", "Alphabetical");
    // Checking an action in code does not emit triggered, so this only sets the button's look and
    // does not call the grid.
    byCategory->setChecked(true);
    connect(byCategory, &QAction::triggered, this, [this] { m_grid->SetAlphabetic(false); });
    connect(alphabetical, &QAction::triggered, this, [this] { m_grid->SetAlphabetic(true); });
    connect(m_grid, &CPropertyGrid::PropertyChanged, this, &CPropertiesBar::OnPropertyChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_name);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_grid, 1);
    // Giving the focus to the bar passes it on to the grid and not to the name box.
    setFocusProxy(m_grid);
}

// The list is built on first use and then kept for the life of the bar, so fonts installed later
// do not appear in it.
const std::vector<std::string>& CPropertiesBar::FontFaces() {
    if (m_arFontFaces.empty()) {
        for (const QString& family : QFontDatabase::families()) m_arFontFaces.push_back(family.toStdString());
        std::sort(m_arFontFaces.begin(), m_arFontFaces.end());
    }
    return m_arFontFaces;
}

// The components are not owned and stay referenced until the next Clear, so they must outlive
// that. With several selected, the name and values shown are those of the first.
void CPropertiesBar::ShowProperties(const std::vector<CExposer*>& selection) {
    Clear(nullptr);
    if (selection.empty()) return;
    CExposer& first = *selection.front();
    m_name->setText(QString::fromStdString(first.GetName()));
    m_name->setModified(false);

    std::vector<std::string> names;
    std::vector<std::unique_ptr<CValue>> values;
    std::array<std::vector<std::string>, 5> texts; // category, description, kind, options, option values
    first.GetAllMembers(names, values, texts);
    // Only what every selected component has.
    std::vector<bool> shared(names.size(), true);
    // Members of the first component are struck out when another lacks them: Width, Height and
    // Color against Width and Color leaves Height out. With a single component the loop does not
    // run and everything stays.
    for (size_t c = 1; c < selection.size(); ++c) {
        std::vector<std::string> theirs;
        std::vector<std::unique_ptr<CValue>> theirValues;
        std::array<std::vector<std::string>, 5> theirTexts;
        selection[c]->GetAllMembers(theirs, theirValues, theirTexts);
        for (size_t i = 0; i < names.size(); ++i)
            if (shared[i] && std::none_of(theirs.begin(), theirs.end(),
                                          [&](const std::string& name) { return IsSameName(name, names[i]); }))
                shared[i] = false;
    }

    std::vector<SGridProperty> properties;
    for (size_t i = 0; i < names.size(); ++i) {
        // Names, values and texts share one index, so members that are not shared are skipped here
        // and not erased from the lists.
        if (!shared[i]) continue;
        SGridProperty property;
        property.name = names[i];
        property.category = texts[0][i];
        property.description = texts[1][i];
        property.kind = texts[2][i];
        property.options = texts[3][i];
        property.optionValues = texts[4][i];
        property.text = values[i]->GetString();
        property.number = values[i]->GetNumber();
        if (property.kind == "font") property.fontFaces = FontFaces();
        // These lists must grow in step with properties, because the grid reports a change by its
        // row alone.
        m_arNames.push_back(property.name);
        m_arOptions.push_back(property.options);
        m_arOptionValues.push_back(property.optionValues);
        properties.push_back(std::move(property));
    }
    m_grid->SetProperties(std::move(properties));
    // The selection is stored last: while the grid and name box are being filled it is empty, so a
    // change reported then is ignored by the handlers.
    m_selection = selection;
}

// The argument is not used and the answer is always true. Emptying the selection also disarms both
// edit handlers, which return early without one.
bool CPropertiesBar::Clear(void*) {
    m_selection.clear();
    m_arNames.clear();
    m_arOptions.clear();
    m_arOptionValues.clear();
    m_grid->RemoveAll();
    m_name->clear();
    return true;
}

void CPropertiesBar::OnPropertyChanged(int index, const QString& text) {
    if (m_selection.empty() || index < 0 || static_cast<size_t>(index) >= m_arNames.size()) return;
    const size_t at = static_cast<size_t>(index);
    std::string value = text.toStdString();
    // A choice from a list is written as the value at its position.
    const std::string& kind = m_grid->Properties()[at].kind;
    const bool hasOptions = kind == "font" || kind == "options" || kind == "option";
    if (hasOptions && !m_arOptions[at].empty()) {
        // A property without separate values writes the option text itself. With options Small and
        // Large and values 1 and 2, choosing Large matches position 1 and writes 2.
        const std::string& values = m_arOptionValues[at].empty() ? m_arOptions[at] : m_arOptionValues[at];
        for (size_t i = 0; i < kMaxPropertyOptions; ++i) {
            const std::string option = ListEntry(m_arOptions[at], i);
            // The first empty entry ends the list. If no option matches, the text is written as it
            // was entered.
            if (option.empty()) break;
            if (IsSameName(option, value)) {
                value = ListEntry(values, i);
                break;
            }
        }
    }
    for (CExposer* component : m_selection) component->SetMemberText(m_arNames[at], value);
    MarkDocumentModified();
}

void CPropertiesBar::OnNameKillFocus() {
    // Only typing marks the box as modified, so passing through it with the focus renames nothing.
    if (!m_name->isModified() || m_selection.empty()) return;
    // The mark is taken off before renaming, so losing the focus again without further typing does
    // not repeat it.
    m_name->setModified(false);
    const std::string name = m_name->text().toStdString();
    // With several components selected, each one receives the same name.
    for (CExposer* component : m_selection) component->SetName(name);
    MarkDocumentModified();
}
