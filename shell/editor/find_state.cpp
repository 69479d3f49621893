/*
 * Returns a reference to a function-local static, so callers change the settings in place.
 */
#include "shell/editor/find_state.h"

CQRFindState& GetFindState() {
    static CQRFindState state;
    return state;
}
