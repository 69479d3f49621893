#include "shell/frame_view.h"

CFrameView::~CFrameView() = default;
