#pragma once
#include <QDialog>
#include <QWidget>

class QToolButton;

// The on-screen keyboard: keys that never take the focus and send their key presses to
// the widget that has it, so typing on it works in whatever window the user typed last.
// Shift applies to the next letter or mark. GUI thread.
class COnScreenKeyboard : public QWidget {
    Q_OBJECT

public:
    // Each key is a tool button named after its face ("A", "Enter", "Shift", ...).
    explicit COnScreenKeyboard(QWidget* parent = nullptr);

    bool IsShifted() const { return m_shift; }

private:
    void Press(int key, const QString& text);
    QToolButton* m_shiftKey = nullptr;
    bool m_shift = false;
};

// The keyboard pane's content: one keyboard filling it.
class CKeyboardBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarId = 146;
    explicit CKeyboardBar(QWidget* parent = nullptr);

private:
    COnScreenKeyboard* m_keyboard;
};

// The keyboard in a small window of its own, without a caption and with a sizing grip,
// which value prompts open beside themselves when the keyboard word asks for it. It is
// shown without taking the focus from the prompt; the opener places it and closes it.
class CKeyboardDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 244;
    enum EControl : int { kKeyboard = 1571 };
    explicit CKeyboardDlg(QWidget* parent = nullptr);
    // Puts the window just below `widget` (or above it when the screen ends below).
    void PlaceNear(const QWidget* widget);

private:
    COnScreenKeyboard* m_keyboard;
};

// The keyboard word after the toggle command: a word with bit 0 set keeps only bit 1;
// otherwise bit 0 is set.
uint32_t ToggledOnScreenKeyboard(uint32_t word);
