#pragma once
// What the instrument picture tests share: a page the test fills with components, drawn
// into an image at a zoom (background pass, then foreground), and a pixel compared with a
// colour within a tolerance.
#include <QImage>
#include <cstdlib>
#include <memory>

#include "pages/page.h"
#include "tests/components/component_fixture.h"

class InstrumentPageTest : public ComponentTest {
protected:
    static constexpr int kPageWidth = 640;
    static constexpr int kPageHeight = 400;

    template <class T> std::shared_ptr<T> Add(int left, int top, int right, int bottom) {
        auto component = std::make_shared<T>();
        component->m_rect = {left, top, right, bottom};
        m_page.AddComponent(component);
        return component;
    }

    QImage DrawPage(double zoom) {
        QImage image(static_cast<int>(kPageWidth * zoom), static_cast<int>(kPageHeight * zoom), QImage::Format_RGB32);
        image.fill(QColor(192, 192, 192));
        CkvDC dc(&image);
        dc.m_dZoom = zoom;
        m_page.DrawComponents(dc, false, true, nullptr);
        m_page.DrawComponents(dc, false, false, nullptr);
        return image;
    }

    static bool Near(const QImage& image, int x, int y, COLORREF expected, int tolerance = 24) {
        const COLORREF c = PixelAt(image, x, y);
        const auto channel = [](COLORREF v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
        for (int shift : {0, 8, 16})
            if (std::abs(channel(c, shift) - channel(expected, shift)) > tolerance) return false;
        return true;
    }

    CPage m_page;
};
