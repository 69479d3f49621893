#pragma once
#include <QWidget>
#include <string>
#include <vector>

#include "shell/controls/data_grid.h"

class CArchive;
class CDocExposer;
class QTimer;

// The table of the watch pane: 100 rows of an expression (column 0, edited by the user)
// and its value (column 1, read-only). The texts are the document's watch expressions:
// the grid shows what the document carries and gives it every change, so a document that
// is saved, with or without the pane, keeps them. GUI thread only.
class CWatchGrid : public CDataGrid {
    Q_OBJECT

public:
    static constexpr int kColumnWidth = 295;

    explicit CWatchGrid(QWidget* parent = nullptr);

    // Once; later calls do nothing.
    void OnSetup() override;
    // Takes the document's texts when they changed, then compiles and evaluates every row
    // (in the paused sequence's function while one is paused in the debugger, else in the
    // document) and shows each value or error. Nothing without a document.
    void Refresh();
    // An edited expression is evaluated at once in m_pEvalScope (the document without
    // one) and given to the document; the edit is always accepted.
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;
    // A sort by a heading reorders the document's texts too.
    void OnTopHeadingClick(int column, int row, bool buttonDown) override;

    // The texts of the rows, in order.
    std::vector<std::string> Texts() const;
    // Shows the texts (rows after the last empty) and gives them to the document.
    void SetTexts(const std::vector<std::string>& texts);

    // Where a freshly edited expression is evaluated (not owned); null: the document.
    CDocExposer* m_pEvalScope = nullptr;
    int m_bSetUp = 0;

private:
    // Shows the document's texts when they differ from those last shown.
    void TakeDocumentTexts();
    // Gives the rows' texts to the document.
    void StoreDocumentTexts();

    std::vector<std::string> m_shown; // the document's texts as last shown or stored
};

// The "Watch" pane: the watch grid (id 149) filling it, refreshed every 500 ms (timer
// 139) while the pane is visible; a hidden pane evaluates nothing, and its timer stops.
class CWatchBar : public QWidget {
    Q_OBJECT

public:
    enum EControl : int { kGridId = 149 };
    static constexpr int kRefreshTimer = 139, kRefreshPeriod = 500;

    explicit CWatchBar(QWidget* parent = nullptr);

    // One tick of timer 139: a refresh while the pane is visible.
    void OnTimer();
    // Writes or reads the pane's list in its archive form (sequences/watch_list.h).
    void Serialize(CArchive& ar);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    CWatchGrid* m_grid;
    QTimer* m_timer;
};
