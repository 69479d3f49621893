#pragma once
// The angular gauge controls: a pointer on a circular scale with an inner and an outer arc,
// a hub, maximum and minimum markers, coloured sections, major and minor ticks and labels.
// The linear-scale control and the logarithmic one differ only in their dispids and in
// how ticks and labels fall (powers of ten and their multiples, value or scientific
// labels); angles run anticlockwise from three o'clock, the scale clockwise from the start.
#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

#include "instruments/controls/gauge_paint.h"
#include "instruments/controls/io_comp_ctrl.h"
#include "instruments/controls/paint_cache.h"

// Where an angular control keeps each of its settings (-1: it has none).
struct SAngularGaugeDispids {
    SIoCompDispids common;
    bool logarithmic = false;
    int32_t hubColor, hubSize, labelMargin, labelPrecision, majorTickColor, majorTickCount, majorTickLength;
    int32_t maxColor, minColor, minorAlignment, minorTickCount, minorTickLength, minorTickColor;
    int32_t mmMargin, mmSize, mmType, pointerColor, pointerSize, pointerType, pointerMargin;
    int32_t rangeDegrees, firstSectionColor, sectionCount, firstSectionEnd;
    int32_t showHub, showInnerArc, showLabels, showMajor, showMinor, showOuterArc, startDegrees, tickMargin;
    int32_t labelColor, labelStyle, reversed, upperBound, lowerBound;
    int32_t pointer, maxShown, maxPosition, minShown, minPosition;
};

// The face (background, sections, arcs, ticks and labels) changes only with the settings
// and the size, the markers and the pointer with every value: on an image at a whole-pixel
// offset, an opaque face is drawn once into an image of its own and copied at each paint,
// pixel for pixel what drawing it there would give; other devices get it drawn.
class CAngularGaugeCtrl : public CIoCompCtrl {
public:
    explicit CAngularGaugeCtrl(const SAngularGaugeDispids& dispids);
    const SAngularGaugeDispids& Map() const { return m_map; }
    // Whether the face may be kept between paints (on by default), and how many times it
    // was drawn into its image.
    void KeepFace(bool on) { m_keepFace = on; }
    uint64_t FaceDraws() const { return m_faceDraws; }

protected:
    void Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) override;
    void OnValueChanged(int32_t dispid) override;

private:
    struct SLayout;
    SLayout Layout(int32_t width, int32_t height) const;
    void PaintFace(QPainter& painter, int32_t width, int32_t height, bool transparent, const SLayout& layout);
    void PaintPointers(QPainter& painter, const SLayout& layout);
    // The kept face, drawn again when it no longer fits the target or the settings.
    const QImage* KeptFace(QPainter& painter, int32_t width, int32_t height, const SLayout& layout);

    const SAngularGaugeDispids& m_map;
    bool m_keepFace = true;
    uint64_t m_faceDraws = 0;
    // Counts the puts that changed a setting of the face; the kept face is of one count.
    uint64_t m_settings = 0;
    uint64_t m_faceSettings = UINT64_MAX;
    int m_faceHints = 0;
    QImage m_face;
    std::vector<SGaugeTick> m_ticks; // reused by each paint
    std::vector<QPointF> m_points;   // reused by each paint
    // The hub's outline, kept while its centre and radius stay the same.
    std::vector<QPointF> m_hubPoints;
    QPointF m_hubCentre;
    double m_hubRadius = 0;
    CPixelFont m_font{"Liberation Sans"};
    std::vector<CPaintedText> m_labels; // the major ticks' labels in order
};

// The angular gauge's control.
class CiAngularGaugeX : public CAngularGaugeCtrl {
public:
    static const SAngularGaugeDispids kDispids;
    CiAngularGaugeX() : CAngularGaugeCtrl(kDispids) {}
};

// The logarithmic angular gauge's control.
class CiAngularLogGaugeX : public CAngularGaugeCtrl {
public:
    static const SAngularGaugeDispids kDispids;
    CiAngularLogGaugeX() : CAngularGaugeCtrl(kDispids) {}
};
