#pragma once
#include <string>
#include <vector>

#include "shell/help_dialog.h"

class QListWidget;

// "Channels:": the user picks, from the names given, the channels a blanking of history
// applies to. The list shows the names sorted and all selected; OK hands back the selected
// ones in list order, Cancel leaves the selection as it was.
class CChannelsDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int { kDialogId = 26050, kList = 1141 };

    explicit CChannelsDlg(QWidget* parent = nullptr);

    // Filled by the caller before the dialog runs.
    std::vector<std::string> m_inputNames;
    // Filled when the dialog closes with OK.
    std::vector<std::string> m_selectedNames;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* m_list;
};
