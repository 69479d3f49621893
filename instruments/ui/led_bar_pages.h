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
    explicit CLEDMainProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    // Radios in the order of the values they stand for, each storing its value on a click.
    std::vector<QRadioButton*> Choices(const std::vector<std::pair<QString, int>>& buttons,
                                       uint32_t SGaugeSheet::*field);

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
    explicit CLEDSectionsProp(CGaugePropSheet& sheet);
    void Load(const SGaugeSheet& data) override;
    bool Save(SGaugeSheet& data) override;

private:
    QLineEdit* m_count;
    std::array<QLineEdit*, 2> m_ends{};
    std::array<CColorButton*, 3> m_colors{};
};
