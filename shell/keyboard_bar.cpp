/*
 * Builds a clickable keyboard from five constant tables and turns each click into a key press and
 * release for the widget that has the focus. The keyboard's constructor makes one grid row per
 * table and ties each button to Press, except Shift, which only sets the flag that the next click
 * reads and Press clears. A pane and a small floating window each wrap one such keyboard. It all
 * depends on a click leaving the focus where it was, so the buttons and the floating window refuse
 * it.
 */
#include "shell/keyboard_bar.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/control_id.h"

namespace {

// One key of the tables. Where plain is null, shifted is null too, and the key then goes out with
// its code and no text, as Back and Enter do.
struct SKey {
    const char* face;
    int key;           // Qt's key code
    const char* plain; // the text it types; null for keys without one
    const char* shifted;
    int span;          // columns it takes
};

// Fifteen columns a row.
constexpr SKey kRow1[] = {{"`", Qt::Key_QuoteLeft, "`", "~", 1},  {"1", Qt::Key_1, "1", "!", 1},
                          {"2", Qt::Key_2, "2", "@", 1},          {"3", Qt::Key_3, "3", "#", 1},
                          {"4", Qt::Key_4, "4", "$", 1},          {"5", Qt::Key_5, "5", "%", 1},
                          {"6", Qt::Key_6, "6", "^", 1},          {"7", Qt::Key_7, "7", "&", 1},
                          {"8", Qt::Key_8, "8", "*", 1},          {"9", Qt::Key_9, "9", "(", 1},
                          {"0", Qt::Key_0, "0", ")", 1},          {"-", Qt::Key_Minus, "-", "_", 1},
                          {"=", Qt::Key_Equal, "=", "+", 1},      {"Back", Qt::Key_Backspace, nullptr, nullptr, 2}};
// The spans of each table add up to 15, which keeps the right edges level: here Tab takes 2 and
// the thirteen other keys 1 each. A key added to a row has to take its columns from another.
constexpr SKey kRow2[] = {{"Tab", Qt::Key_Tab, nullptr, nullptr, 2}, {"Q", Qt::Key_Q, "q", "Q", 1},
                          {"W", Qt::Key_W, "w", "W", 1},           {"E", Qt::Key_E, "e", "E", 1},
                          {"R", Qt::Key_R, "r", "R", 1},           {"T", Qt::Key_T, "t", "T", 1},
                          {"Y", Qt::Key_Y, "y", "Y", 1},           {"U", Qt::Key_U, "u", "U", 1},
                          {"I", Qt::Key_I, "i", "I", 1},           {"O", Qt::Key_O, "o", "O", 1},
                          {"P", Qt::Key_P, "p", "P", 1},           {"[", Qt::Key_BracketLeft, "[", "{", 1},
                          {"]", Qt::Key_BracketRight, "]", "}", 1}, {"\\", Qt::Key_Backslash, "\\", "|", 1}};
constexpr SKey kRow3[] = {{"A", Qt::Key_A, "a", "A", 1},  {"S", Qt::Key_S, "s", "S", 1},
                          {"D", Qt::Key_D, "d", "D", 1},  {"F", Qt::Key_F, "f", "F", 1},
                          {"G", Qt::Key_G, "g", "G", 1},  {"H", Qt::Key_H, "h", "H", 1},
                          {"J", Qt::Key_J, "j", "J", 1},  {"K", Qt::Key_K, "k", "K", 1},
                          {"L", Qt::Key_L, "l", "L", 1},  {";", Qt::Key_Semicolon, ";", ":", 1},
                          {"'", Qt::Key_Apostrophe, "'", "\"", 1}, {"Enter", Qt::Key_Return, nullptr, nullptr, 4}};
constexpr SKey kRow4[] = {{"Shift", Qt::Key_Shift, nullptr, nullptr, 2}, {"Z", Qt::Key_Z, "z", "Z", 1},
                          {"X", Qt::Key_X, "x", "X", 1},            {"C", Qt::Key_C, "c", "C", 1},
                          {"V", Qt::Key_V, "v", "V", 1},            {"B", Qt::Key_B, "b", "B", 1},
                          {"N", Qt::Key_N, "n", "N", 1},            {"M", Qt::Key_M, "m", "M", 1},
                          {",", Qt::Key_Comma, ",", "<", 1},        {".", Qt::Key_Period, ".", ">", 1},
                          {"/", Qt::Key_Slash, "/", "?", 1},        {"Del", Qt::Key_Delete, nullptr, nullptr, 1},
                          {"\u2190", Qt::Key_Left, nullptr, nullptr, 1}, {"\u2192", Qt::Key_Right, nullptr, nullptr, 1}};
constexpr SKey kRow5[] = {{"Space", Qt::Key_Space, " ", " ", 15}};

} // namespace

COnScreenKeyboard::COnScreenKeyboard(QWidget* parent) : QWidget(parent) {
    setObjectName("OnScreenKeyboard");
    // Press looks up the focus widget at the moment of the click, so neither the keyboard nor a
    // button may become that widget.
    setFocusPolicy(Qt::NoFocus);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(2);
    grid->setContentsMargins(2, 2, 2, 2);
    int row = 0;
    const auto addRow = [&](const SKey* keys, size_t count) {
        int column = 0;
        for (size_t i = 0; i < count; ++i) {
            const SKey key = keys[i];
            auto* button = new QToolButton(this);
            button->setText(QString::fromUtf8(key.face));
            button->setObjectName(QString::fromUtf8(key.face));
            button->setFocusPolicy(Qt::NoFocus);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            button->setMinimumSize(20, 20);
            // Shift sends no key event of its own. It is a button that stays down, and m_shift
            // follows its checked state through the toggled signal, so unchecking it in code
            // clears the flag as well.
            if (key.key == Qt::Key_Shift) {
                button->setCheckable(true);
                m_shiftKey = button;
                connect(button, &QToolButton::toggled, this, [this](bool on) { m_shift = on; });
            } else {
                // The key is captured by value because the loop's copy is gone by the time of a
                // click. The text is picked here, before Press releases Shift: "1" gives "!" with
                // Shift down and "1" without.
                connect(button, &QToolButton::clicked, this, [this, key] {
                    const char* text = m_shift ? key.shifted : key.plain;
                    Press(key.key, text ? QString::fromUtf8(text) : QString());
                });
            }
            grid->addWidget(button, row, column, 1, key.span);
            column += key.span;
        }
        ++row;
    };
    addRow(kRow1, std::size(kRow1));
    addRow(kRow2, std::size(kRow2));
    addRow(kRow3, std::size(kRow3));
    addRow(kRow4, std::size(kRow4));
    addRow(kRow5, std::size(kRow5));
}

void COnScreenKeyboard::Press(int key, const QString& text) {
    // Read before the next line, whose setChecked(false) runs the toggled handler at once and sets
    // m_shift to false. Taken later, the modifiers would never contain Shift.
    const Qt::KeyboardModifiers modifiers = m_shift ? Qt::ShiftModifier : Qt::NoModifier;
    if (m_shift) m_shiftKey->setChecked(false); // Shift holds for one key
    QWidget* target = QApplication::focusWidget();
    // Without a focus widget the key is dropped, though Shift has already been released.
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

CKeyboardBar::CKeyboardBar(QWidget* parent) : QWidget(parent), m_keyboard(new COnScreenKeyboard(this)) {
    Named(this, kBarId, "keyboardBar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_keyboard);
}

CKeyboardDlg::CKeyboardDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_keyboard(new COnScreenKeyboard(this)) {
    Named(this, kDialogId, "keyboard");
    // Showing a window normally activates it, which would take the focus from the field being
    // typed in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    Named(m_keyboard, kKeyboard, "keys");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_keyboard, 1);
    layout->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    resize(752, 252);
}

void CKeyboardDlg::PlaceNear(const QWidget* widget) {
    if (!widget) return;
    const QRect owner(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below: a
    // widget at top 100 with height 30 has bottom 129, and the window starts at 130.
    QPoint place(owner.left(), owner.bottom() + 1);
    if (const QScreen* screen = widget->screen()) {
        const QRect area = screen->availableGeometry();
        // With a screen bottom of 1039, a widget at top 900 and height 30 gives 930 + 252 = 1182,
        // which is too low, so the window goes to 900 - 252 = 648.
        if (place.y() + height() > area.bottom()) place.setY(owner.top() - height());
        // Keeps the window between the screen's left and right edges. The inner max covers a
        // window wider than the screen, where the upper limit would fall below the lower one,
        // which std::clamp does not allow.
        place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(place);
}

uint32_t ToggledOnScreenKeyboard(uint32_t word) {
    // For example 0 becomes 1, 1 becomes 0, 2 becomes 3 and 3 becomes 2. Switching off also drops
    // the bits above bit 1, while switching on keeps them.
    return (word & 1) != 0 ? (word & 2) : (word | 1);
}
