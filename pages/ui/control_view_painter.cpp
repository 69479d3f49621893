// The page view's painting: the shared state and the refresh thread, the repaint requests,
// the paint pipeline, its memory surfaces and the background draws of the deferred drawing
// mode.
#include "pages/ui/control_view_painter.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "core/alert.h"
#include "core/clock.h"
#include "core/registry_settings.h"
#include "core/section_lock.h"
#include "core/thread_services.h"
#include "platform/critical_section.h"
#include "document/connection_list.h"
#include "document/control_doc.h"
#include "document/document_access.h"
#include "document/global_accessors.h"
#include "expr/value.h"
#include "pages/draw_targets.h"
#include "pages/page_capture.h"
#include "pages/surface_memory.h"
#include "pages/ui/control_view_input.h"
#include "pages/ui/control_view_shared.h"
#include "scripting/variable_list.h"

namespace control_view_detail {

namespace {
std::atomic<CControlView::ClockFunction> g_clock{nullptr};
QSize g_screenForTesting; // GUI thread
std::mutex g_currentLock; // guards g_current
std::shared_ptr<CControlView::SShared> g_current;
std::atomic<bool> g_destroyed{false};

void SetCurrentView(std::shared_ptr<CControlView::SShared> shared) {
    std::lock_guard guard(g_currentLock);
    g_current = std::move(shared);
}
} // namespace

namespace {

// The event that asks the GUI thread for a page refresh. Its memory is kept for the next
// one when Qt deletes it, so that the threads' requests allocate nothing once warm.
class CRepaintEvent final : public QEvent {
public:
    CRepaintEvent() : QEvent(Type()) {}
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    // Qt's event queue takes the event under a lock the thread checker cannot see. A call of
    // its own, so that the checker's stacks of the queue's work name the function that asked
    // for the refresh, which its suppressions know.
    static void Post(QObject* receiver) { QCoreApplication::postEvent(receiver, new CRepaintEvent); }
    static void* operator new(size_t size) {
        {
            std::lock_guard guard(s_freeLock);
            if (SFree* block = s_free) {
                s_free = block->next;
                return block;
            }
        }
        return ::operator new(size);
    }
    static void operator delete(void* memory) {
        std::lock_guard guard(s_freeLock);
        s_free = new (memory) SFree{s_free};
    }

private:
    struct SFree {
        SFree* next;
    };
    static inline std::mutex s_freeLock; // guards s_free
    static inline SFree* s_free = nullptr;
};

} // namespace

void PostRepaintChanged(CControlView::SShared& shared, std::optional<QRect> rect) {
    {
        std::lock_guard guard(shared.repaintLock);
        if (rect)
            shared.repaintRect |= *rect;
        else
            shared.repaintViewport = true;
        // A repaint already on its way takes this one along: it reads the surfaces when it
        // runs.
        if (shared.repaintPosted) return;
        shared.repaintPosted = true;
    }
    std::lock_guard guard(shared.receiverLock);
    if (shared.repaintReceiver) CRepaintEvent::Post(shared.repaintReceiver);
}

std::shared_ptr<CControlView::SShared> CurrentView() {
    std::lock_guard guard(g_currentLock);
    return g_current;
}

bool IsViewDestroyed() {
    return g_destroyed.load();
}

double ViewClock() {
    const CControlView::ClockFunction clock = g_clock.load();
    return clock ? clock() : GetClockTime();
}

QImage& DeferredSurface(CWhiteSurface& surface, int side, int rows) {
    surface.Create(side);
    return surface.Rows(rows);
}

void FillWithPageColor(CDC& dc, const CRect& rect, uint32_t color) {
    if (color == 0xFFFFFF) {
        dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), WHITENESS);
        return;
    }
    CBrush brush(color);
    CBrush* old = dc.SelectObject(&brush);
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATCOPY);
    dc.SelectObject(old);
}

double RunPageEvent(CControlDoc& document, const char* name, CVariableList& variables) {
    CValue result;
    document.GetConnectionList().RunEvent(name, &variables, &result);
    return result.GetNumber();
}

QSize ScreenSizeForSurfaces() {
    if (g_screenForTesting.isValid()) return g_screenForTesting;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(0, 0);
}

} // namespace control_view_detail

using namespace control_view_detail;

namespace {

constexpr const char* kUnknownError = "Unknown Error, save you document under a different name before proceeding: in ";

// The program clock's value at the last paint that was not dropped (GUI thread).
double g_lastPaintTime = 0;

// The variable list of a drawing event: "DC" names the drawing target, declared once.
CVariableList& DrawEventVariables(CVariableList& list, double target) {
    list.DeclareVariable("DC", 0, 0, 0);
    CValue value;
    value.SetNumber(target);
    list.SetVariableByName("DC", value, nullptr, 1);
    return list;
}

// The side of the squares in which a refresh compares the pixels it composed with those
// shown.
constexpr int kCompareTile = 16;
// At most this many changed patches are painted apart (each is copied and sent to the
// display on its own), and two patches are painted as their bounding rectangle when it
// holds fewer unchanged pixels than this: about what painting one patch more costs.
constexpr size_t kSeparatePatches = 32;
constexpr int64_t kPatchCost = 64 * 64;

// Whether the rectangles overlap or touch: share a pixel once the first grows by one on
// every side.
bool Touch(const QRect& a, const QRect& b) {
    if (a.isEmpty() || b.isEmpty()) return a.adjusted(-1, -1, 1, 1).intersects(b);
    return a.left() - 1 <= b.right() && b.left() <= a.right() + 1 && a.top() - 1 <= b.bottom() &&
           b.top() <= a.bottom() + 1;
}

// Joins each two rectangles that touch into their bounding rectangle, in place of the
// first, until none touch.
void JoinTouchingPairs(std::vector<QRect>& rects) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size();) {
                if (Touch(rects[i], rects[j])) {
                    rects[i] |= rects[j];
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                } else {
                    ++j;
                }
            }
    }
}

// Beyond this many rectangles the ones that touch are first found by a sweep.
constexpr size_t kSweptRects = 16;

// Joins rectangles that overlap or touch into their bounding rectangles, until none do;
// each joined rectangle takes the place of the first of those it holds. Which pairs are
// joined first does not change the outcome. The runs of a compare are many and lie in
// bands, so above a few the rectangles that touch directly are found by sweeping down
// their tops with only those that still reach the current top in view, and each group
// they form becomes its bounding rectangle; those, far fewer, are then joined pair by
// pair, as their bounds may touch. The working memory is kept from call to call.
void JoinTouching(std::vector<QRect>& rects) {
    const size_t count = rects.size();
    const bool swept = count > kSweptRects &&
                       std::none_of(rects.begin(), rects.end(), [](const QRect& rect) { return rect.isEmpty(); });
    if (swept) {
        thread_local std::vector<uint32_t> order, group, inView;
        order.resize(count);
        group.resize(count);
        for (uint32_t i = 0; i < count; ++i) order[i] = group[i] = i;
        // A compare gives its runs band by band, already in this order.
        const auto above = [&](uint32_t a, uint32_t b) { return rects[a].top() < rects[b].top(); };
        if (!std::is_sorted(order.begin(), order.end(), above)) std::stable_sort(order.begin(), order.end(), above);
        // Each group is named by its first rectangle.
        const auto first = [&](uint32_t i) {
            while (group[i] != i) i = group[i] = group[group[i]];
            return i;
        };
        inView.clear();
        for (const uint32_t i : order) {
            const QRect& rect = rects[i];
            size_t kept = 0;
            for (const uint32_t other : inView) {
                // Those that end above the row before this top touch nothing from here on;
                // the others reach down to it, and touch this one where they meet it across.
                if (rects[other].bottom() + 1 < rect.top()) continue;
                inView[kept++] = other;
                if (rects[other].left() - 1 <= rect.right() && rects[other].right() + 1 >= rect.left()) {
                    const uint32_t a = first(i), b = first(other);
                    if (a < b)
                        group[b] = a;
                    else
                        group[a] = b;
                }
            }
            inView.resize(kept);
            inView.push_back(i);
        }
        // The groups' bounding rectangles, in the order of their first rectangles, which
        // precede the others they hold; `order` now gives each first one its place.
        uint32_t groups = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t head = first(i);
            if (head == i) {
                order[i] = groups;
                rects[groups++] = rects[i];
            } else {
                rects[order[head]] |= rects[i];
            }
        }
        rects.resize(groups);
    }
    JoinTouchingPairs(rects);
}

int64_t Area(const QRect& rect) {
    return static_cast<int64_t>(rect.width()) * rect.height();
}

// Turns the patches that changed into the rectangles a refresh paints: those that touch
// are joined; too many are painted as their bounding rectangle; else each two whose
// bounding rectangle adds fewer pixels than a patch costs are joined, the cheapest first.
void JoinForPainting(std::vector<QRect>& patches) {
    JoinTouching(patches);
    if (patches.size() > kSeparatePatches) {
        QRect bounds;
        for (const QRect& patch : patches) bounds |= patch;
        patches.assign(1, bounds);
    }
    while (patches.size() > 1) {
        size_t first = 0, second = 1;
        int64_t least = INT64_MAX;
        for (size_t i = 0; i < patches.size(); ++i)
            for (size_t j = i + 1; j < patches.size(); ++j) {
                const int64_t added = Area(patches[i] | patches[j]) - Area(patches[i]) - Area(patches[j]);
                if (added < least) {
                    least = added;
                    first = i;
                    second = j;
                }
            }
        if (least >= kPatchCost) break;
        patches[first] |= patches[second];
        patches.erase(patches.begin() + static_cast<std::ptrdiff_t>(second));
        // The joined rectangle may reach others.
        JoinTouching(patches);
    }
}

// A row of a square at 32 bits a pixel, compared in words rather than through memcmp,
// which would be a call for each square of each row that differs.
constexpr size_t kSquareRowBytes = kCompareTile * 4;
bool SquareRowDiffers(const uchar* a, const uchar* b) {
    uint64_t left[kSquareRowBytes / 8], right[kSquareRowBytes / 8];
    std::memcpy(left, a, kSquareRowBytes);
    std::memcpy(right, b, kSquareRowBytes);
    uint64_t differs = 0;
    for (size_t word = 0; word < kSquareRowBytes / 8; ++word)
        differs |= left[word] ^ right[word];
    return differs != 0;
}

// Brings the pixels of `area` in `shown` to those of `composed` (both images hold the
// area at the same place) and adds where they differed to `runs`: runs of the squares
// that differed, one band of squares high. Rows are compared whole first; only a row that
// differs is looked at square by square, and a square found to differ is copied from
// there down to the end of its band without comparing (what is equal copies as nothing).
void CopyChangedSquares(QImage& shown, const QImage& composed, const QRect& area, std::vector<char>& differs,
                        std::vector<QRect>& runs) {
    const size_t bytesPerPixel = static_cast<size_t>(composed.depth() / 8);
    const int columns = (area.width() + kCompareTile - 1) / kCompareTile;
    const size_t rowBytes = static_cast<size_t>(area.width()) * bytesPerPixel;
    const size_t offset = static_cast<size_t>(area.left()) * bytesPerPixel;
    const size_t tileBytes = static_cast<size_t>(kCompareTile) * bytesPerPixel;
    const qsizetype shownStride = shown.bytesPerLine(), composedStride = composed.bytesPerLine();
    uchar* const shownBits = shown.bits() + offset;
    const uchar* const composedBits = composed.constBits() + offset;
    differs.resize(static_cast<size_t>(columns));
    for (int y = area.top(); y <= area.bottom(); y += kCompareTile) {
        const int rows = std::min(kCompareTile, area.bottom() + 1 - y);
        std::fill(differs.begin(), differs.end(), 0);
        bool any = false;
        for (int row = y; row < y + rows; ++row) {
            uchar* a = shownBits + row * shownStride;
            const uchar* b = composedBits + row * composedStride;
            if (std::memcmp(a, b, rowBytes) == 0) continue;
            any = true;
            for (size_t column = 0, start = 0; column < static_cast<size_t>(columns);
                 ++column, start += tileBytes) {
                if (differs[column]) continue;
                const size_t bytes = std::min(tileBytes, rowBytes - start);
                differs[column] = bytes == kSquareRowBytes ? SquareRowDiffers(a + start, b + start)
                                                           : std::memcmp(a + start, b + start, bytes) != 0;
            }
            // Each run of squares that differ is copied as one block.
            for (size_t column = 0; column < static_cast<size_t>(columns);) {
                if (!differs[column]) {
                    ++column;
                    continue;
                }
                const size_t start = column * tileBytes;
                while (column < static_cast<size_t>(columns) && differs[column]) ++column;
                std::memcpy(a + start, b + start, std::min(column * tileBytes, rowBytes) - start);
            }
        }
        if (!any) continue;
        for (int column = 0; column < columns;) {
            if (!differs[static_cast<size_t>(column)]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && differs[static_cast<size_t>(column)]) ++column;
            const int x = area.left() + first * kCompareTile;
            runs.emplace_back(x, y, std::min(area.left() + column * kCompareTile, area.right() + 1) - x, rows);
        }
    }
}

// Copies the rectangle of `source` into `target` row by row, moved by `shift` (at the same
// place without one).
void CopyRows(QImage& target, const QImage& source, const QRect& rect, QPoint shift = {}) {
    const size_t bytesPerPixel = static_cast<size_t>(source.depth() / 8);
    const size_t from = static_cast<size_t>(rect.left()) * bytesPerPixel;
    const size_t to = static_cast<size_t>(rect.left() + shift.x()) * bytesPerPixel;
    for (int row = rect.top(); row <= rect.bottom(); ++row)
        std::memcpy(target.scanLine(row + shift.y()) + to, source.constScanLine(row) + from,
                    static_cast<size_t>(rect.width()) * bytesPerPixel);
}

// Whether the opaque surface's rows may be copied into the image as they are, one device
// pixel per pixel: an image of its own layout, or a premultiplied one (as a window's image
// on X is), where its pixels are opaque alike. A shared image would be copied by the first
// write, away from what is shown.
bool CopiesAsBytes(const QImage& surface, const QImage& device) {
    return surface.format() == QImage::Format_RGB32 &&
           (device.format() == QImage::Format_RGB32 || device.format() == QImage::Format_ARGB32_Premultiplied) &&
           device.devicePixelRatio() == 1.0 && device.isDetached();
}

// Copies the region of the opaque surface to where the painter, begun on the view in its
// paint event, paints it: row by row into the image the painter draws on when that holds
// the surface's pixels as they are, at one device pixel per pixel, and only within the paint's
// system clip (children painted over the view are left alone). False, having copied
// nothing, when the painter paints elsewhere: the caller draws the image.
bool CopyToPaintDevice(QPainter& painter, const QImage& surface, const QRegion& region) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return false;
    auto& device = *static_cast<QImage*>(engine->paintDevice());
    const QTransform& transform = painter.deviceTransform();
    if (!CopiesAsBytes(surface, device) || transform.type() > QTransform::TxTranslate) return false;
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    if (QPointF(offset) != QPointF(transform.dx(), transform.dy())) return false;
    const QRegion clip = engine->systemClip();
    const QRegion reach = clip.isEmpty() ? QRegion(device.rect()) : clip;
    for (const QRect& part : region) {
        const QRect target = (part & surface.rect()).translated(offset);
        for (const QRect& allowed : reach) {
            const QRect to = target & allowed;
            if (!to.isEmpty()) CopyRows(device, surface, to.translated(-offset), offset);
        }
    }
    return true;
}

// Copies the rectangle of one image into another at the same place, as one block.
void CopyBlock(QImage& target, const QImage& source, const QRect& rect) {
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(rect.topLeft(), source, rect);
}

// A drawn extent in view pixels.
QRect ViewRect(const CRect& rect) {
    return rect.IsRectEmpty() ? QRect() : QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// Fills the idle worker's background surface with the page colour where it may hold
// anything else: the whole client area, unless the surface was last filled whole with the
// same colour over at least this client area, in which case only the part drawn on since.
// Until the coming draw has noted what it reached, the whole client area counts as drawn
// on (as it stays when the draw fails).
void FillBackground(CDC& dc, CControlView::SShared::SFilled& filled, const CControlDoc& document,
                    const QRect& client) {
    const uint32_t color = document.GetPageColor();
    const bool known = filled.valid && filled.color == color && filled.client.contains(client);
    const QRect fill = known ? filled.drawn & client : client;
    if (!fill.isEmpty())
        FillWithPageColor(dc, CRect(fill.left(), fill.top(), fill.right() + 1, fill.bottom() + 1), color);
    filled = {true, color, client, client};
}

// What of the composed background may differ from the page colour: what its draw
// reached, or the whole client area when it was drawn under another colour (under the
// page paint lock). Before any draw it is white.
QRect ComposedBackgroundDrawn(CControlView::SShared& shared, uint32_t color, const QRect& client) {
    const CControlView::SShared::SFilled& filled = shared.Composed().filled;
    if (!filled.valid) return color == 0xFFFFFF ? QRect() : client;
    return filled.color == color ? filled.drawn : client;
}

// One cycle of the refresh thread; it reads the shared state only, never the widget.
CControlView::ERefresh RunRefreshCycle(const std::shared_ptr<CControlView::SShared>& shared,
                                       double& lastBackground) {
    using ERefresh = CControlView::ERefresh;
    shared->refreshCycles.fetch_add(1);
    if (shared->refreshInterval.load() == 0 || !shared->windowExists.load() || IsAcquireMode())
        return ERefresh::Nothing;
    if (IsPageViewUpdateDelayed()) return ERefresh::Nothing;
    const double now = ViewClock();
    if (lastBackground == 0) {
        lastBackground = now;
        return ERefresh::FirstCycle;
    }
    const bool background = now - lastBackground >= 0.1;
    if (background && IsDeferredPageDrawing()) {
        shared->document->GetIdler(1).Queue(&CControlView::DrawBackground, shared->owner);
    } else {
        // In the deferred drawing mode this repaints the foreground over the existing
        // background.
        PostRepaintChanged(*shared, std::nullopt);
    }
    if (!background) return ERefresh::Foreground;
    lastBackground = now;
    return ERefresh::Background;
}

// How long the refresh thread sleeps after a cycle: the shown pages' interval, or, when
// they refresh at no interval, until a page is shown with one (PagesShown wakes it) or the
// thread is stopped; a cycle at no interval would repaint nothing.
uint32_t RefreshSleepFor(uint32_t interval) {
    return interval != 0 ? interval : kInfinite;
}

// The refresh thread: it only posts repaints and queues idle-worker calls.
uint32_t RefreshThread(const std::shared_ptr<CControlView::SShared>& shared) {
    try {
        double lastBackground = 0;
        while (shared->runRefresh.load()) {
            try {
                RunRefreshCycle(shared, lastBackground);
            } catch (...) {
                PostAlert(std::string(kUnknownError) + "paint thread loop.  Loop still running.");
            }
            SleepAlertable(RefreshSleepFor(shared->refreshInterval.load()));
        }
    } catch (...) {
        PostAlert(std::string(kUnknownError) + "Paint Thread.  Thread stopped.");
    }
    return 0;
}

} // namespace

// Runs the page refreshes the threads post (GUI thread).
class CControlViewPainter::CRepaintReceiver : public QObject {
public:
    explicit CRepaintReceiver(CControlViewPainter& painter) : m_painter(painter) {}
    bool event(QEvent* event) override {
        if (event->type() != CRepaintEvent::Type()) return QObject::event(event);
        CControlView::SShared& shared = *m_painter.m_shared;
        QRect rect;
        bool viewport = false;
        {
            std::lock_guard guard(shared.repaintLock);
            std::swap(rect, shared.repaintRect);
            std::swap(viewport, shared.repaintViewport);
            shared.repaintPosted = false;
        }
        m_painter.RepaintChanged(viewport ? m_painter.m_view.viewport()->rect() | rect : rect);
        return true;
    }

private:
    CControlViewPainter& m_painter;
};

CControlViewPainter::CControlViewPainter(CControlView& view, CControlDoc& document, CControlViewInput& input)
    : m_view(view),
      m_document(document),
      m_input(input),
      m_shared(std::make_shared<CControlView::SShared>()),
      m_repaintReceiver(std::make_unique<CRepaintReceiver>(*this)) {
    m_shared->repaintReceiver = m_repaintReceiver.get();
    m_shared->owner = reinterpret_cast<uintptr_t>(&view);
    m_shared->document = &document;
    SetCurrentView(m_shared);
    g_destroyed.store(false);
    // The paint throttle starts over with each view: an earlier view's last paint must
    // not drop this one's first, which makes the surfaces its background draws need (a
    // dropped first paint would leave the view unpainted until something else repaints).
    g_lastPaintTime = 0;
}

CControlViewPainter::~CControlViewPainter() {
    // No thread posts to the receiver from here on; what it has waiting goes with it.
    std::lock_guard guard(m_shared->receiverLock);
    m_shared->repaintReceiver = nullptr;
}

void CControlViewPainter::SetClock(CControlView::ClockFunction clock) {
    g_clock.store(clock);
    g_lastPaintTime = 0;
}

void CControlViewPainter::SetScreenSize(QSize size) {
    g_screenForTesting = size;
}

CSectionLock& CControlViewPainter::PaintLock() {
    static CSectionLock* lock = [] {
        auto* made = new CSectionLock; // lives as long as the program: threads may hold it at exit
        made->SetName("CControlView::PaintLock");
        return made;
    }();
    return *lock;
}

// --- The refresh thread ----------------------------------------------------------------------

void CControlViewPainter::StartRefreshThread(uint32_t interval) {
    m_shared->windowExists.store(true);
    m_shared->refreshInterval.store(interval);
    m_shared->runRefresh.store(1);
    std::shared_ptr<CControlView::SShared> shared = m_shared;
    auto thread = CWorkerThread::Create([shared] { return RefreshThread(shared); },
                                        THREAD_PRIORITY_NORMAL, true);
    m_refreshThread.Set(thread);
    thread->Resume();
}

void CControlViewPainter::StopRefreshThread() {
    m_shared->windowExists.store(false);
    m_shared->runRefresh.store(0);
    StopThreadWithApc(m_refreshThread, 5000);
    m_refreshThread.Clear();
}

void CControlViewPainter::Retire() {
    if (CurrentView() == m_shared) {
        SetCurrentView(nullptr);
        SetPageViewSurfaceSide(0);
    }
    g_destroyed.store(true);
    // No background draw still queued may outlive the view: the page idle worker's queue
    // is thrown away (a running call finishes first).
    CIdlersRestarted restarted({&m_document.GetIdler(1)});
}

CControlViewPainter::ERefresh CControlViewPainter::RefreshCycle(double& lastBackground) {
    return RunRefreshCycle(m_shared, lastBackground);
}

uint32_t CControlViewPainter::RefreshSleep() const {
    return RefreshSleepFor(m_shared->refreshInterval.load());
}

uint32_t CControlViewPainter::RefreshInterval() const {
    return m_shared->refreshInterval.load();
}

uint64_t CControlViewPainter::RefreshCycleCount() const {
    return m_shared->refreshCycles.load();
}

// --- Repaint requests ----------------------------------------------------------------------

void CControlViewPainter::Invalidate(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (IsPageViewUpdateDelayed()) return;
    // Page pixels: the foreground is drawn at the page scaling and offset by the scroll
    // positions.
    const double zoom = m_document.m_dPageScaling;
    const QRect page(QPoint(static_cast<int>(left * zoom), static_cast<int>(top * zoom)),
                     QPoint(static_cast<int>(right * zoom) + 1, static_cast<int>(bottom * zoom) + 1));
    m_view.viewport()->update(
        page.translated(-m_view.horizontalScrollBar()->value(), -m_view.verticalScrollBar()->value()));
}

void CControlViewPainter::RequestRedraw() {
    if (IsPageViewUpdateDelayed()) return;
    if (IsDeferredPageDrawing()) {
        m_document.GetIdler(1).Queue(&CControlView::DrawBackground, m_shared->owner);
        return;
    }
    m_view.viewport()->update();
}

void CControlViewPainter::RequestFullRedraw() {
    if (IsPageViewUpdateDelayed()) return;
    if (IsDeferredPageDrawing()) {
        CIdler& idler = m_document.GetIdler(1);
        idler.Cancel(&CControlView::DrawBackground, m_shared->owner);
        idler.Queue(&CControlView::DrawFullBackground, m_shared->owner);
        return;
    }
    m_view.viewport()->update();
}

void CControlViewPainter::PagesShown(uint32_t refreshInterval) {
    m_shared->refreshInterval.store(refreshInterval);
    // The refresh thread may sleep for the old interval: it starts over with the new one.
    if (auto thread = m_refreshThread.Get()) QueueApc(*thread, NoOpApc, 0);
    RequestRedraw();
    RequestFullRedraw();
}

void CControlViewPainter::PublishGeometry() {
    m_shared->scrollX.store(m_view.horizontalScrollBar()->value());
    m_shared->scrollY.store(m_view.verticalScrollBar()->value());
    m_shared->clientWidth.store(m_view.viewport()->width());
    m_shared->clientHeight.store(m_view.viewport()->height());
}

// --- The page refresh ----------------------------------------------------------------------

CControlViewPainter::SRefreshFrame CControlViewPainter::CurrentRefreshFrame() const {
    return {m_document.GetPageColor(), m_document.m_dPageScaling, m_view.horizontalScrollBar()->value(),
            m_view.verticalScrollBar()->value(), m_view.viewport()->size()};
}

QRect CControlViewPainter::ShownArea() const {
    return m_view.viewport()->rect() & m_composition.Image().rect();
}

std::optional<QRect> CControlViewPainter::RefreshArea() const {
    if (!m_shared->surfacesCreated.load() || !m_refreshFrameValid || !(m_refreshFrame == CurrentRefreshFrame()))
        return {};
    if (!m_document.GetSelection().IsEmpty() || m_input.IsRubberBandActive()) return {};
    const QRect shown = ShownArea();
    QRect area = m_refreshArea;
    if (IsDeferredPageDrawing()) {
        CSingleLock lock(&PaintLock(), true);
        area |= ComposedBackgroundDrawn(*m_shared, m_document.GetPageColor(), shown);
    }
    return area & shown;
}

void CControlViewPainter::RepaintChanged(const QRect& rect) {
    QWidget* viewport = m_view.viewport();
    // A hidden view is painted whole when it shows again.
    if (!viewport->isVisible()) {
        m_refreshed = QRegion();
        return;
    }
    const QRect whole = rect & viewport->rect();
    std::optional<QRect> part = RefreshArea();
    if (!part) {
        // Composed and shown whole by the paint, which notes the components' area it
        // draws; the next refresh compares with it. Where components were drawn under
        // another frame is nowhere now.
        viewport->update(whole);
        m_refreshed = QRegion();
        if (!(m_refreshFrame == CurrentRefreshFrame())) {
            // What was drawn under the old frame is nowhere now; the refresh surface is
            // filled whole again under the new one.
            m_refreshArea = QRect();
            m_refreshSurfaceFilled = false;
        }
        m_refreshFrame = CurrentRefreshFrame();
        m_refreshFrameValid = m_shared->surfacesCreated.load();
        return;
    }

    // Composed apart, so that only the patches that changed are copied to the surface.
    const QRect shown = ShownArea();
    if (m_refreshSurface.width() <= shown.right() || m_refreshSurface.height() <= shown.bottom()) {
        // The painter kept on the old surface ends before its pixels go.
        m_refreshPainter.Clear();
        m_refreshSurface =
            QImage(std::max(shown.right() + 1, m_refreshSurface.width()),
                   std::max(shown.bottom() + 1, m_refreshSurface.height()), m_composition.Image().format());
        m_refreshSurface.fill(Qt::white);
        m_refreshSurfaceFilled = false;
    }
    const QRect area = *part;
    if (!ComposeAndReport(m_refreshSurfaceFilled ? area : shown, true, &m_refreshSurface)) {
        // Dropped by the paint throttle or failed: the paint tries again, whole, and the
        // refresh surface is filled whole at the next refresh (a failed draw may have
        // reached anywhere).
        viewport->update(whole);
        m_refreshFrameValid = false;
        m_refreshSurfaceFilled = false;
        m_refreshed = QRegion();
        return;
    }
    // Outside the area filled, the refresh surface held the page colour: what the
    // components drew there stands as a paint of the whole would draw it. The area and
    // all they reached are compared with what is shown.
    const QRect reached = ViewRect(m_drawn) & shown;
    m_refreshArea = area | reached;
    m_refreshSurfaceFilled = true;
    const QRect compared = m_refreshArea & whole;
    if (compared.isEmpty()) return;
    QImage& composition = m_composition.Rows(compared.bottom() + 1);
    m_changedRuns.clear();
    CopyChangedSquares(composition, m_refreshSurface, compared, m_differs, m_changedRuns);
    if (!m_unshown.isEmpty()) {
        // Composed by an earlier paint but never shown: the compare found them current.
        for (const QRect& part : m_unshown& compared)
            m_changedRuns.push_back(part);
    }
    if (m_changedRuns.empty()) return;
    // The paint follows as for any update, within this pass of the event loop, and only
    // copies what was composed here (each rectangle as a block).
    QRegion changed;
    JoinForPainting(m_changedRuns);
    for (const QRect& patch : m_changedRuns) changed += patch;
    m_refreshed += changed;
    viewport->update(changed);
}

// --- Drawing -------------------------------------------------------------------------------

int CControlViewPainter::SurfaceSide() const {
    return m_shared->surfacesCreated.load() ? m_composition.Image().width() : 0;
}

void CControlViewPainter::CreateSurfaces() {
    int side = 0;
    const int setting = GetRegistryNumber("ScreenRes", 0, "");
    if (setting >= 400) {
        side = setting;
    } else {
        const QSize screen = ScreenSizeForSurfaces();
        side = std::max(screen.width(), screen.height());
    }
    // A view larger than the display (a virtual screen) still paints whole.
    side = std::max({side, m_view.width(), m_view.height(), 1});
    m_composition.Create(side);
    PublishGeometry();
    m_shared->surfaceSide.store(side);
    m_shared->surfacesCreated.store(true);
    // Captures of pages draw on a surface of the same side.
    SetPageViewSurfaceSide(side);
}

bool CControlViewPainter::DrawPage(const QRect& clip, QImage* target) {
    const double now = ViewClock();
    const double since = now - g_lastPaintTime;
    // A clock that went backwards does not drop the paint.
    if (since > 0 && since < 0.03) return false;
    g_lastPaintTime = now;
    Compose(clip, target);
    return true;
}

void CControlViewPainter::Compose(const QRect& clip, QImage* target) {
    m_drawing = true;
    struct SDrawingScope {
        CControlViewPainter& painter;
        ~SDrawingScope() {
            painter.m_compositionDC.NoteDrawnExtent(nullptr);
            painter.m_compositionDC.Detach();
            painter.m_drawing = false;
        }
    } scope{*this};

    if (!m_shared->surfacesCreated.load()) CreateSurfaces();
    QRect area = clip & m_composition.Image().rect();
    if (target) area &= target->rect();
    const CRect rect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
    QImage& composition = target ? *target : m_composition.Rows(rect.bottom);

    const bool deferred = IsDeferredPageDrawing();
    if (deferred) {
        // The idle worker's background, copied before the surface is painted on.
        CSingleLock lock(&PaintLock(), true);
        const QImage& background =
            DeferredSurface(m_shared->Composed().surface, m_shared->surfaceSide.load(), rect.bottom);
        if (background.format() == composition.format())
            CopyRows(composition, background, area & background.rect());
        else
            CopyBlock(composition, background, area);
        m_backgroundCopied = ComposedBackgroundDrawn(*m_shared, m_document.GetPageColor(), area) & area;
    } else {
        m_backgroundCopied = QRect();
    }

    CkvDC& dc = m_compositionDC;
    // The refresh surface is ours alone: its painter stays begun from one refresh to the
    // next.
    if (target == &m_refreshSurface)
        dc.AttachKept(m_refreshPainter, &composition);
    else
        dc.Attach(&composition);
    dc.m_dZoom = m_document.m_dPageScaling;
    dc.m_rect = rect;
    dc.m_pPaintWindow = m_view.viewport();
    const int h = m_view.horizontalScrollBar()->value(), v = m_view.verticalScrollBar()->value();

    // Everything the page drawing reaches from here to the selection frame, page events
    // included, is noted: a refresh compares it wherever it lies.
    m_drawn = CRect();
    if (!deferred) {
        FillWithPageColor(dc, rect, m_document.GetPageColor());
        dc.NoteDrawnExtent(&m_drawn);
        dc.SetBkMode(TRANSPARENT);
        dc.SetViewportOrg(-h, -v);
        int32_t cancel = 0;
        m_document.DrawShownPagesPost(dc, &cancel);
        dc.SetViewportOrg(0, 0);
    }

    dc.NoteDrawnExtent(&m_drawn);
    dc.SetViewportOrg(-h, -v);
    m_document.DrawShownPages(dc);
    dc.SetViewportOrg(0, 0);

    {
        // The variables of "OnPostDraw", declared once for the program; "DC" is the id under
        // which scripts may paint on the composition surface during the event.
        static CVariableList postDrawVariables(CVariableList::kOwnVariables);
        CActiveDrawTarget target(dc);
        RunPageEvent(m_document, "OnPostDraw", DrawEventVariables(postDrawVariables, target.Id()));
    }

    dc.NoteDrawnExtent(nullptr);
    DrawSelectionFrame(dc);
    // A later refresh composes where the composition shows drawing now, should it change
    // or go: the drawing is not cut to the area.
    if (!target) m_refreshArea |= (ViewRect(m_drawn) | m_backgroundCopied) & ShownArea();

    if (m_input.IsRubberBandActive()) {
        CRect band = m_input.RubberBand();
        band.NormalizeRect();
        CBrush black(0x000000);
        dc.FrameRect(band, &black);
    }
    ++m_composedPaints;
}

void CControlViewPainter::DrawSelectionFrame(CkvDC& dc) {
    CComponentTracker& tracker = m_input.Tracker();
    if (m_document.GetSelection().IsEmpty()) {
        tracker.m_rect = CRect();
        return;
    }
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (!m_document.GetSelectionBounds(left, top, right, bottom)) return;
    tracker.m_rect = CRect(left, top, right, bottom);
    // A selection that is one group has a dotted frame, any other a hatched one.
    tracker.m_nStyle = m_document.IsSingleGroupSelected()
                           ? CTrackerFrame::kDottedLine | CTrackerFrame::kResizeOutside
                           : CTrackerFrame::kHatchedBorder | CTrackerFrame::kResizeOutside;
    if (QPainter* painter = dc.GetPainter()) {
        painter->save();
        tracker.Draw(*painter);
        painter->restore();
    }
}

namespace {
// The window's image when the widget's paint of the region goes straight into it, as the
// window's repaint does: that image's engine then clips to this very region at the
// widget's place in the window, which is `offset`. Null otherwise (a grab, a painter
// shared with a parent, a scaled window), where a painter finds the target.
QImage* WindowImageFor(QWidget& widget, const QRegion& region, QPoint& offset) {
    QBackingStore* store = widget.backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QPaintEngine* engine = image->paintEngine();
    if (!engine) return nullptr;
    offset = widget.mapTo(widget.window(), QPoint());
    return engine->systemClip() == region.translated(offset) ? image : nullptr;
}
} // namespace

void CControlViewPainter::Paint(const QRegion& region) {
    const QRect area = region.boundingRect();
    QRect composed;
    if (!region.intersects(m_refreshed)) {
        if (ComposeAndReport(area, true)) composed = area;
    } else {
        // The refresh's repaint: what it composed a moment ago is only copied. Other
        // regions waiting for a paint come along; they are composed here, as the paint
        // they waited for would have done, which the throttle would drop so soon.
        const QRegion rest = region - m_refreshed;
        m_refreshed -= region;
        if (!rest.isEmpty() && ComposeAndReport(rest.boundingRect(), false)) composed = rest.boundingRect();
    }
    if (!composed.isNull()) {
        // What the page drawing reached outside the region changed on the composition
        // surface only.
        const QRect reached = (ViewRect(m_drawn) | composed) & ShownArea();
        // (QRegion::contains answers whether a rectangle overlaps the region.)
        if (!(region.rectCount() == 1 && area.contains(reached))) m_unshown += QRegion(reached) - region;
    }
    if (!m_unshown.isEmpty()) m_unshown -= region;
    if (!m_composition.IsNull()) {
        // A dropped paint shows the surface as it is: white where nothing was drawn yet.
        const QImage& surface = m_composition.Rows(area.bottom() + 1);
        // Into the window's image the rows are copied without a painter, whose begin and
        // end would cost each refresh more than the copy.
        QPoint offset;
        QImage* window = WindowImageFor(*m_view.viewport(), region, offset);
        if (window && CopiesAsBytes(surface, *window)) {
            const QRect inWindow = window->rect().translated(-offset);
            for (const QRect& part : region) CopyRows(*window, surface, part & surface.rect() & inWindow, offset);
        } else {
            QPainter painter(m_view.viewport());
            if (!CopyToPaintDevice(painter, surface, region)) {
                // Each rectangle of a region of several is copied under a clip of its own:
                // within the region's clip an image is blended span by span, on Qt's
                // worker threads when it is tall, instead of copied as a block.
                const bool several = region.rectCount() > 1;
                for (const QRect& part : region) {
                    if (several) painter.setClipRect(part);
                    painter.drawImage(part.topLeft(), surface, part & surface.rect());
                }
            }
        }
    }
    CMainFrame* frame = nullptr;
    if (GetMainFrame(frame)) RefreshSafeModeIndicator();
}

bool CControlViewPainter::ComposeAndReport(const QRect& area, bool throttled, QImage* target) {
    try {
        if (throttled) return DrawPage(area, target);
        Compose(area, target);
        return true;
    } catch (...) {
        m_drawing = false;
        const std::string text = std::string(kUnknownError) + "draw";
        // Not from inside the paint: the box runs a loop of its own.
        QMetaObject::invokeMethod(&m_view, [text] { AlertMessageBox(text, "", 0); }, Qt::QueuedConnection);
        return false;
    }
}

// --- The deferred drawing mode ------------------------------------------------------------

void CControlViewPainter::DrawQueuedBackground(uintptr_t view, const std::atomic<int32_t>* cancel, bool full) {
    if (IsViewDestroyed() || !IsDeferredPageDrawing()) return;
    const std::shared_ptr<CControlView::SShared> shared = CurrentView();
    if (!shared || shared->owner != view || !shared->surfacesCreated.load()) return;

    const int h = shared->scrollX.load(), v = shared->scrollY.load();
    const CRect client(0, 0, shared->clientWidth.load(), shared->clientHeight.load());
    CControlDoc* document = nullptr;
    if (!GetDocument(document)) return;
    const int side = shared->surfaceSide.load();
    CControlView::SShared::SBackground& drawn = shared->Drawn();
    CDC background;
    background.AttachKept(drawn.painter, &DeferredSurface(drawn.surface, side, client.bottom));
    const QRect clientRect(0, 0, client.Width(), client.Height());
    FillBackground(background, drawn.filled, *document, clientRect);
    if (IsViewDestroyed()) return;
    if (!full) background.SetBkMode(TRANSPARENT);
    // What "OnPreDraw" and the components draw reaches: where the next fill of this
    // surface and the refreshes of the view look.
    CRect reached;
    background.NoteDrawnExtent(&reached);

    // Each of the two calls has its own variable list, used on the idle worker only.
    static CVariableList preDrawVariables(CVariableList::kOwnVariables);
    static CVariableList fullPreDrawVariables(CVariableList::kOwnVariables);
    {
        CActiveDrawTarget target(background);
        RunPageEvent(*document, "OnPreDraw",
                     DrawEventVariables(full ? fullPreDrawVariables : preDrawVariables, target.Id()));
    }

    background.SetViewportOrg(-h, -v);
    // The components watch a plain flag; a cancel that arrives while they draw is seen by
    // the next background draw.
    int32_t stop = cancel ? cancel->load() : 0;
    if (full)
        document->DrawShownPagesPre(background, &stop);
    else
        document->DrawShownPagesPost(background, &stop);
    background.SetViewportOrg(0, 0);
    background.NoteDrawnExtent(nullptr);
    background.Detach();
    drawn.filled.drawn = ViewRect(reached) & clientRect;

    if (IsViewDestroyed()) return;
    {
        CSingleLock lock(&PaintLock(), true);
        if (IsViewDestroyed()) return;
        // The drawn background becomes the composed one and the old composed surface the
        // next draw's, which fills its client area first: the paint reads only the client
        // area, so a swap shows what a copy would, and the lock is held for no time.
        shared->composedIndex.store(1 - shared->composedIndex.load());
    }
    if (IsViewDestroyed()) return;
    PostRepaintChanged(*shared, QRect(client.left, client.top, client.Width(), client.Height()));
}
