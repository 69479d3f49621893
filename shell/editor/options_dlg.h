#pragma once
#include <QDialog>
#include <array>
#include <string>

#include "shell/editor/colored_rtf.h"
#include "shell/editor/edit_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

// The twenty colours the colour box offers, in order.
extern const std::array<uint32_t, 20> kOptionsPalette;
// The palette entry nearest to the colour (smallest sum of squared differences of red,
// green and blue; the first on a tie).
int NearestPaletteColor(uint32_t colorRef);
// "<face>, <points> pt" for a font height in pixels at that resolution.
std::string FontLabel(const SEditorFont& font, int logicalDpi);

// The editor's options: indenting, keyword case, colouring, tab width, font and the colour
// of each colour slot. The caller fills the members and copies them back after OK.
class CQROptionsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kResource = 28169;
    static constexpr int kClassCount = 11;
    enum EControl : int {
        kTabWidth = 28184,
        kTabSpin = 28185,
        kAutoIndent = 28186,
        kKeywordCase = 28187,
        kSyntaxColoring = 28188,
        kFont = 28190,
        kClasses = 28191,
        kColor = 28192,
        kBold = 28193,
        kItalic = 28195,
        kFontName = 28208,
    };

    explicit CQROptionsDlg(QWidget* parent);
    int exec() override;
    void accept() override;

    int m_bAutoIndent = 1;
    int m_bKeywordCase = 1;
    int m_bSyntaxColoring = 1;
    int m_nTabWidth = 4;
    SEditorFont m_font;
    ColorSlots m_colors{};

private:
    // The colour slot a class list row shows (the eleventh shows slot 1).
    static int SlotOfRow(int row);
    void OnClassSelected();
    void OnColorChosen(int index);
    void OnFont();
    void UpdateFontLabel();

    QLabel* m_fontLabel;
    QComboBox* m_colorBox;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QListWidget* m_classList;
    QCheckBox* m_autoIndent;
    QCheckBox* m_keywordCase;
    QCheckBox* m_syntaxColoring;
    QLineEdit* m_tabWidth;
    QSpinBox* m_spin;
};
