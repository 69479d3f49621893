#pragma once
// The LED bar's two pages of the gauge sheet: "Main" (28185) with the expression, range,
// off segments, segment size, spacing and margin, direction and style, transparency,
// background and speed key, and "Sections" (28184) with the count, two ends and three
// colours. Their radios are plain: a click saves the page, stores the radio's number and
// loads the page again, which checks exactly the radio of each current value.
#include <array>
#include <vector>

#include "instruments/ui/gauge_prop_sheet.h"

class CLEDMainProp : public CGaugePage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 28185,
        kSpeedKey = 1024,
        kExpression = 1032,
        kBackground = 1042,
        kRangeMin = 1224,
        kRangeMax = 1225,
        kTransparent = 1226,
        kSize = 1227,
        kMargin = 1229,
        kStyleRectangle = 1232,
        kOffSegments = 1234,
        kStyleTriangle = 1253,
        kStyleCircle = 1470,
        kDirectionLeft = 1518,
        kDirectionRight = 1519,
        kDirectionUp = 1520,
        kDirectionDown = 1640,
        kSpacing = 1641
    };

    explicit CLEDMainProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    // Radios in the order of the values they stand for, each storing its value on a click.
    std::vector<QRadioButton*> Choices(const std::vector<SChoice>& buttons, uint32_t SGaugeSheet::*field);

    CExpressionEdit* m_expression;
    QLineEdit *m_rangeMin, *m_rangeMax, *m_size, *m_spacing, *m_margin, *m_speedKey;
    QCheckBox *m_offSegments, *m_transparent;
    CColorButton* m_background;
    std::vector<QRadioButton*> m_direction; // Up, Down, Right, Left
    std::vector<QRadioButton*> m_style;     // Rectangle, Circle, Triangle
};

class CLEDSectionsProp : public CGaugePage {
    Q_OBJECT
public:
    enum EControl : int {
        kPage = 28184,
        kCount = 1231,
        kEnd1 = 1232,
        kEnd2 = 1233,
        kColor1 = 1236,
        kColor2 = 1237,
        kColor3 = 1238
    };

    explicit CLEDSectionsProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    QLineEdit* m_count;
    std::array<QLineEdit*, 2> m_ends{};
    std::array<CColorButton*, 3> m_colors{};
};
