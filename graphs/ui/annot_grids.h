#pragma once
#include "core/object_clone.h"
#include "graphs/annotations.h"
#include "graphs/axis.h"
#include "shell/controls/data_grid.h"

class CExpressionEdit;

// What both annotation grids share: the colour cells, the expression column edited in the
// owning page's expression box, and the page's working axes. Until the page is set
// (SetPage), the set-up makes the fonts only, no edit starts, and the line grid's choices
// and new-row defaults do nothing.
class CAnnotGridBase : public CDataGrid {
    Q_OBJECT

public:
    explicit CAnnotGridBase(QWidget* parent = nullptr);

    // The page's expression box (edits the expression cells over them) and the working
    // axes whose titles the line grid offers.
    void SetPage(CExpressionEdit* editor, const CTypedObArray<CAxis>* axes);
    bool HasPage() const { return m_editor != nullptr; }
    bool OnEditStart(int column, int row) override;
    bool OnEditFinish(int column, int row, const std::string& text, bool cancelled) override;
    // Stores what the expression box holds into its cell when it is open.
    void CommitExpressionBox();

protected:
    // The columns: count, widths, the colour and expression columns, and their headings.
    void SetUpColumns(const std::vector<int>& widths, const std::vector<int>& headings, int colorColumn);
    // Ends an open edit (the box's or the grid's own) before the rows are read.
    void EndEditing();

    CExpressionEdit* m_editor = nullptr;
    const CTypedObArray<CAxis>* m_axes = nullptr;

private:
    CColorCellType m_colorCellType;
    CGridCellType m_expressionCellType; // edited in the page's box
    int m_nExpressionCellType = -1;
};

// The axis annotations: expression, text, colour. Rows without an expression or a text
// are dropped when saving.
class CAxisAnnotGrid : public CAnnotGridBase {
    Q_OBJECT

public:
    explicit CAxisAnnotGrid(QWidget* parent = nullptr);
    ~CAxisAnnotGrid() override;

    void OnSetup() override;
    void LoadAnnotations();
    void SaveAnnotations();

    CTypedObArray<CAxisAnnotation> m_annotations; // owned
};

// The line annotations: expression, text, axis title, line style, colour. Rows without an
// expression are dropped when saving; a style text that names none keeps the default.
class CLineAnnotGrid : public CAnnotGridBase {
    Q_OBJECT

public:
    explicit CLineAnnotGrid(QWidget* parent = nullptr);
    ~CLineAnnotGrid() override;

    void OnSetup() override;
    void LoadAnnotations();
    void SaveAnnotations();
    // The Axis choices from the working axes' titles, for every row.
    void RefreshAxisChoices();
    // A new row reads the first working axis's title, "Dashed Line" and red.
    void AddRow(bool append) override;

    CTypedObArray<CLineAnnotation> m_annotations; // owned
};
