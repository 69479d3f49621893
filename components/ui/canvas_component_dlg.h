#pragma once
#include <string>

#include "shell/help_dialog.h"

class CSequenceEditCtrl;

// "Canvas Component Properties": the canvas's paint code in a script editor. The caller
// sets m_strText before exec() and reads it after OK.
class CCanvasComponentDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kEditor = 1057 };

    explicit CCanvasComponentDlg(QWidget* parent = nullptr);
    void accept() override;

    std::string m_strText;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CSequenceEditCtrl* m_editor;
    bool m_bLoaded = false;
};
