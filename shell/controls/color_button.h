#pragma once
#include "components/colors.h"
#include "shell/dialog_button.h"
#include <cstdint>

// A push button that shows a colour and lets the user pick another. In single-colour mode
// (the default) it shows one colour and releasing the left button over it opens the colour
// dialog with that colour: OK makes the chosen colour the button's. In multi-colour mode it
// edits a colour table: it shows red, green and blue stripes for a table of two or more
// entries (the only entry's colour otherwise) and the release opens the "MultiColor
// Picker:" dialog on a copy of the table, which OK copies back. Dialogs fill it with
// SetColor (or copy a table into m_multiColors and set m_bMultiColor) and read the colour
// or the table back when they save. Colours are 32-bit values with red in the low byte.
class CColorButton : public CDialogButton {
    Q_OBJECT

public:
    explicit CColorButton(QWidget* parent = nullptr);

    // Stores the colour and repaints; the previous colour.
    uint32_t SetColor(uint32_t color);
    uint32_t GetColor() const { return m_nColor; }

    // Between the stored form and Qt's.
    static QColor ToQColor(uint32_t color);
    static uint32_t FromQColor(const QColor& color);

    // The table shown and edited in multi-colour mode; an emptied table gets one black
    // entry when the button is next drawn.
    CMultiColors m_multiColors;
    // 0: the button edits one colour; 1: it edits the table.
    int32_t m_bMultiColor = 0;

signals:
    // The user picked a colour in the dialog.
    void ColorChanged(uint32_t color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PickColor();
    void PickColorTable();

    uint32_t m_nColor = 0;
};
