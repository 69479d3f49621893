#pragma once
// The knob's own arithmetic, apart from any control: the angle of a point about the
// knob's centre, the drag step that turns an angle change into a value, the jog wheel's
// pointer position and the bringing of the start angle into one turn.
#include <cstdint>
#include <optional>

struct CRect;

// The angle of (x, y) about the centre of `r` (integer halves of left + right and of top
// + bottom), in degrees 0 up to 360, growing clockwise on the screen, 0 pointing left.
double KnobAngle(const CRect& r, int32_t x, int32_t y);

// Where the jog wheel's pointer stands for an accumulated value: the value modulo the
// range end, plus the range end when that remainder is negative.
double JogPointer(double value, double rangeMax);

// A start angle brought into 0..360 as repeated turns would bring it: negatives gain 360
// until they are not negative, values above 360 lose 360 until they are not above it.
int32_t WrapStartDegrees(int32_t degrees);

// One drag of the knob: where it started (the anchor angle) and the value it had there.
// Each step either moves the value or, for a jump of more than 20 degrees (crossing the
// 0/360 line, say), only takes the new angle as the anchor.
class CKnobDrag {
public:
    // The range and the arc a step works on, as the knob applies them.
    struct SScale {
        double rangeMin = 0;
        double rangeMax = 100;
        int32_t arcLength = 270;
        int32_t jogMode = 0; // 0 off, 1 clockwise, 2 counter-clockwise
    };
    // What a step that moves gives: the new value and where the pointer goes.
    struct SMove {
        double value;
        double pointer;
    };

    void Start(double angle, double value) {
        m_dAnchorAngle = angle;
        m_dAnchorValue = value;
        m_bDragging = true;
    }
    void Stop() { m_bDragging = false; }
    bool Dragging() const { return m_bDragging; }

    // A step to `angle`: the move, or nothing when the step only re-anchors. An arc of 0
    // degrees gives no move (the value per degree would be infinite). A move makes the
    // angle and the new value the anchor.
    std::optional<SMove> Step(double angle, const SScale& scale);

private:
    bool m_bDragging = false;
    double m_dAnchorAngle = 0;
    double m_dAnchorValue = 0;
};
