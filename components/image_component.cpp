/*
 * Draws the elements of an array as a picture of coloured cells: by a table of thresholds, as
 * colours themselves, or as bits of 32-pixel words. Draw evaluates the expressions for the data,
 * offsets and scales, and then, under the component lock, has Sample fill a cached picture and
 * paints it. SameSampling compares the inputs with those KeepSampling stored after the last fill,
 * so that an unchanged picture is only painted again. Loading, the script functions and the
 * properties dialog change the colour table under the same lock.
 */
#include "components/image_component.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "components/colors.h"
#include "components/component_expression.h"
#include "components/component_sheets.h"
#include "components/value_text.h"
#include "core/exposer.h"
#include "core/string_table.h"
#include "expr/channel_specifier.h"
#include "pages/archive_forms.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "platform/archive.h"

KV_IMPLEMENT_SERIAL(CImageComponent, CComponent, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kClearColorsHelp = 60873;
constexpr int kAddColorHelp = 60874;
constexpr int kIdsBadParameterCount = 8153;

// The table a new component starts with: threshold and colour (0x00BBGGRR).
constexpr struct {
    double threshold;
    uint32_t color;
} kDefaultTable[] = {{0, 0xCC5966},  {20, 0xFFBF00}, {30, 0x33CC33}, {40, 0x00FF7F},
                     {50, 0x00FFFF}, {60, 0x00A5FF}, {70, 0x003FE5}};

// Table colours keep red in the lowest byte: shift 0 gives red, 8 green and 16 blue. Argb thus
// turns 0xCC5966 into 0xFF6659CC.
uint32_t Byte(uint32_t color, int shift) { return (color >> shift) & 0xFF; }

// A picture pixel from a colour of the table: opaque, red in the high byte of the three.
uint32_t Argb(uint32_t color) { return 0xFF000000u | Byte(color, 0) << 16 | Byte(color, 8) << 8 | Byte(color, 16); }

const CColors* EntryAt(const CObArray& table, size_t i) { return dynamic_cast<const CColors*>(table[i]); }

// The colour rule over `count` entries that `entry(i)` gives (null: not a colour entry).
template <class Entry> uint32_t ColorFromEntries(double value, bool rgb, bool shaded, size_t count, Entry&& entry) {
    // Here the value is the colour itself, so this mode works with an empty table too.
    if (rgb) return TruncateTo32(value);
    if (count == 0) return kWhite;
    size_t i = 0;
    while (i < count) {
        const CColors* at = entry(i);
        if (!at) return kWhite;
        // The scan stops at the first entry that reaches the value, so the table has to be in
        // ascending order. With the starting table, 25 stops at threshold 30 and, unshaded, takes
        // the colour of 20. A NaN stops nowhere and gets the last colour.
        if (at->m_dThreshold >= value) break;
        ++i;
    }
    if (i == 0) return entry(0)->m_nColor;
    if (i == count) return entry(i - 1)->m_nColor;
    const CColors* below = entry(i - 1);
    const CColors* above = entry(i);
    if (!shaded) return below->m_nColor;
    // The entry below failed the test and the one above passed it, so for ordinary thresholds the
    // divisor is positive and t lies above 0 and up to 1. For 25 between 20 and 30, t is 0.5, and
    // 0xFFBF00 and 0x33CC33 mix to 0x99C519.
    const double t = (value - below->m_dThreshold) / (above->m_dThreshold - below->m_dThreshold);
    uint32_t color = 0;
    for (int shift : {0, 8, 16}) {
        const double low = Byte(below->m_nColor, shift), high = Byte(above->m_nColor, shift);
        color |= (static_cast<uint32_t>(std::trunc(low + t * (high - low))) & 0xFF) << shift;
    }
    return color;
}
} // namespace

CImageComponent::CImageComponent() {
    // The table owns its entries; DeleteColors frees them.
    for (const auto& entry : kDefaultTable) m_colors.push_back(new CColors(entry.color, entry.threshold));
}

CImageComponent::~CImageComponent() {
    DeleteColors();
    DropCompiledForms();
}

void CImageComponent::DeleteColors() {
    DeleteAllObjects(m_colors);
}

void CImageComponent::DropCompiledForms() {
    DeleteFormulaItems(m_compiledExpression);
    DeleteFormulaItems(m_compiledXScale);
    DeleteFormulaItems(m_compiledYScale);
    DeleteFormulaItems(m_compiledXOffset);
    DeleteFormulaItems(m_compiledYOffset);
}

// --- Archive -----------------------------------------------------------------------------------

void CImageComponent::Serialize(CArchive& ar) {
    CComponent::Serialize(ar);
    CSingleLock lock(&m_componentLock, true);
    try {
        if (ar.IsStoring()) {
            ar << kVersion << strExpression << Shaded << RGBColor << strYOffset << strXOffset << strXScale << strYScale
               << BW;
            SerializeObArray(ar, m_colors, KV_RUNTIME_CLASS(CColors));
            return;
        }
        // The old entries go before the array is read, as the table owns them.
        DeleteColors();
        uint32_t version = 0;
        ar >> version >> strExpression >> Shaded >> RGBColor >> strYOffset >> strXOffset >> strXScale;
        if (version >= 2)
            ar >> strYScale;
        else
            strYScale = strXScale;
        // An older archive has no such field, and BW keeps the value it had.
        if (version >= 3) ar >> BW;
        // The compiled forms belong to the texts just replaced.
        DropCompiledForms();
        SerializeObArray(ar, m_colors, KV_RUNTIME_CLASS(CColors));
    } catch (...) {
        // A failure part way leaves an empty table rather than a partly read one, and the caller
        // still gets the exception.
        DeleteColors();
        throw;
    }
}

void CImageComponent::Rebuild() {
    CComponent::Rebuild();
    DropCompiledForms();
}

// --- Members -----------------------------------------------------------------------------------

void CImageComponent::InitProperties() {
    // The flag keeps a second call from registering the names twice.
    if (m_bPropertiesRegistered) return;
    m_bPropertiesRegistered = 1;
    AddMember("RGBColor", kMemberInt, &RGBColor, "Style", "", "bool");
    AddMember("strExpression", kMemberText, &strExpression, "Contents", "", "expression");
    AddMember("strXScale", kMemberText, &strXScale, "Contents", "", "expression");
    AddMember("strYScale", kMemberText, &strYScale, "Contents", "", "expression");
    AddMember("strXOffset", kMemberText, &strXOffset, "Contents", "", "expression");
    AddMember("strYOffset", kMemberText, &strYOffset, "Contents", "", "expression");
    AddMember("Shaded", kMemberInt, &Shaded, "Style", "", "bool");
    AddMember("BW", kMemberInt, &BW, "Style", "", "bool");
    // The plain twins share their "str" member's field and are the ones find and replace
    // changes, so that a name is not replaced twice in one text.
    AddVariable("Expression", kMemberText, &strExpression, 1, 1, 1, 0);
    AddVariable("XScale", kMemberText, &strXScale, 1, 1, 1, 0);
    AddVariable("YScale", kMemberText, &strYScale, 1, 1, 1, 0);
    AddVariable("XOffset", kMemberText, &strXOffset, 1, 1, 1, 0);
    AddVariable("YOffset", kMemberText, &strYOffset, 1, 1, 1, 0);
    // Not writable: an assignment to either fails.
    AddFunction("ClearColors", kClearColorsHelp, &CImageComponent::ClearColorsMember, this, 1, 0, 0, 1);
    AddFunction("AddColor", kAddColorHelp, &CImageComponent::AddColorMember, this, 1, 0, 0, 1);
}

int CImageComponent::ClearColorsMember(CChannelSpecifier&, CValue&, std::string&, void* owner, int isAssignment) {
    if (isAssignment) return 0;
    auto& self = *static_cast<CImageComponent*>(owner);
    CSingleLock lock(&self.m_componentLock, true);
    // The table stays empty until AddColor fills it; meanwhile the threshold rule gives white for
    // every value.
    self.DeleteColors();
    return 1;
}

int CImageComponent::AddColorMember(CChannelSpecifier& spec, CValue&, std::string& error, void* owner,
                                    int isAssignment) {
    if (isAssignment) return 0;
    auto& self = *static_cast<CImageComponent*>(owner);
    CValue color, threshold;
    // Index 0 is the colour and index 1 the threshold. Both are evaluated before the lock is
    // taken, so no script expression runs under it.
    if (!spec.EvaluateIndex(0, 0, color) || !spec.EvaluateIndex(1, 0, threshold))
        return SetErrorTextFromResource(kIdsBadParameterCount, error);
    const uint32_t colorValue = TruncateTo32(color.GetNumber());
    const double thresholdValue = threshold.GetNumber();
    CSingleLock lock(&self.m_componentLock, true);
    // The entry goes to the end and is not sorted, so a script has to add thresholds in ascending
    // order. Threshold 10 added after the starting table's 70 would give its colour to every value
    // above 70.
    self.m_colors.push_back(new CColors(colorValue, thresholdValue));
    return 1;
}

// --- Colours -----------------------------------------------------------------------------------

uint32_t CImageComponent::ColorForValue(double value) const {
    // Takes no lock itself and looks the entries up at each call; Sample applies the same rule to
    // entries looked up beforehand.
    return ColorFromEntries(value, RGBColor != 0, Shaded != 0, m_colors.size(),
                            [this](size_t i) { return EntryAt(m_colors, i); });
}

// --- Drawing -----------------------------------------------------------------------------------

void CImageComponent::Draw(CDC& dc, bool fullBackground, bool background, int32_t*) {
    if (!Visible) return;
    const double scale = CkvDC::ScaleOf(&dc);
    const CRect rect = ScaleRect(m_rect, scale);
    // The picture belongs to the background passes; a call with neither flag draws nothing.
    if (!fullBackground && !background) return;
    // Has to come before the evaluations below, which use the compiled forms that Rebuild drops.
    if (NeedsRebuild()) Rebuild();

    // A failure is only noted here; the error cross is drawn after the other expressions have been
    // evaluated.
    const bool failed = !EvaluateComponentExpression(*this, strExpression, m_compiledExpression, m_data);
    // One scratch value serves all four expressions, so each result is read out before the next
    // evaluation overwrites it. An offset that fails to evaluate counts as 0.
    CValue& v = m_scratch;
    const bool hasXOffset = EvaluateComponentExpression(*this, strXOffset, m_compiledXOffset, v);
    double xOffset = hasXOffset ? std::trunc(v.GetNumber() * scale) : 0;
    const bool hasYOffset = EvaluateComponentExpression(*this, strYOffset, m_compiledYOffset, v);
    double yOffset = hasYOffset ? std::trunc(v.GetNumber() * scale) : 0;
    double xScale = EvaluateComponentExpression(*this, strXScale, m_compiledXScale, v) ? v.GetNumber() * scale : 1.0;
    double yScale = EvaluateComponentExpression(*this, strYScale, m_compiledYScale, v) ? v.GetNumber() * scale : 1.0;
    // A number beyond what an integer offset holds counts as past the picture.
    xOffset = std::clamp(std::isnan(xOffset) ? 0.0 : xOffset, 0.0, 2147483647.0);
    // Negative offsets become 0, which keeps the positions in Sample from going below 0, where
    // they could not be converted to unsigned rows and columns.
    yOffset = std::clamp(std::isnan(yOffset) ? 0.0 : yOffset, 0.0, 2147483647.0);
    // The lower limit keeps the division 1 / scale in Sample finite and positive: a scale of 0
    // becomes 0.1, which shows every tenth element. At the upper limit an element is 100 pixels
    // wide.
    xScale = std::isnan(xScale) ? 0.1 : std::clamp(xScale, 0.1, 100.0);
    yScale = std::isnan(yScale) ? 0.1 : std::clamp(yScale, 0.1, 100.0);

    if (failed) {
        DrawErrorCross(dc, rect);
        return;
    }

    // Both the right and the bottom edge are drawn; only what the context shows is sampled
    // into the picture.
    CRect area(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    CRect clip;
    dc.GetClipBox(&clip);
    area.left = std::max(area.left, clip.left);
    area.top = std::max(area.top, clip.top);
    area.right = std::min(area.right, clip.right);
    area.bottom = std::min(area.bottom, clip.bottom);
    // Nothing of the rectangle is shown, so no picture of zero or negative size is made.
    if (area.right <= area.left || area.bottom <= area.top) return;
    QPainter* painter = dc.GetPainter(area);
    if (!painter) return;

    const int width = area.Width(), height = area.Height();
    m_data.Unroll();
    // The picture is replaced, sampled and painted under the component lock, so that it is
    // never freed or refilled while it is painted.
    CSingleLock lock(&m_componentLock, true);
    if (!m_picture || m_picture->width() != width || m_picture->height() != height) {
        m_picture = std::make_unique<QImage>(width, height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it must be sampled even if the data is
        // unchanged.
        m_sampled.valid = false;
    }
    // The picture is sampled again only when what it shows changed: the data, where and how
    // large its elements are drawn, or the colours.
    const SSampling now{true,   xOffset, yOffset, xScale, yScale, rect.left - area.left, rect.top - area.top,
                        RGBColor, Shaded, BW};
    if (!SameSampling(now)) {
        // Pixels that Sample does not reach, such as those past the end of the data, stay
        // transparent and show what lies behind.
        m_picture->fill(Qt::transparent);
        // The last two arguments are 0 or negative: with the rectangle starting at 10 and the clip
        // at 25, left is -15 and the first 15 screen columns are cut off.
        Sample(m_data, xOffset, yOffset, xScale, yScale, rect.left - area.left, rect.top - area.top);
        KeepSampling(now);
    }
    painter->drawImage(QPoint(area.left, area.top), *m_picture);
}

bool CImageComponent::SameSampling(const SSampling& now) const {
    const SSampling& was = m_sampled;
    if (!was.valid || was.xOffset != now.xOffset || was.yOffset != now.yOffset || was.xScale != now.xScale ||
        was.yScale != now.yScale || was.left != now.left || was.top != now.top || was.rgb != now.rgb ||
        was.shaded != now.shaded || was.blackAndWhite != now.blackAndWhite)
        return false;
    // The dimensions count as well as the contents, since the same six numbers make different
    // pictures as 2 by 3 and as 3 by 2. A NaN never equals itself, so numbers holding one are
    // sampled at every draw.
    if (m_sampledRows != m_data.GetNumRows() || m_sampledColumns != m_data.GetNumCols() ||
        m_sampledDepth != m_data.GetDepth() || m_sampledNumbers != m_data.Numbers() || m_sampledTexts != m_data.Texts())
        return false;
    if (m_sampledColors.size() != m_colors.size()) return false;
    for (size_t i = 0; i < m_colors.size(); ++i) {
        const CColors* entry = EntryAt(m_colors, i);
        const auto& kept = m_sampledColors[i];
        if (!entry || kept.first != entry->m_dThreshold || kept.second != entry->m_nColor) return false;
    }
    return true;
}

void CImageComponent::KeepSampling(const SSampling& now) {
    m_sampled = now;
    m_sampledRows = m_data.GetNumRows();
    m_sampledColumns = m_data.GetNumCols();
    m_sampledDepth = m_data.GetDepth();
    // The contents are copied, so a later change to the data in place is still noticed.
    m_sampledNumbers = m_data.Numbers();
    m_sampledTexts = m_data.Texts();
    m_sampledColors.resize(m_colors.size());
    for (size_t i = 0; i < m_colors.size(); ++i) {
        const CColors* entry = EntryAt(m_colors, i);
        // A table holding an entry that is no colour entry samples at every draw.
        m_sampledColors[i] = entry ? std::pair{entry->m_dThreshold, entry->m_nColor} : std::pair{0.0, uint32_t{0}};
    }
}

void CImageComponent::Sample(CValue& data, double xOffset, double yOffset, double xScale, double yScale, int left,
                             int top) {
    const uint32_t rows = data.GetNumRows(), columns = data.GetNumCols(), depth = data.GetDepth();
    const bool layers = depth > 1;
    // In black and white each number holds 32 picture columns, one per bit.
    const double width = static_cast<double>(columns) * (BW ? 32.0 : 1.0);
    // With more than one layer the layers become the picture's rows, and only the array's first
    // row is shown.
    const double height = layers ? depth : rows;
    const std::vector<double>& numbers = data.Numbers();
    const std::vector<std::string>& texts = data.Texts();
    // The element at (picture row, array column), or false when it is no number.
    auto element = [&](uint32_t row, uint32_t column, double& out) {
        // Layers of an element lie next to each other: at depth 4, column 2 and picture row 3 give
        // index 2 * 4 + 3 = 11. The 64-bit arithmetic keeps large arrays from overflowing.
        const uint64_t index =
            layers ? uint64_t{column} * depth + row : (uint64_t{row} * columns + column) * depth;
        if (index < numbers.size()) {
            out = numbers[index];
            return true;
        }
        if (index >= texts.size()) return false;
        const char* text = texts[index].c_str();
        char* end = nullptr;
        out = std::strtod(text, &end);
        // The whole text must be a number: an empty text and "12a" both fail.
        return end != text && *end == '\0';
    };
    // The table's entries looked up once per draw, not once per element.
    m_entries.clear();
    // These pointers are good only while Draw holds the component lock, under which the table
    // changes.
    for (size_t i = 0; i < m_colors.size(); ++i) m_entries.push_back(EntryAt(m_colors, i));
    auto colorOf = [this](double value) {
        return ColorFromEntries(value, RGBColor != 0, Shaded != 0, m_entries.size(),
                                [this](size_t i) { return m_entries[i]; });
    };
    const size_t entries = m_colors.size();
    const CColors* first = entries >= 2 ? EntryAt(m_colors, 0) : nullptr;
    const CColors* second = entries >= 2 ? EntryAt(m_colors, 1) : nullptr;
    // Set bits take the second entry's colour and clear bits the first's; with fewer than two
    // entries they are black and white.
    const uint32_t setColor = Argb(second ? second->m_nColor : 0);
    const uint32_t clearColor = Argb(first ? first->m_nColor : kWhite);

    uint32_t* bits = reinterpret_cast<uint32_t*>(m_picture->bits());
    const int stride = static_cast<int>(m_picture->bytesPerLine() / 4);
    const int pictureWidth = m_picture->width(), pictureHeight = m_picture->height();
    const double xStep = 1.0 / xScale, yStep = 1.0 / yScale;
    // Screen column sx and row sy count from the scaled rectangle's corner; the picture's
    // pixel (0, 0) is its (-left, -top) (left and top are 0 unless the clip cut them off).
    const int columnsDrawn = pictureWidth - left; // columns 0 ... up to the right edge
    const int rowsDrawn = pictureHeight - top;
    uint64_t previousKey = UINT64_MAX;
    uint32_t previousColor = 0;
    // Each position is the offset plus its count of steps, so that a scale of 10 reaches the
    // next element after exactly ten pixels rather than one pixel late from summed rounding.
    for (int sx = 0; sx < columnsDrawn; ++sx) {
        // Rounding to float absorbs the tiny error of the double product: 49 * (1 / 49) falls just
        // under 1 in double, but becomes 1 here, so the next element starts at pixel 49.
        const float x = static_cast<float>(xOffset + sx * xStep);
        if (!(x < width)) break;
        const int px = sx + left;
        // Columns do not depend on each other, so those left of the clip are skipped whole.
        if (px < 0) continue;
        const uint32_t sourceColumn = static_cast<uint32_t>(std::floor(x));
        // Source column 37 is bit 5 of array column 1; bit 0 is the leftmost pixel of its word.
        const uint32_t arrayColumn = BW ? sourceColumn >> 5 : sourceColumn;
        int sy = 0;
        for (int step = 0; sy < rowsDrawn; ++step) {
            const float y = static_cast<float>(yOffset + step * yStep);
            if (!(y < height)) break;
            const uint32_t sourceRow = static_cast<uint32_t>(std::floor(y));
            const uint64_t key = uint64_t{sourceRow} << 32 | sourceColumn;
            uint32_t color = previousColor;
            // Neighbouring pixels of an enlarged element share its key, so its number is read and
            // coloured once for the run.
            if (key != previousKey) {
                double number = 0;
                // Only the step moves on, so later elements slide up into the gap; the loop still
                // ends, as y grows with each step.
                if (!element(sourceRow, arrayColumn, number)) continue; // the row does not advance
                if (BW) {
                    const uint32_t word = TruncateTo32(number);
                    // The word 5 (binary 101) sets its columns 0 and 2 and clears the other 30.
                    color = (word >> (sourceColumn & 31)) & 1 ? setColor : clearColor;
                } else {
                    color = Argb(colorOf(number));
                }
                previousKey = key;
                previousColor = color;
            }
            const int py = sy + top;
            // Rows above the clip are walked without being written, because an element skipped up
            // there shifts the rows below it.
            if (py >= 0) bits[py * stride + px] = color;
            ++sy;
        }
    }
}

// --- Properties dialog -------------------------------------------------------------------------

void CImageComponent::FillSheet(SComponentSheet& sheet) {
    sheet.macroNames = m_macroNames;
    sheet.macroTexts = m_macroTexts;
    sheet.speedKey = m_strSpeedKey;
    sheet.expression = strExpression;
    sheet.xScale = strXScale;
    sheet.yScale = strYScale;
    sheet.xOffset = strXOffset;
    sheet.yOffset = strYOffset;
    sheet.rgbColor = RGBColor;
    sheet.shaded = Shaded;
    sheet.blackAndWhite = BW;
    CSingleLock lock(&m_componentLock, true);
    // The sheet gets its own copies of the entries, so edits in the dialog leave the component
    // untouched until they are taken back.
    CloneObjectArray(m_colors, sheet.colorTable);
}

void CImageComponent::TakeBackSheet(SComponentSheet& sheet) {
    {
        CSingleLock lock(&m_componentLock, true);
        CloneObjectArray(sheet.colorTable, m_colors);
        m_strSpeedKey = sheet.speedKey;
        strExpression = sheet.expression;
        strXScale = sheet.xScale;
        strYScale = sheet.yScale;
        strXOffset = sheet.xOffset;
        strYOffset = sheet.yOffset;
        RGBColor = sheet.rgbColor;
        Shaded = sheet.shaded;
        BW = sheet.blackAndWhite;
    }
    // Called after the lock is released, so nothing it does runs under this lock.
    OnMemberChanged();
}

bool CImageComponent::EditProperties() {
    SComponentSheet sheet(SComponentSheet::kImage);
    FillSheet(sheet);
    CComponentSheets* sheets = GetComponentSheets();
    // Without an installed dialog, or when it is not confirmed, the component keeps its values;
    // the result is true either way.
    if (sheets && sheets->Run(sheet)) TakeBackSheet(sheet);
    return true;
}
