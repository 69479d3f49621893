#pragma once
#include <QPalette>
#include <QPushButton>

class QDialog;
class QDialogButtonBox;
class QHBoxLayout;

// The push button of the program's dialogs and property pages: a hand cursor, and the one
// text colour all of them share while the mouse is over them.
class CDialogButton : public QPushButton {
    Q_OBJECT

public:
    // Windows colour value (red in the low byte) of the text under the mouse.
    static constexpr unsigned kHoverTextColor = 13107200;

    explicit CDialogButton(QWidget* parent = nullptr, const QString& text = {});

    bool IsHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
    QPalette m_palette; // outside the mouse
};

// The closing buttons of a dialog, right-aligned in a row: OK ("ok", the default button)
// accepts it and Cancel ("cancel") rejects it.
QHBoxLayout* AddOkCancelRow(QDialog& dialog);

// Names the OK and Cancel of a dialog's own button box "ok" and "cancel", their numbers kept.
void NameOkCancel(QDialogButtonBox* box);
