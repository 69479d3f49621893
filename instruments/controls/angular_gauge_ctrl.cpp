/*
 * Paints a round gauge, linear or logarithmic, in two layers. The face (background, sections,
 * arcs, ticks and labels) is costly and changes only with settings, so it can be kept as an image;
 * the markers, pointer and hub are drawn over it at every paint. Layout turns the properties into
 * one geometry that both layers share. A dispid table tells the common code which property numbers
 * each control uses, and OnValueChanged counts the changes that make a kept face out of date.
 */
#include "instruments/controls/angular_gauge_ctrl.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "instruments/controls/paint_cache.h"

// The entries are matched to the struct's members by position, so a swapped pair would compile and
// read the wrong property. A -1 marks a property the control does not have; the painting code
// tests for a negative number before using such an entry.
const SAngularGaugeDispids CiAngularGaugeX::kDispids = {
    {131, 132, 83, 39, 116}, false,
    /*hubColor*/ 75, 16, 58, 60, 51, 50, 52,
    /*maxColor*/ 45, 46, 53, 54, 56, 55,
    /*mmMargin*/ 44, 43, 17, 19, 20, 21, 18,
    /*rangeDegrees*/ 2, 29, 34, 35,
    /*showHub*/ 24, 22, 49, 47, 48, 23, 3, 57,
    /*labelColor*/ 98, -1, 74, 66, 67,
    /*pointer*/ 65, 41, 62, 42, 63,
};

const SAngularGaugeDispids CiAngularLogGaugeX::kDispids = {
    {123, 124, 70, 49, -1}, true,
    /*hubColor*/ 67, 16, 36, 38, 30, -1, 31,
    /*maxColor*/ 55, 56, 32, -1, 34, 33,
    /*mmMargin*/ 54, 53, 17, 19, 20, 21, 18,
    /*rangeDegrees*/ 2, 39, 44, 45,
    /*showHub*/ 24, 22, -1, -1, -1, 23, 3, 35,
    /*labelColor*/ 82, 27, -1, 62, 63,
    /*pointer*/ 61, 51, 58, 52, 59,
};

namespace {
// A length in pixels from a setting, kept between 0 and the room there is.
double Pixels(int32_t value, double room) {
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow. A
    // setting of 10 with room for 4 gives 4, and a negative setting gives 0.
    return std::clamp(static_cast<double>(value), 0.0, std::max(room, 0.0));
}

// Points along the arc at `radius` from `fromDegrees` to `toDegrees`, about one every three
// degrees (at least two), appended to the list.
void ArcPoints(const QPointF& centre, double radius, double fromDegrees, double toDegrees, std::vector<QPointF>& points) {
    // The sweep may be negative, and the points then run the other way. A sweep of 270 degrees
    // takes 90 steps and gives 91 points; one of 2 degrees still takes one step and gives both
    // ends.
    const double sweep = toDegrees - fromDegrees;
    const int steps = std::clamp(static_cast<int>(std::fabs(sweep) / 3.0), 1, 240);
    for (int i = 0; i <= steps; ++i) points.push_back(PolarPoint(centre, radius, fromDegrees + sweep * i / steps));
}
} // namespace

// What the face and the pointers share: the scale, where it runs and the tick ring.
struct CAngularGaugeCtrl::SLayout {
    // Lengths are in pixels and angles in degrees. With start 225 and range 270, position 0 lies
    // at 225, 0.5 at 90 and 1 at -45; a negative range runs the scale the other way.
    QPointF centre;
    double radius = 0;
    SGaugeScale scale;
    double range = 0;
    double start = 0;
    double outer = 0;
    double majorLength = 0;
    double inner = 0;
    double minorLength = 0;
    double AngleOf(double t) const { return start - t * range; }
};

CAngularGaugeCtrl::CAngularGaugeCtrl(const SAngularGaugeDispids& dispids) : CIoCompCtrl(dispids.common), m_map(dispids) {}

// Counts the changes that could alter the face; KeptFace compares the count with the one its image
// was painted at. Only properties that PaintFace and Layout never read may be left out here, or an
// old face would stay on show.
void CAngularGaugeCtrl::OnValueChanged(int32_t dispid) {
    const SAngularGaugeDispids& d = m_map;
    // The pointer's and the markers' positions are drawn over the face.
    if (dispid == d.pointer || dispid == d.maxShown || dispid == d.maxPosition || dispid == d.minShown ||
        dispid == d.minPosition)
        return;
    ++m_settings;
}

// Each radius is limited by the one outside it, so oversized settings cannot turn the ring inside
// out. With the defaults, a 200 x 200 control gets radius 98, outer 96 and inner 86. A very small
// control can give a radius below 2, which the callers check before drawing.
CAngularGaugeCtrl::SLayout CAngularGaugeCtrl::Layout(int32_t width, int32_t height) const {
    const SAngularGaugeDispids& d = m_map;
    SLayout l;
    l.centre = QPointF(width / 2.0, height / 2.0);
    l.radius = std::min(width, height) / 2.0 - 2.0;
    l.scale.logarithmic = d.logarithmic;
    // The logarithmic default starts at 1, as a logarithm has no value at 0.
    l.scale.lower = GetDouble(d.lowerBound, d.logarithmic ? 1.0 : 0.0);
    l.scale.upper = GetDouble(d.upperBound, d.logarithmic ? 1000.0 : 10.0);
    l.scale.reversed = d.reversed >= 0 && GetBool(d.reversed, false);
    l.range = std::clamp(static_cast<double>(GetInt(d.rangeDegrees, 270)), -360.0, 360.0);
    l.start = static_cast<double>(GetInt(d.startDegrees, 225) % 360);
    l.outer = l.radius - Pixels(GetInt(d.tickMargin, 2), l.radius);
    l.majorLength = Pixels(GetInt(d.majorTickLength, 10), l.outer);
    l.inner = l.outer - l.majorLength;
    // Minor ticks may not be longer than the major ones, unless the major length is 0; then the
    // whole outer radius is the limit.
    l.minorLength = Pixels(GetInt(d.minorTickLength, 5), l.majorLength > 0 ? l.majorLength : l.outer);
    return l;
}

void CAngularGaugeCtrl::Paint(QPainter& painter, int32_t width, int32_t height, bool transparent) {
    const SLayout layout = Layout(width, height);
    // A transparent paint has to let what lies below show through, so it never uses the kept
    // image.
    const QImage* face = transparent ? nullptr : KeptFace(painter, width, height, layout);
    if (face)
        painter.drawImage(QPointF(0, 0), *face);
    else
        PaintFace(painter, width, height, transparent, layout);
    if (layout.radius < 2) return;
    // Needed here as well as in PaintFace: when the kept image was used, nothing has set this hint
    // on the caller's painter.
    painter.setRenderHint(QPainter::Antialiasing, true);
    PaintPointers(painter, layout);
}

// Returns the face as an image that matches the target, repainting it only when something it
// depends on has changed, or null when the face must be painted directly. The pointer refers to a
// member, so it holds only until a later call repaints or replaces that image.
const QImage* CAngularGaugeCtrl::KeptFace(QPainter& painter, int32_t width, int32_t height, const SLayout& layout) {
    if (!m_keepFace) return nullptr;
    // A copy shows what a draw would only on an image, at a whole-pixel offset, where the
    // opaque face replaces what lies below.
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    const QImage& target = *static_cast<const QImage*>(device);
    if ((target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied) ||
        target.devicePixelRatio() != 1.0)
        return nullptr;
    // Scaling or rotation would resample the image, and a fractional offset would blur it: a shift
    // of 12 pixels passes, one of 12.5 does not.
    const QTransform& move = painter.deviceTransform();
    if (move.type() > QTransform::TxTranslate || move.dx() != std::floor(move.dx()) ||
        move.dy() != std::floor(move.dy()))
        return nullptr;
    if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) return nullptr;

    const int hints = static_cast<int>(painter.renderHints());
    // Everything that affects the face's pixels has to be in this comparison: the settings count,
    // render hints, size, format and resolution. If PaintFace comes to depend on something else,
    // it must be added here.
    if (m_faceSettings == m_settings && m_faceHints == hints && m_face.width() == width &&
        m_face.height() == height && m_face.format() == target.format() &&
        m_face.dotsPerMeterX() == target.dotsPerMeterX() && m_face.dotsPerMeterY() == target.dotsPerMeterY())
        return &m_face;
    // The image is reused while size and format fit; PaintFace fills the whole background first,
    // which covers the earlier face.
    if (m_face.width() != width || m_face.height() != height || m_face.format() != target.format())
        m_face = QImage(width, height, target.format());
    // Labels are laid out at the target's resolution.
    m_face.setDotsPerMeterX(target.dotsPerMeterX());
    m_face.setDotsPerMeterY(target.dotsPerMeterY());
    {
        // The inner block ends this painter before the image is handed out for drawing.
        QPainter facePainter(&m_face);
        // A new painter has default hints of its own, so these are cleared first; the face is then
        // painted with exactly the caller's hints.
        facePainter.setRenderHints(facePainter.renderHints(), false);
        facePainter.setRenderHints(painter.renderHints(), true);
        facePainter.setClipRect(0, 0, width, height);
        PaintFace(facePainter, width, height, false, layout);
    }
    // Recorded after the painting, so that the next call can recognise this face.
    m_faceSettings = m_settings;
    m_faceHints = hints;
    ++m_faceDraws;
    return &m_face;
}

// Draws whatever stays the same while the pointer and markers move. It may paint into the kept
// image or straight onto the target, so it must not read the pointer's or the markers' positions.
void CAngularGaugeCtrl::PaintFace(QPainter& painter, int32_t width, int32_t height, bool transparent,
                                  const SLayout& layout) {
    const SAngularGaugeDispids& d = m_map;
    if (!transparent) painter.fillRect(0, 0, width, height, GaugeColor(BackColor(0xB4B4B4)));
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QPointF& centre = layout.centre;
    const double radius = layout.radius;
    if (radius < 2) return;
    const SGaugeScale& scale = layout.scale;
    const double range = layout.range;
    const auto angleOf = [&](double t) { return layout.AngleOf(t); };
    const double outer = layout.outer;
    const double majorLength = layout.majorLength;
    const double inner = layout.inner;
    const double minorLength = layout.minorLength;

    // Sections: bands between the two arcs, each from the end of the one before.
    const int32_t sections = std::clamp(GetInt(d.sectionCount, 3), 0, 5);
    double from = scale.lower;
    for (int32_t i = 0; i < sections; ++i) {
        // The ends are read from consecutive dispids, and a fifth section runs to the upper bound.
        // On a scale from 0 to 10 with three sections, ends of 4 and 7 and the third not set, the
        // bands are 0 to 4, 4 to 7 and 7 to 10.
        const double to = i < 4 ? GetDouble(d.firstSectionEnd + i, scale.upper) : scale.upper;
        const double t0 = scale.PositionOf(from);
        const double t1 = scale.PositionOf(to);
        // Moved on before the test below, so a section that is not drawn still sets where the next
        // one begins.
        from = to;
        if (t0 == t1 || inner >= outer) continue;
        m_points.clear();
        // Out along the outer arc and back along the inner one, so the two runs of points form one
        // closed band.
        ArcPoints(centre, outer, angleOf(t0), angleOf(t1), m_points);
        ArcPoints(centre, std::max(inner, 0.0), angleOf(t1), angleOf(t0), m_points);
        const QColor colour = GaugeColor(GetColor(d.firstSectionColor + i, 0x00FF00));
        painter.setPen(Qt::NoPen);
        painter.setBrush(PaintCache::Brush(colour));
        painter.drawPolygon(m_points.data(), static_cast<int>(m_points.size()));
    }

    // The arcs.
    painter.setBrush(Qt::NoBrush);
    const QColor majorColour = GaugeColor(GetColor(d.majorTickColor, 0));
    // Both arcs share the major ticks' colour; there is no colour of their own.
    painter.setPen(PaintCache::Pen(majorColour));
    for (const auto& [dispid, r] : {std::pair{d.showOuterArc, outer}, std::pair{d.showInnerArc, inner}}) {
        if (!GetBool(dispid, true) || r <= 0) continue;
        m_points.clear();
        ArcPoints(centre, r, angleOf(0), angleOf(1), m_points);
        painter.drawPolyline(m_points.data(), static_cast<int>(m_points.size()));
    }

    // Ticks and labels.
    const bool showMajor = d.showMajor < 0 || GetBool(d.showMajor, true);
    const bool showMinor = d.showMinor < 0 || GetBool(d.showMinor, true);
    const bool showLabels = d.showLabels < 0 || GetBool(d.showLabels, true);
    const double arcLength = outer * std::fabs(range) * 3.14159265358979 / 180.0;
    GaugeTicks(scale, d.majorTickCount >= 0 ? GetInt(d.majorTickCount, 11) : 0,
               d.minorTickCount >= 0 ? GetInt(d.minorTickCount, 4) : 0, arcLength, m_ticks);
    const int32_t alignment = GetInt(d.minorAlignment, 0);
    // With outer 96, inner 86 and minor ticks of 5, the minors run from 91 to 86 by default, from
    // 93.5 to 88.5 when centred (1) and from 96 to 91 when aligned outside (2).
    double minorOuter = inner + minorLength; // inside: at the inner ends of the majors
    if (alignment == 1) minorOuter = outer - (majorLength - minorLength) / 2.0;
    if (alignment == 2) minorOuter = outer;
    const QColor minorColour = GaugeColor(GetColor(d.minorTickColor, 0));
    const double labelRadius = inner - Pixels(GetInt(d.labelMargin, 5), inner);
    // An eighth of the radius, kept between 7 and 48 pixels: radius 98 gives 12.
    const QFont& font = m_font.At(std::clamp(static_cast<int>(radius / 8.0), 7, 48));
    size_t labels = 0;
    const int32_t precision = GetInt(d.labelPrecision, 0);
    const bool scientific = d.labelStyle >= 0 && GetInt(d.labelStyle, 0) == 1;
    const QColor labelColour = GaugeColor(GetColor(d.labelColor, 0));
    char text[64];
    for (const SGaugeTick& tick : m_ticks) {
        const double angle = angleOf(tick.t);
        if (tick.major) {
            if (showMajor && majorLength > 0) {
                painter.setPen(PaintCache::Pen(majorColour, std::max(1.0, radius / 60.0)));
                painter.drawLine(PolarPoint(centre, outer, angle), PolarPoint(centre, inner, angle));
            }
            if (showLabels && labelRadius > 0) {
                const int n = GaugeLabel(tick.value, precision, scientific, text, sizeof text);
                // Entries are matched to labels by their order and stay in the list between
                // paints, which grows only when a face has more labels than before. The reference
                // is taken after the growth, which may move the entries.
                if (labels == m_labels.size()) m_labels.emplace_back();
                CPaintedText& label = m_labels[labels++];
                label.Set(painter, font, std::string_view(text, static_cast<size_t>(n)));
                const QSizeF size(label.Advance(), label.LineHeight());
                // Pull the label inward by half its extent along the ray.
                const double a = angle * 3.14159265358979 / 180.0;
                // A label 20 wide and 12 high is pulled in by 10 at 0 degrees, by 6 at 90 and by
                // about 11.3 at 45, so its outer edge keeps clear of the ticks all round.
                const double pull = std::fabs(std::cos(a)) * size.width() / 2.0 + std::fabs(std::sin(a)) * size.height() / 2.0;
                const QPointF at = PolarPoint(centre, std::max(labelRadius - pull, 0.0), angle);
                painter.setPen(PaintCache::Pen(labelColour));
                label.Draw(painter,
                           QRectF(at.x() - size.width() / 2.0, at.y() - size.height() / 2.0, size.width(), size.height()),
                           Qt::AlignCenter);
            }
        } else if (showMinor && minorLength > 0) {
            painter.setPen(PaintCache::Pen(minorColour));
            painter.drawLine(PolarPoint(centre, minorOuter, angle), PolarPoint(centre, minorOuter - minorLength, angle));
        }
    }
}

// Runs at every paint, over the face. It takes its geometry from the same layout, so the pointer
// and markers line up with the ticks.
void CAngularGaugeCtrl::PaintPointers(QPainter& painter, const SLayout& layout) {
    const SAngularGaugeDispids& d = m_map;
    const QPointF& centre = layout.centre;
    const double radius = layout.radius;
    const double outer = layout.outer;
    const SGaugeScale& scale = layout.scale;
    const auto angleOf = [&](double t) { return layout.AngleOf(t); };

    // Markers, then the pointer and the hub over them.
    const double markerSize = Pixels(GetInt(d.mmSize, 5), radius);
    const double markerTip = outer - Pixels(GetInt(d.mmMargin, 5), outer);
    const int32_t markerType = GetInt(d.mmType, 0);
    // The tuples hold dispids, not values. The maximum marker is drawn first, so the minimum one
    // covers it where they overlap.
    for (const auto& [shown, position, colour] :
         {std::tuple{d.maxShown, d.maxPosition, d.maxColor}, std::tuple{d.minShown, d.minPosition, d.minColor}}) {
        // Markers stay hidden until their switch is put.
        if (!GetBool(shown, false)) continue;
        const double angle = angleOf(scale.PositionOf(GetDouble(position, scale.lower)));
        // A marker is three times as long as its size setting, measured inward from its tip: tip
        // 91 and size 5 put the base at 76. Near the centre the base stops at 0.
        const double baseRadius = std::max(markerTip - markerSize * 3.0, 0.0);
        DrawPointerShape(painter, markerType, PolarPoint(centre, baseRadius, angle), PolarPoint(centre, markerTip, angle),
                         markerSize, GetColor(colour, 0));
    }
    // Until a value is put, the pointer rests at the lower bound.
    const double pointerAngle = angleOf(scale.PositionOf(GetDouble(d.pointer, scale.lower)));
    const double pointerTip = outer - Pixels(GetInt(d.pointerMargin, 2), outer);
    DrawPointerShape(painter, GetInt(d.pointerType, 3), centre, PolarPoint(centre, pointerTip, pointerAngle),
                     Pixels(GetInt(d.pointerSize, 5), radius), GetColor(d.pointerColor, 0));
    if (GetBool(d.showHub, true)) {
        // The setting is a diameter, so the default of 10 gives a hub radius of 5.
        const double hub = Pixels(GetInt(d.hubSize, 10), radius) / 2.0;
        if (hub > 0) {
            // Exactly the same (QPointF's own comparison is fuzzy).
            if (m_hubPoints.empty() || m_hubCentre.x() != centre.x() || m_hubCentre.y() != centre.y() ||
                m_hubRadius != hub) {
                m_hubPoints.clear();
                // The outline is recalculated only when the centre or radius changes. Its colour
                // is read at each paint and needs no such check.
                ArcPoints(centre, hub, 0, 360, m_hubPoints);
                m_hubCentre = centre;
                m_hubRadius = hub;
            }
            const QColor colour = GaugeColor(GetColor(d.hubColor, 0));
            painter.setPen(PaintCache::Pen(colour));
            painter.setBrush(PaintCache::Brush(colour));
            painter.drawPolygon(m_hubPoints.data(), static_cast<int>(m_hubPoints.size()));
        }
    }
}
