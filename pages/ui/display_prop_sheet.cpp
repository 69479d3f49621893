/*
 * Carries a component's settings between the fields of the sheet's pages and their controls, a
 * page at a time. The first showing of the sheet picks the start tab and calls Activate; from then
 * on tab changes pass through Activate too, which saves the page being left before it loads the
 * next. m_bStarted keeps that path shut while tabs are added and while the sheet is destroyed.
 * Fields and completion lists must be filled before a page is first shown, since LoadControls runs
 * once for a page.
 */
#include "pages/ui/display_prop_sheet.h"

#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

#include "core/string_table.h"
#include "pages/ui/display_action_page.h"
#include "pages/ui/display_color_page.h"
#include "pages/ui/display_pages.h"
#include "shell/control_id.h"
#include "shell/controls/expression_edit.h"
#include "shell/controls/expression_formater.h"
#include "shell/ui_text.h"

CDisplayPage::CDisplayPage(CDisplayPropSheet& sheet, int dialogId, const QString& caption, bool pageButtons)
    : QWidget(&sheet), m_sheet(sheet), m_caption(caption) {
    // The derived page gives itself its readable name.
    setProperty(kControlIdProperty, dialogId);
    // An explicitly hidden child is not shown along with its parent, so a page that is not added
    // as a tab stays out of sight.
    hide();
    if (!pageButtons) return;
    // Hidden: only their keys show the neighbouring pages.
    const auto addButton = [this](const char* text, const char* name, const char* key, int step) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, step] { m_sheet.ShowNeighbour(*this, step); });
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Pages share the same two keys; limiting them to the page that holds the focus keeps them
        // from becoming ambiguous.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    };
    addButton("&<<", "previous", "Alt+<", -1);
    addButton(">&>", "next", "Alt+>", 1);
}

CExpressionEdit* CDisplayPage::MakeExpressionBox(const QString& objectName) {
    auto* box = new CExpressionEdit(this);
    box->setObjectName(objectName);
    box->m_bSingleLine = true;
    box->Initialize(false);
    box->SetFormater(&m_sheet.Formater());
    box->setFixedHeight(22);
    return box;
}

CDisplayPropSheet::CDisplayPropSheet(int captionId, QWidget* parent, int firstPage)
    : CDisplayPropSheet(QString::fromStdString(LoadStringResource(captionId)), parent, firstPage) {}

// The pages are built while the sheet is still under construction: m_kindPages, m_nFirstPage,
// m_bStarted and m_pCurrent have no values yet, so a page's constructor must not rely on them.
CDisplayPropSheet::CDisplayPropSheet(const QString& caption, QWidget* parent, int firstPage)
    : CHelpPropertySheet(parent), m_formater(std::make_unique<CExpressionFormater>()), m_colorPage(new CDisplayColorProp(*this)),
      m_colorPage2(new CDisplayColorProp(*this)), m_locationPage(new CDisplayLocationProp(*this)),
      m_mainPage(new CDisplayMainProp(*this)), m_actionPage(new CDisplayOnClickProp(*this)),
      m_sizePage(new CDisplaySizeProp(*this)), m_splitPage(new CDisplaySplitProp(*this)), m_nFirstPage(firstPage) {
    setObjectName("CDisplayPropSheet");
    setWindowTitle(caption);
    m_formater->LoadKeywords();
    connect(Tabs(), &QTabWidget::currentChanged, this, [this](int index) {
        if (m_bStarted) Activate(index);
    });
}

CDisplayPropSheet::~CDisplayPropSheet() {
    // Tabs removed on the way are no page changes.
    m_bStarted = false;
    m_pCurrent = nullptr;
    // The pages' expression boxes use the formatter: they go first.
    const QList<CDisplayPage*> pages = findChildren<CDisplayPage*>();
    // This reaches pages that were not added as tabs as well. A deleted widget leaves its parent's
    // child list, so the base destructor does not delete it again.
    for (CDisplayPage* page : pages) delete page;
}

void CDisplayPropSheet::AddSheetPage(CDisplayPage* page) {
    AddPage(page, ResourceText(ControlIdOf(page), page->Caption()));
    // The pages are made hidden; the tab control shows the current one, and only that one:
    // a page shown besides it lies under it and draws through its gaps.
    page->setVisible(page == Tabs()->currentWidget());
}

void CDisplayPropSheet::SetKindPage(EKindPage slot, CDisplayPage* page) {
    // Does nothing for a slot that is still null. The new page must not be the one already in the
    // slot, or the slot would keep a deleted page.
    delete m_kindPages[slot];
    m_kindPages[slot] = page;
}

void CDisplayPropSheet::ShowNeighbour(const CDisplayPage& page, int step) {
    const int count = Tabs()->count();
    const int at = Tabs()->indexOf(const_cast<CDisplayPage*>(&page));
    if (count == 0 || at < 0) return;
    // Adding count keeps the remainder from being negative: with 3 tabs, step -1 from tab 0 gives
    // -1, then 2, the last tab.
    Tabs()->setCurrentIndex(((at + step) % count + count) % count);
}

void CDisplayPropSheet::Activate(int index) {
    // Saving comes before loading, because a page may write into another page's fields on saving,
    // as the main and size pages do.
    if (m_pCurrent && m_pCurrent->m_bLoaded) m_pCurrent->SaveControls();
    m_pCurrent = qobject_cast<CDisplayPage*>(Tabs()->widget(index));
    if (!m_pCurrent) return;
    if (!m_pCurrent->m_bLoaded) {
        m_pCurrent->m_bLoaded = true;
        for (CExpressionEdit* box : m_pCurrent->findChildren<CExpressionEdit*>()) {
            box->m_replacements = m_arTexts1;
            box->m_placeholders = m_arTexts2;
        }
        m_pCurrent->LoadControls();
    }
    m_pCurrent->OnSetActive();
    Tabs()->setTabText(index, m_pCurrent->Caption());
}

void CDisplayPropSheet::showEvent(QShowEvent* event) {
    if (!m_bStarted) {
        // Set before the tab is chosen, or the change signal would be ignored. When the wanted tab
        // is already current no signal comes, hence the direct call of Activate.
        m_bStarted = true;
        const int first = m_nFirstPage >= 0 && m_nFirstPage < Tabs()->count() ? m_nFirstPage : 0;
        if (Tabs()->currentIndex() != first)
            Tabs()->setCurrentIndex(first);
        else
            Activate(first);
    }
    CHelpPropertySheet::showEvent(event);
}

void CDisplayPropSheet::accept() {
    // The other pages were saved when the user left them; a page that was not shown keeps the
    // fields its caller filled.
    if (m_pCurrent && m_pCurrent->m_bLoaded) m_pCurrent->SaveControls();
    CHelpPropertySheet::accept();
}
