#pragma once
#include <QString>
#include <cstdint>
#include <string>

#include "shell/controls/color_button.h"
#include "shell/help_dialog.h"
#include "shell/preference_values.h"

class QCheckBox;
class QFontComboBox;
class QLineEdit;

// "Preferences": the editors' colours and fonts, white-on-black editing, the alert
// options and the (hidden) sequence loop check. The value members are set before the
// dialog runs and read after; the font settings are read when it opens and stored by its
// OK. Controls have readable names and keep their ids.
class CPreferencesDlg : public CHelpDialog {
    Q_OBJECT

public:
    enum EControl : int {
        kGridFontSize = 1016,
        kSequenceFontSize = 1017,
        kGridFont = 1047,
        kSequenceFont = 1048,
        kLoopCheck = 1059,
        kSyntaxColor = 1060,
        kLoopCheckTotal = 1061,
        kWhiteOnBlack = 1064,
        // The colour buttons, in the order of SPreferenceValues::EColor.
        kGenericColor = 1075,
        kOperatorColor = 1076,
        kNumberColor = 1077,
        kStringColor = 1078,
        kCommentColor = 1079,
        kGenericBackground = 1080,
        kNumberBackground = 1082,
        kStringBackground = 1083,
        kInvalidBackground = 1084,
        kAlertFlash = 1613,
        kAllAlerts = 1614,
    };
    explicit CPreferencesDlg(QWidget* parent = nullptr);

    uint32_t m_colors[SPreferenceValues::kColorCount] = {};
    int32_t m_bSyntaxColor = 1;
    int32_t m_bSequenceLoopCheck = 0;
    int32_t m_nSequenceLoopCheckTotal = 100;
    int32_t m_bAlertFlash = 1;
    int32_t m_bAllAlerts = 0;
    std::string m_strGridFont;
    int32_t m_nGridFontSize = 8;
    std::string m_strSeqFont;
    int32_t m_nSeqFontSize = 10;
    int32_t m_bWhiteOnBlack = 0;

    // Reads the controls, stores the font settings, and closes when every field held a
    // valid value.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    // The framework's data-exchange message for a field that is not a whole number.
    virtual void ShowMessage(const QString& text);

private:
    void OnInitDialog();
    void ShowValues();
    // Takes the controls into the members in order; at a size field that holds no whole
    // number it reports, puts the focus there and answers false, leaving the members after
    // it as they were.
    bool ReadControls();

    bool m_initialised = false;
    CColorButton* m_colorButtons[SPreferenceValues::kColorCount];
    QCheckBox* m_syntaxColor;
    QCheckBox* m_loopCheck;
    QLineEdit* m_loopCheckTotal;
    QCheckBox* m_alertFlash;
    QCheckBox* m_allAlerts;
    QFontComboBox* m_gridFont;
    QLineEdit* m_gridFontSize;
    QFontComboBox* m_seqFont;
    QLineEdit* m_seqFontSize;
    QCheckBox* m_whiteOnBlack;
};

// The Preferences command: the dialog on the program-wide values and the alert setting;
// on OK the program-wide values take the dialog's and are stored. Cancel changes nothing.
void OnPreferences(QWidget* parent);
// The same on a dialog the caller made.
void RunPreferences(CPreferencesDlg& dialog);
