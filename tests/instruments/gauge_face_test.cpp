// The angular gauge's kept face: what a paint shows is, pixel for pixel, what a paint that
// draws the face every time shows, whatever changed in between; the face is drawn again
// for a change of its settings or size and never for a new value; devices that record
// (pictures, PDF) still get it drawn; and a gauge drawn by two threads at once onto
// images of two kinds gives each its own picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QPicture>
#include <functional>
#include <iterator>
#include <thread>

#include "instruments/angular_gauges.h"
#include "instruments/controls/angular_gauge_ctrl.h"
#include "pages/kv_dc.h"
#include "tests/components/component_fixture.h"

namespace {

using Dispids = SAngularGaugeDispids;

// A gauge control of the kind, 180 x 160, at its defaults but for a value.
template <class C> std::unique_ptr<C> MakeGauge(bool keepFace) {
    auto gauge = std::make_unique<C>();
    gauge->KeepFace(keepFace);
    gauge->SetWidth(180);
    gauge->SetHeight(160);
    gauge->SetBackColor(0xE0E0E0);
    gauge->PutDouble(gauge->Map().pointer, 3.5);
    return gauge;
}

// The control painted at (13, 7) of a light page, clipped as a paint clips (the clip
// leaves the gauge whole: at a clip's edge the raster engine shades a pixel of a smooth
// shape slightly otherwise, and the kept face shows it as when the gauge is not cut).
QImage Painted(CAngularGaugeCtrl& gauge, QImage::Format format = QImage::Format_RGB32, int clipRight = 200) {
    QImage image(220, 190, format);
    image.fill(QColor(250, 245, 230));
    CkvDC dc(&image);
    dc.IntersectClipRect(0, 0, clipRight, 190);
    gauge.PaintTo(dc, 13, 7, false);
    return image;
}

// "" when the images are equal, else where they first differ and how many pixels do.
std::string Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return "size or format";
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.pixel(x, y)) +
                        " vs " + std::to_string(b.pixel(x, y));
    return count == 0 ? "" : first + " (" + std::to_string(count) + " pixels)";
}

class GaugeFaceTest : public ComponentTest {};

TEST_F(GaugeFaceTest, KeptFaceShowsWhatADrawShowsAndIsDrawnAgainOnlyForItsSettings) {
    const struct {
        const char* what;
        std::function<void(CAngularGaugeCtrl&)> change;
        bool redraws;
    } cases[] = {
        {"first paint", [](CAngularGaugeCtrl&) {}, true},
        {"the same settings put again",
         [](CAngularGaugeCtrl& g) {
             g.SetBackColor(0xE0E0E0);
             g.SetWidth(180);
         },
         false},
        {"a new value", [](CAngularGaugeCtrl& g) { g.PutDouble(g.Map().pointer, 8.25); }, false},
        {"markers shown",
         [](CAngularGaugeCtrl& g) {
             g.PutBool(g.Map().maxShown, true);
             g.PutDouble(g.Map().maxPosition, 9);
             g.PutBool(g.Map().minShown, true);
             g.PutDouble(g.Map().minPosition, 1);
         },
         false},
        {"range", [](CAngularGaugeCtrl& g) { g.PutDouble(g.Map().upperBound, 20.0); }, true},
        {"section colour", [](CAngularGaugeCtrl& g) { g.PutInt(g.Map().firstSectionColor + 1, 0x8000FF); },
         true},
        {"back colour", [](CAngularGaugeCtrl& g) { g.SetBackColor(0x203040); }, true},
        {"label precision", [](CAngularGaugeCtrl& g) { g.PutInt(g.Map().labelPrecision, 2); }, true},
        {"size", [](CAngularGaugeCtrl& g) { g.SetWidth(120); }, true},
        {"hub size", [](CAngularGaugeCtrl& g) { g.PutInt(g.Map().hubSize, 24); }, true},
        {"a value after all that", [](CAngularGaugeCtrl& g) { g.PutDouble(g.Map().pointer, -4.0); }, false},
    };
    for (const bool logarithmic : {false, true}) {
        const auto make = [logarithmic](bool keepFace) -> std::unique_ptr<CAngularGaugeCtrl> {
            if (logarithmic) return MakeGauge<CiAngularLogGaugeX>(keepFace);
            return MakeGauge<CiAngularGaugeX>(keepFace);
        };
        std::unique_ptr<CAngularGaugeCtrl> kept = make(true), drawn = make(false);
        for (size_t k = 0; k < std::size(cases); ++k) {
            const std::string what = std::string(logarithmic ? "log: " : "linear: ") + cases[k].what;
            cases[k].change(*kept);
            cases[k].change(*drawn);
            const uint64_t before = kept->FaceDraws();
            const QImage shown = Painted(*kept);
            EXPECT_EQ(Difference(shown, Painted(*drawn)), "") << what;
            EXPECT_EQ(kept->FaceDraws() - before, cases[k].redraws ? 1u : 0u) << what;
            // Nothing a paint keeps (the face, the hub's outline) outlives what it was made for:
            // a gauge made with the same settings now paints the same.
            std::unique_ptr<CAngularGaugeCtrl> fresh = make(false);
            for (size_t j = 0; j <= k; ++j) cases[j].change(*fresh);
            EXPECT_EQ(Difference(shown, Painted(*fresh)), "") << what << ", made afresh";
        }
        // On a surface of the other kind the face is drawn for it, and shows the same.
        const uint64_t before = kept->FaceDraws();
        EXPECT_EQ(Difference(Painted(*kept, QImage::Format_ARGB32_Premultiplied),
                             Painted(*drawn, QImage::Format_ARGB32_Premultiplied)),
                  "");
        EXPECT_EQ(kept->FaceDraws() - before, 1u);
        EXPECT_EQ(drawn->FaceDraws(), 0u);
    }
}

TEST_F(GaugeFaceTest, RecordingsScaledAndTransparentPaintsDrawTheFace) {
    auto gauge = MakeGauge<CiAngularGaugeX>(true);
    QPicture picture;
    {
        CkvDC dc(&picture);
        gauge->PaintTo(dc, 0, 0, false);
    }
    QImage image(400, 400, QImage::Format_RGB32);
    {
        // A transparent gauge shows the page under its face.
        CkvDC dc(&image);
        gauge->PaintTo(dc, 0, 0, true);
    }
    image.setDevicePixelRatio(2);
    {
        CkvDC dc(&image);
        gauge->PaintTo(dc, 0, 0, false);
    }
    EXPECT_EQ(gauge->FaceDraws(), 0u);
    EXPECT_GT(picture.size(), 1000u); // sections, ticks and labels as shapes and texts
}

TEST_F(GaugeFaceTest, TwoThreadsDrawingOneGaugeEachGetTheirOwnPicture) {
    CGaugeComponent gauge;
    gauge.m_rect = {5, 5, 185, 165};
    gauge.strExpression = "6.5";
    gauge.strMax = "9";
    const auto draw = [&gauge](QImage::Format format) {
        QImage image(200, 180, format);
        image.fill(Qt::white);
        CkvDC dc(&image);
        gauge.Draw(dc, false, false, nullptr);
        return image;
    };
    // The pictures of an unkept face, for each kind of surface.
    draw(QImage::Format_RGB32);
    gauge.WithControl(
        [](CIoCompCtrl* control) { static_cast<CAngularGaugeCtrl*>(control)->KeepFace(false); });
    const QImage expected[] = {draw(QImage::Format_RGB32), draw(QImage::Format_ARGB32_Premultiplied)};
    gauge.WithControl([](CIoCompCtrl* control) { static_cast<CAngularGaugeCtrl*>(control)->KeepFace(true); });

    // The screen and a page image for the web draw at once; their kinds of surface differ,
    // so each draw may find the face of the other's.
    constexpr int kDraws = 40;
    int mismatches[2] = {0, 0};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            const QImage::Format format = t == 0 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
            for (int i = 0; i < kDraws; ++i)
                if (!Difference(draw(format), expected[t]).empty()) ++mismatches[t];
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    uint64_t faceDraws = 0;
    gauge.WithControl(
        [&](CIoCompCtrl* control) { faceDraws = static_cast<CAngularGaugeCtrl*>(control)->FaceDraws(); });
    EXPECT_GE(faceDraws, 2u);
}

} // namespace
