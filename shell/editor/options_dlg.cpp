/*
 * Lets the user edit a set of editor options: indent, keyword case, syntax colouring, tab width,
 * font, and a colour with bold and italic for each text class. Values travel from the members into
 * the controls when exec starts. Colour, bold, italic and font choices are written to m_colors and
 * m_font as they are made, and Cancel does not restore them, while the tab width and the three
 * option flags are written only when accept passes its range check. Colours are 32-bit numbers
 * with red in the low byte, and the colour box offers just the fixed palette, so a stored colour
 * is shown as its nearest palette entry.
 */
#include "shell/editor/options_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "shell/control_id.h"

namespace {

// Red goes in the low byte and blue in the third, so Rgb(255, 251, 240) gives 0xF0FBFF.
constexpr uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// Unpacks byte by byte because QColor's own packed form has red and blue the other way round;
// passing the number straight in would swap them.
QColor ToColor(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Names of the colour slots, in slot order; the eleventh names the language keywords, which
// share slot 1.
constexpr const char* kClassNames[CQROptionsDlg::kClassCount] = {
    "Plain Text",       "Names and Keywords", "Comments",           "Strings",
    "Numbers",          "Operators",          "Words of Class 256", "Words of Class 512",
    "Words of Class 1024", "Words of Class 2048", "Language Keywords"};

// A colour item: highlighted or window background, a focus frame one pixel in, a swatch
// three pixels in.
class CColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->fillRect(r, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, so -2 on the right and bottom leaves the same one-pixel gap as +1 on the
            // left and top.
            painter->drawRect(r.adjusted(1, 1, -2, -2));
        }
        // The colour comes from the user data that the constructor gives each item; the items have
        // no text.
        painter->fillRect(r.adjusted(3, 3, -3, -3), ToColor(index.data(Qt::UserRole).toUInt()));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {80, 16}; }
};

// The colour box: its field shows the chosen colour's swatch like the items do.
class CColorCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Draws the frame and arrow through the style, then fills the edit field's area by hand. With
    // no current item the field stays without a swatch.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        if (currentIndex() >= 0) painter.fillRect(field.adjusted(3, 3, -3, -3), ToColor(currentData().toUInt()));
    }
};

} // namespace

// The order matters: the constructor adds the colours to the box in this order, so an index here
// is also an index in the box.
const std::array<uint32_t, 20> kOptionsPalette = {
    Rgb(0, 0, 0),       Rgb(128, 0, 0),     Rgb(0, 128, 0),     Rgb(128, 128, 0),   Rgb(0, 0, 128),
    Rgb(128, 0, 128),   Rgb(0, 128, 128),   Rgb(192, 192, 192), Rgb(192, 220, 192), Rgb(166, 202, 240),
    Rgb(255, 251, 240), Rgb(160, 160, 164), Rgb(128, 128, 128), Rgb(255, 0, 0),     Rgb(0, 255, 0),
    Rgb(255, 255, 0),   Rgb(0, 0, 255),     Rgb(255, 0, 255),   Rgb(0, 255, 255),   Rgb(255, 255, 255)};

// Returns the palette index with the smallest sum of squared differences over the three channels.
// For Rgb(200, 200, 200), entry 7 (192, 192, 192) gives 3 * 64 = 192 and entry 8 (192, 220, 192)
// gives 528, so 7 wins. On a tie the earlier entry stays, since only a strictly smaller distance
// replaces it.
int NearestPaletteColor(uint32_t colorRef) {
    const auto part = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    int best = 0;
    // Negative means nothing has been measured yet, so the first entry is taken whatever its
    // distance.
    long bestDistance = -1;
    for (size_t i = 0; i < kOptionsPalette.size(); ++i) {
        long distance = 0;
        for (int shift : {0, 8, 16}) {
            const long d = part(colorRef, shift) - part(kOptionsPalette[i], shift);
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Expects a negative pixel height, as OnFont stores it, and turns the sign for display: -13 at 96
// dpi is -9.75, rounded to -10 and shown as "10 pt". A label too long for the buffer is cut off.
std::string FontLabel(const SEditorFont& font, int logicalDpi) {
    // Points from pixels, rounded as an integer multiply-divide rounds (halves away from 0).
    const double exact = static_cast<double>(font.height) * 72.0 / std::max(1, logicalDpi);
    const int points = -static_cast<int>(std::lround(exact));
    char text[128];
    std::snprintf(text, sizeof text, "%s, %d pt", font.face.c_str(), points);
    return text;
}

CQROptionsDlg::CQROptionsDlg(QWidget* parent) : QDialog(parent) {
    Named(this, kResource, "editorOptions");
    setWindowTitle(QStringLiteral("Script Editor Options"));
    m_fontLabel = new QLabel(this);
    Named(m_fontLabel, kFontName, "fontName");
    m_colorBox = new CColorCombo(this);
    m_colorBox->setMinimumWidth(80);
    Named(m_colorBox, kColor, "color");
    // The box does not take ownership of a delegate set this way; making the box its parent gets
    // it deleted.
    m_colorBox->setItemDelegate(new CColorDelegate(m_colorBox));
    m_bold = new QCheckBox(QStringLiteral("&Bold"), this);
    Named(m_bold, kBold, "bold");
    m_italic = new QCheckBox(QStringLiteral("&Italic"), this);
    Named(m_italic, kItalic, "italic");
    m_classList = new QListWidget(this);
    Named(m_classList, kClasses, "classes");
    m_autoIndent = new QCheckBox(QStringLiteral("&Auto Indent"), this);
    Named(m_autoIndent, kAutoIndent, "autoIndent");
    m_keywordCase = new QCheckBox(QStringLiteral("&Keyword Case"), this);
    Named(m_keywordCase, kKeywordCase, "keywordCase");
    m_syntaxColoring = new QCheckBox(QStringLiteral("&Syntax Coloring"), this);
    Named(m_syntaxColoring, kSyntaxColoring, "syntaxColoring");
    m_tabWidth = new QLineEdit(this);
    Named(m_tabWidth, kTabWidth, "tabWidth");
    m_tabWidth->setMaximumWidth(50);
    m_spin = new QSpinBox(this);
    Named(m_spin, kTabSpin, "tabSpin");
    // The same limits as the check in accept, which is still needed because the edit field takes
    // free text.
    m_spin->setRange(1, 20);
    m_spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_spin->setMaximumWidth(20);
    auto* fontButton = new QPushButton(QStringLiteral("&Font..."), this);
    Named(fontButton, kFont, "font");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Named(buttons->button(QDialogButtonBox::Ok), kOkButton, "ok");
    Named(buttons->button(QDialogButtonBox::Cancel), kCancelButton, "cancel");

    auto* tabLabel = new QLabel(QStringLiteral("&Tab Width:"), this);
    tabLabel->setBuddy(m_tabWidth);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsLayout = new QGridLayout(options);
    optionsLayout->addWidget(m_autoIndent, 0, 0);
    optionsLayout->addWidget(m_syntaxColoring, 1, 0);
    optionsLayout->addWidget(m_keywordCase, 2, 0);
    auto* tabRow = new QHBoxLayout;
    tabRow->addWidget(tabLabel);
    tabRow->addWidget(m_tabWidth);
    tabRow->addWidget(m_spin);
    tabRow->addStretch();
    optionsLayout->addLayout(tabRow, 3, 0);
    auto* colors = new QGroupBox(QStringLiteral("Colors"), this);
    auto* colorsLayout = new QGridLayout(colors);
    colorsLayout->addWidget(m_classList, 0, 0, 4, 1);
    colorsLayout->addWidget(m_colorBox, 0, 1);
    colorsLayout->addWidget(m_bold, 1, 1);
    colorsLayout->addWidget(m_italic, 2, 1);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(m_fontLabel, 1);
    fontRow->addWidget(fontButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addWidget(colors);
    layout->addLayout(fontRow);
    layout->addWidget(buttons);

    for (uint32_t color : kOptionsPalette) m_colorBox->addItem(QString(), QVariant::fromValue(color));
    for (const char* name : kClassNames) m_classList->addItem(QString::fromLatin1(name));

    // The arrows write into the edit field, and accept reads the field, not the spin box.
    connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) { m_tabWidth->setText(QString::number(value)); });
    connect(m_classList, &QListWidget::currentRowChanged, this, [this] { OnClassSelected(); });
    connect(m_colorBox, &QComboBox::activated, this, [this](int index) { OnColorChosen(index); });
    // Uses clicked, which setChecked does not emit, so loading another class in OnClassSelected
    // does not write back into a slot. The row test keeps the last class, which has no slot of its
    // own, from changing anything.
    connect(m_bold, &QCheckBox::clicked, this, [this](bool on) {
        const int row = m_classList->currentRow();
        if (row >= 0 && row < kColorSlotCount) m_colors[static_cast<size_t>(row)].bold = on ? 1 : 0;
    });
    connect(m_italic, &QCheckBox::clicked, this, [this](bool on) {
        const int row = m_classList->currentRow();
        if (row >= 0 && row < kColorSlotCount) m_colors[static_cast<size_t>(row)].italic = on ? 1 : 0;
    });
    // Keyword case can be chosen only while syntax colouring is on. toggled fires only on a
    // change, so exec also sets the starting state itself.
    connect(m_syntaxColoring, &QCheckBox::toggled, m_keywordCase, &QWidget::setEnabled);
    connect(fontButton, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CQROptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Maps a list row to the slot it displays: row 3 gives slot 3, while the last row gives slot 1. It
// serves display only; the handlers that write test the row itself.
int CQROptionsDlg::SlotOfRow(int row) {
    return row == kClassCount - 1 ? 1 : row;
}

// Reloads the controls from the members on each call, so the caller must fill the members first.
int CQROptionsDlg::exec() {
    m_autoIndent->setChecked(m_bAutoIndent != 0);
    m_keywordCase->setChecked(m_bKeywordCase != 0);
    m_syntaxColoring->setChecked(m_bSyntaxColoring != 0);
    m_keywordCase->setEnabled(m_bSyntaxColoring != 0);
    {
        // Without the blocker, valueChanged would put the clamped number in the edit field. A
        // stored width of 40 sets the spin box to 20, but the field then shows 40, and accept
        // refuses it until it is corrected.
        const QSignalBlocker block(m_spin);
        m_spin->setValue(std::clamp(m_nTabWidth, 1, 20));
    }
    m_tabWidth->setText(QString::number(m_nTabWidth));
    UpdateFontLabel();
    m_classList->setCurrentRow(0);
    // Called directly because setCurrentRow sends no signal when row 0 is already current, as may
    // happen on a second exec, and the controls would keep old values.
    OnClassSelected();
    return QDialog::exec();
}

// Empty or non-numeric text fails the conversion and is handled like a number out of range: the
// message appears, the field is selected for retyping and the dialog stays open. No option is
// stored before the width has passed.
void CQROptionsDlg::accept() {
    bool ok = false;
    const int width = m_tabWidth->text().trimmed().toInt(&ok);
    if (!ok || width < 1 || width > 20) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), QStringLiteral("Please enter an integer between 1 and 20."),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("rangeMessage"));
        box.exec();
        m_tabWidth->setFocus();
        m_tabWidth->selectAll();
        return;
    }
    m_nTabWidth = width;
    m_bAutoIndent = m_autoIndent->isChecked();
    m_bKeywordCase = m_keywordCase->isChecked();
    m_bSyntaxColoring = m_syntaxColoring->isChecked();
    QDialog::accept();
}

// Shows the slot of the current row. The box gets the nearest palette colour, but the slot keeps
// its exact value until the user picks one, because setCurrentIndex does not emit activated.
void CQROptionsDlg::OnClassSelected() {
    const int row = m_classList->currentRow();
    if (row < 0) return;
    const SColorSlot& entry = m_colors[static_cast<size_t>(SlotOfRow(row))];
    m_bold->setChecked(entry.bold != 0);
    m_italic->setChecked(entry.italic != 0);
    m_colorBox->setCurrentIndex(NearestPaletteColor(entry.color));
}

void CQROptionsDlg::OnColorChosen(int index) {
    const int row = m_classList->currentRow();
    // The eleventh class shows slot 1 and changes nothing.
    if (row < 0 || row >= kColorSlotCount || index < 0) return;
    m_colors[static_cast<size_t>(row)].color = m_colorBox->itemData(index).toUInt();
}

void CQROptionsDlg::UpdateFontLabel() {
    m_fontLabel->setText(QString::fromStdString(FontLabel(m_font, logicalDpiY())));
}

void CQROptionsDlg::OnFont() {
    QFont current(QString::fromStdString(m_font.face));
    // QFont needs a pixel size above zero, so the sign is dropped and a height of 0 becomes 1.
    current.setPixelSize(std::max(1, std::abs(m_font.height)));
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, current, this, QStringLiteral("Font"), QFontDialog::MonospacedFonts);
    if (!ok) return;
    m_font.face = chosen.family().toStdString();
    // pointSize is -1 for a font sized in pixels; the points are then worked out from the pixels,
    // so 16 pixels at 96 dpi give 12.
    const int points = chosen.pointSize() > 0 ? chosen.pointSize() : chosen.pixelSize() * 72 / std::max(1, logicalDpiY());
    // Back to a negative pixel height, the reverse of FontLabel: 10 points at 96 dpi are 13.33
    // pixels, stored as -13, which the label shows as 10 again.
    m_font.height = -static_cast<int>(std::lround(static_cast<double>(points) * logicalDpiY() / 72.0));
    UpdateFontLabel();
}
