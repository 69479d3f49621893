#pragma once
#include "shell/dialog_button.h"
#include <cstdint>

// A push button that shows one colour and lets the user pick another: releasing the left
// button over it opens the colour dialog with the button's colour, and OK there makes the
// chosen colour the button's. Dialogs fill it with SetColor and read GetColor back when
// they save. Colours are 32-bit values with red in the low byte.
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

signals:
    // The user picked a colour in the dialog.
    void ColorChanged(uint32_t color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    uint32_t m_nColor = 0;
};
