#pragma once
#include "shell/help_dialog.h"

class QFrame;

// "Configure Brennick IDs": the modal dialog in which the attached units are listed and
// given new local IDs. So far it holds the place of the unit list (object name "1152")
// and closes with OK or Cancel; the list, with its refresh and store, comes with the
// units' driver library.
class CBrennickIDsDlg : public CHelpDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 26077;

    explicit CBrennickIDsDlg(QWidget* parent = nullptr);

    QFrame* UnitList() const { return m_units; }

private:
    QFrame* m_units;
};
