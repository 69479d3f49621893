#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class CExpressionEdit;
class CExpressionFormater;
class QComboBox;

// "Quick Add Trace": a Y expression, an X expression ("Time" to start with) and one of the
// offered axis titles, for a trace the graph appends.
class CQuickAddTraceDlg : public QDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialog = 163, kY = 1056, kAxis = 1076, kX = 1132 };

    explicit CQuickAddTraceDlg(QWidget* parent = nullptr);
    ~CQuickAddTraceDlg() override;

    std::string m_strYExpression;
    std::string m_strXExpression = "Time";
    std::string m_strAxisName;
    // Filled by the caller before the dialog runs; the first is preselected.
    std::vector<std::string> m_axisNames;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<CExpressionFormater> m_formater;
    CExpressionEdit* m_y;
    CExpressionEdit* m_x;
    QComboBox* m_axis;
    bool m_filled = false;
};
