#pragma once
// The contexts that scripts may paint on right now. The page draw (around its "OnPreDraw"
// and "OnPostDraw" events) and the canvas (around its paint code) register the context they
// draw on just before running script code and take it out right after; a script receives
// the id of the registration as its number "DC", and the drawing object paints only on a
// context whose id is registered. Scripts never see an address, and a number kept from an
// ended draw, or made up, finds nothing.
//
// One list for the process, with its own lock held only for each add, removal and look-up:
// drawing happens after the lock is released. This header includes no Qt.
#include <cstdint>

class CDC;

// Appends the context and answers its id (never 0). While the same context is already
// registered (a draw within a draw), the new entry shares that entry's id.
uint32_t AddActiveDrawTarget(CDC& dc);
// Removes the first entry for the context, if any.
void RemoveActiveDrawTarget(CDC& dc);
// Whether a registered context has the id the number gives when truncated to an integer.
bool IsActiveDrawTarget(double dcNumber);
// The registered context with that id, or null. Valid while the registration lasts, that
// is during the draw that runs the script asking for it.
CDC* FindActiveDrawTarget(double dcNumber);

// A registration for one scope.
class CActiveDrawTarget {
public:
    explicit CActiveDrawTarget(CDC& dc) : m_dc(dc), m_id(AddActiveDrawTarget(dc)) {}
    ~CActiveDrawTarget() { RemoveActiveDrawTarget(m_dc); }
    CActiveDrawTarget(const CActiveDrawTarget&) = delete;
    CActiveDrawTarget& operator=(const CActiveDrawTarget&) = delete;
    uint32_t Id() const { return m_id; }

private:
    CDC& m_dc;
    uint32_t m_id;
};
