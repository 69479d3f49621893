#pragma once
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "shell/help_dialog.h"

class CDisplayColorProp;
class CDisplayLocationProp;
class CDisplayMainProp;
class CDisplayOnClickProp;
class CDisplaySizeProp;
class CDisplaySplitProp;
class CDisplayPropSheet;
class CExpressionEdit;
class CExpressionFormater;
class QPushButton;

// A page of the display property sheet. The component fills the page's fields before the
// sheet runs and reads them back after OK; the page copies them into its controls when it
// is first shown and back into the fields when the user leaves it (another tab, or OK
// while it is the one shown). Pages but the action page carry two hidden buttons, "&<<"
// and ">&>", whose keys show the previous and next page, wrapping around.
class CDisplayPage : public QWidget {
    Q_OBJECT

public:
    CDisplayPage(CDisplayPropSheet& sheet, int dialogId, const QString& caption, bool pageButtons = true);

    // Fields into controls, once, when the page is first shown.
    virtual void LoadControls() {}
    // Controls into fields.
    virtual void SaveControls() {}
    // Each time the page becomes the one shown (after the first load).
    virtual void OnSetActive() {}

    // The tab's caption.
    virtual QString Caption() const { return m_caption; }
    CDisplayPropSheet& Sheet() const { return m_sheet; }
    bool Loaded() const { return m_bLoaded; }

    // An expression box as the pages make them: one line, the sheet's formatter; named
    // after its control id. It gets the sheet's completion lists when the page loads.
    CExpressionEdit* MakeExpressionBox(const QString& objectName);

private:
    friend class CDisplayPropSheet;
    CDisplayPropSheet& m_sheet;
    QString m_caption;
    bool m_bLoaded = false;
};

// The properties dialog of a display component: one sheet holding every page a display
// component may need, of which each component's EditProperties adds the ones its kind uses
// (AddSheetPage), copies its settings into their fields, runs the sheet and, on OK, copies
// them back. OK and Cancel, no Apply. The pages of single kinds are made by their kinds
// and put into their slots (SetKindPage); the sheet owns every page.
class CDisplayPropSheet : public CHelpPropertySheet {
    Q_OBJECT

    // Made before the pages, whose expression boxes use it.
    std::unique_ptr<CExpressionFormater> m_formater;

public:
    // The slots of the pages that belong to one kind of component.
    enum EKindPage { kSymbolPage, kDescriptiveTextPage, kEditBoxPage, kDateTimePage, kPanelPage, kTextPage,
                     kButtonPage, kKindPageCount };

    // The caption as a string id or as text; the page shown first by its index.
    CDisplayPropSheet(int captionId, QWidget* parent = nullptr, int firstPage = 0);
    CDisplayPropSheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);
    ~CDisplayPropSheet() override;

    // Adds the page as the last tab.
    void AddSheetPage(CDisplayPage* page);
    // The page of a kind's slot (the sheet takes it), or the one put there, or null.
    void SetKindPage(EKindPage slot, CDisplayPage* page);
    CDisplayPage* KindPage(EKindPage slot) const { return m_kindPages[slot]; }
    // Shows the page before or after this one, wrapping around.
    void ShowNeighbour(const CDisplayPage& page, int step);

    // The two completion lists the expression boxes of the pages are given.
    std::vector<std::string> m_arTexts1;
    std::vector<std::string> m_arTexts2;

    // The common pages (owned by the sheet).
    CDisplayColorProp* const m_colorPage;
    CDisplayColorProp* const m_colorPage2;
    CDisplayLocationProp* const m_locationPage;
    CDisplayMainProp* const m_mainPage;
    CDisplayOnClickProp* const m_actionPage;
    CDisplaySizeProp* const m_sizePage;
    CDisplaySplitProp* const m_splitPage;

    CExpressionFormater& Formater() { return *m_formater; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Activate(int index);

    std::array<CDisplayPage*, kKindPageCount> m_kindPages{};
    int m_nFirstPage;
    bool m_bStarted = false;
    CDisplayPage* m_pCurrent = nullptr;
};
