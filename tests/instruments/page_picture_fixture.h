#pragma once
// A page of instruments drawn as a picture a reviewer looks at: components added at page
// rectangles, the page drawn at a scale (background pass, then the foreground pass) onto
// the grey ground, and pixels compared with a tolerance.
#include <QImage>
#include <cstdlib>
#include <memory>

#include "pages/page.h"
#include "tests/components/component_fixture.h"

class PagePictureTest : public ComponentTest {
protected:
    template <class T> std::shared_ptr<T> Add(int left, int top, int right, int bottom) {
        auto component = std::make_shared<T>();
        component->m_rect = {left, top, right, bottom};
        m_page.AddComponent(component);
        return component;
    }

    // The page at the zoom, m_width x m_height page pixels.
    QImage DrawPage(double zoom) {
        QImage image(static_cast<int>(m_width * zoom), static_cast<int>(m_height * zoom), QImage::Format_RGB32);
        image.fill(QColor(192, 192, 192));
        CkvDC dc(&image);
        dc.m_dZoom = zoom;
        m_page.DrawComponents(dc, false, true, nullptr);
        m_page.DrawComponents(dc, false, false, nullptr);
        return image;
    }

    // Each of red, green and blue within the tolerance.
    static bool Near(const QImage& image, int x, int y, COLORREF expected, int tolerance = 24) {
        const COLORREF c = PixelAt(image, x, y);
        const auto channel = [](COLORREF v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
        for (int shift : {0, 8, 16})
            if (std::abs(channel(c, shift) - channel(expected, shift)) > tolerance) return false;
        return true;
    }

    CPage m_page;
    int m_width = 640;
    int m_height = 400;
};
