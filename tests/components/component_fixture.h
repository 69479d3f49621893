#pragma once
// What the component tests share: a new document (expressions evaluate in it, and the
// text component draws only with one), a GUI application for fonts, pictures drawn into
// a QImage through the page drawing context, and pixel counts.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "core/alert_queue.h"
#include "core/object_registry.h"
#include "document/control_doc.h"
#include "document/document_state.h"
#include "pages/component.h"
#include "pages/gdi_objects.h"
#include "pages/kv_dc.h"
#include "tests/pages/draw_support.h"
#include "tests/support/temp_dir.h"

inline constexpr COLORREF kBlack = 0x000000;
inline constexpr COLORREF kWhite = 0xFFFFFF;
inline constexpr COLORREF kGrey = KvRgb(192, 192, 192); // the images' ground
inline constexpr COLORREF kRed = KvRgb(255, 0, 0);
inline constexpr COLORREF kBlue = KvRgb(0, 0, 255);

class ComponentTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        SetChannelPersistPath(m_dir.Path());
        ASSERT_TRUE(m_doc.OnNewDocument());
        DrainAlertQueue();
    }
    void TearDown() override { DrainAlertQueue(); }

    static QImage Ground(int width = 320, int height = 200) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(192, 192, 192));
        return image;
    }
    // One draw in the foreground pass (or the background pass) at the zoom.
    static void DrawOnce(CComponent& component, QImage& image, double zoom = 1.0, bool background = false) {
        CkvDC dc(&image);
        dc.m_dZoom = zoom;
        component.Draw(dc, false, background, nullptr);
    }
    static QImage Drawn(CComponent& component, double zoom = 1.0, bool background = false) {
        QImage image = Ground();
        DrawOnce(component, image, zoom, background);
        return image;
    }
    // Pixels of exactly the colour inside the rectangle (right and bottom excluded).
    static int Count(const QImage& image, COLORREF color, const CRect& r) {
        int n = 0;
        for (int y = std::max(0, r.top); y < std::min(image.height(), r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(image.width(), r.right); ++x)
                if (PixelAt(image, x, y) == color) ++n;
        return n;
    }
    static int Count(const QImage& image, COLORREF color) { return Count(image, color, {0, 0, 10000, 10000}); }
    // The box around every pixel inside `within` that differs from the ground; right -1
    // when there is none.
    static CRect InkBox(const QImage& image, COLORREF ground = kGrey, CRect within = {0, 0, 10000, 10000}) {
        CRect box{10000, 10000, -1, -1};
        for (int y = std::max(0, within.top); y < std::min(image.height(), within.bottom); ++y)
            for (int x = std::max(0, within.left); x < std::min(image.width(), within.right); ++x)
                if (PixelAt(image, x, y) != ground) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }
    // The bold font the components make, and a text measured or drawn in it.
    static void MakeFont(CFont& font, int height, const std::string& face = "Arial") {
        font.CreateFont(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    }
    static CSize Extent(const std::string& text, int height = 16) {
        QImage image = Ground(8, 8);
        CkvDC dc(&image);
        CFont font;
        MakeFont(font, height);
        dc.SelectObject(&font);
        return dc.GetTextExtent(text);
    }

    CObjectRegistry m_registry;
    CTempDir m_dir;
    CControlDoc m_doc;
};
