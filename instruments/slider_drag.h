#pragma once
// The slider's drag arithmetic, apart from any control: a drag moves the value by the
// part of the usable track (the track less the pointer and the two end margins) that the
// pointer travelled, against the scale when it is reversed, kept within the range.
#include <cstdint>
#include <optional>

struct CRect;

class CSliderDrag {
public:
    // The track a step works on: the component rectangle in page pixels and the slider's
    // unscaled settings.
    struct STrack {
        bool horizontal = false;
        bool reverse = false;
        int32_t pointerSize = 10;
        int32_t endsMargin = 1;
        double rangeMin = 0;
        double rangeMax = 100;
    };

    void Start(int32_t x, int32_t y, double value) {
        m_nAnchorX = x;
        m_nAnchorY = y;
        m_dAnchorValue = value;
        m_bDragging = true;
    }
    void Stop() { m_bDragging = false; }
    bool Dragging() const { return m_bDragging; }

    // A step to (x, y): the new value, which becomes the anchor's with the point. A track
    // no longer than the pointer and its margins gives nothing (the value per pixel would
    // be infinite, or run against the drag).
    std::optional<double> Step(int32_t x, int32_t y, const CRect& r, const STrack& track);

private:
    bool m_bDragging = false;
    int32_t m_nAnchorX = 0;
    int32_t m_nAnchorY = 0;
    double m_dAnchorValue = 0;
};
