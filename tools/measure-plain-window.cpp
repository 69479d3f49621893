// The references of tools/measure-program, plain Qt windows that say "plain: page painted"
// on standard output after their first paint, as the program says it of its page:
// - by default, the texts of the values example (200 captions with values, in a grid of 8
//   columns by 25 rows), changed at 10 Hz as the program's page changes them; with
//   --share-gl it shares GL contexts from its start, as a web engine asks, to show what
//   that costs a start;
// - with --example, the example's page done plainly: three threads that make a sine every
//   0.1 s, a random value every 0.5 s and a slow value every second, and a window that
//   twice a second draws their four values, a gauge of the sine and a graph of its last
//   minute (a 2-px line over a grid with time labels).
#include <QApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The flush matters because standard output into a pipe is buffered in full: without it a waiting
// reader would not see the line while the event loop keeps running.
void SayPainted() {
    std::printf("plain: page painted\n");
    std::fflush(stdout);
}

// The timer only counts ticks and asks for a repaint; paintEvent works out each of the 200 texts
// from the count, so nothing else is kept between paints.
class CValuesWindow : public QWidget {
public:
    CValuesWindow() {
        // The grid fits: the last column starts at 10 + 7 * 150 = 1060 and ends at 1200, the last
        // row starts at 10 + 24 * 32 = 778 and ends at 806.
        resize(1240, 830);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The sine follows the number of ticks, not the clock: each tick moves it 0.1 radian,
            // about one radian a second. Qt may merge several update() requests into one paint,
            // which then shows the newest count.
            ++m_tick;
            update();
        });
        m_timer.start(100);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const double wave = std::sin(m_tick * 0.1);
        for (int i = 0; i < 200; ++i) {
            // Filled row by row: i = 10 gives column 2 and row 1, so left = 310 and top = 42.
            const int left = 10 + (i % 8) * 150;
            const int top = 10 + (i / 8) * 32;
            painter.drawText(QRect(left, top, 140, 28), Qt::AlignLeft | Qt::AlignVCenter,
                             QString("W%1: %2 V").arg(i).arg(wave + i, 0, 'f', 3));
        }
        // Later paints stop here, so the message is printed once per window.
        if (m_painted) return;
        m_painted = true;
        // Queued, so that the event loop prints the message after this paint event has returned,
        // not in the middle of it.
        QMetaObject::invokeMethod(this, SayPainted, Qt::QueuedConnection);
    }

private:
    QTimer m_timer;
    int m_tick = 0;
    bool m_painted = false;
};

// A value made at a fixed period on its own thread, with its last minute kept.
class CSource {
public:
    // The thread starts in the body, when all members, m_run and m_lock among them, are already
    // initialised. The function given as make runs on that thread, not on the window's.
    CSource(double period, double (*make)(double)) : m_period(period), m_make(make) {
        m_thread = std::thread([this] { Run(); });
    }
    // m_run must be cleared before the join, or Run would never end. The sleep is not interrupted,
    // so the join can wait for about one period.
    ~CSource() {
        m_run = false;
        m_thread.join();
    }
    // Gives 0 until the first value exists, which is one period after the start.
    double Last() {
        std::lock_guard lock(m_lock);
        return m_values.empty() ? 0 : m_values.back().second;
    }
    // Copies under the lock so that the caller can draw without holding up the source's thread.
    void Copy(std::vector<std::pair<double, double>>& out) {
        std::lock_guard lock(m_lock);
        out.assign(m_values.begin(), m_values.end());
    }

private:
    // Sleeps until absolute times on the monotonic clock, so the time spent making a value does
    // not add up to a drift. After a late wake-up the deadlines already past return at once, and
    // the thread catches up.
    void Run() {
        timespec due{};
        clock_gettime(CLOCK_MONOTONIC, &due);
        const long step = static_cast<long>(m_period * 1e9);
        while (m_run) {
            due.tv_nsec += step;
            // tv_nsec has to stay below one second for clock_nanosleep; a loop rather than a
            // single test also carries periods longer than a second.
            while (due.tv_nsec >= 1000000000L) {
                due.tv_nsec -= 1000000000L;
                ++due.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            // Values are stamped with wall-clock time, the clock DrawGraph uses for its axis and
            // labels.
            const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
            // Taken only after the sleep, so readers wait no longer than it takes to make and
            // store one value.
            std::lock_guard lock(m_lock);
            // The new entry is stamped now, so the trimming below stops at it at the latest and
            // front() is never called on an empty deque.
            m_values.emplace_back(now, m_make(now));
            while (m_values.front().first < now - 60) m_values.pop_front();
        }
    }

    double m_period;
    double (*m_make)(double);
    std::mutex m_lock;
    std::deque<std::pair<double, double>> m_values;
    std::atomic<bool> m_run{true};
    std::thread m_thread;
};

// The sources run on their own threads and never touch the widget; the timer's repaint fetches
// their values on the window's thread.
class CExampleWindow : public QWidget {
public:
    // The lambdas capture nothing, which lets them convert to the plain function pointers CSource
    // takes. The noise runs from 0 to 9.99 in steps of 0.01.
    CExampleWindow()
        : m_wave(0.1, [](double t) { return std::sin(t); }), m_slow(1.0, [](double t) { return std::cos(t / 60); }),
          m_noise(0.5, [](double) { return std::rand() % 1000 / 100.0; }) {
        resize(640, 520);
        connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        m_timer.start(500);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // Each value is read once per paint, so the Wave text, the sum and the gauge agree even if
        // a source adds a value meanwhile.
        const double wave = m_wave.Last(), slow = m_slow.Last(), noise = m_noise.Last();
        const struct {
            const char* caption;
            double value;
            const char* units;
        } values[] = {{"Wave", wave, "V"}, {"Slow", slow, "V"}, {"Noise", noise, "%"}, {"V.Sum", wave + slow, "V"}};
        int top = 20;
        for (const auto& value : values) {
            painter.drawText(QRect(20, top, 200, 30), Qt::AlignLeft | Qt::AlignVCenter,
                             QString("%1: %2 %3").arg(value.caption).arg(value.value, 0, 'f', 3).arg(value.units));
            top += 40;
        }
        DrawGauge(painter, QRect(260, 20, 200, 200), wave);
        DrawGraph(painter, QRect(20, 240, 600, 260));
        if (m_painted) return;
        m_painted = true;
        QMetaObject::invokeMethod(this, SayPainted, Qt::QueuedConnection);
    }

private:
    void DrawGauge(QPainter& painter, const QRect& box, double value) {
        // Paired with restore() below, so that antialiasing and the pens set here do not carry
        // over into DrawGraph.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(box).center();
        const double radius = box.width() / 2.0 - 10;
        const QRectF arc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Three sections over 270 degrees, then ticks, labels and the pointer.
        const QColor colors[] = {Qt::green, Qt::yellow, Qt::red};
        // Section ends as fractions of the scale from -1 to 1: 0.5 lies at value 0 and 0.9 at 0.8.
        const double ends[] = {0.5, 0.9, 1.0};
        double from = 0;
        for (int i = 0; i < 3; ++i) {
            painter.setPen(QPen(colors[i], 6, Qt::SolidLine, Qt::FlatCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock, hence
            // the negative span. The first section starts at 225 * 16 = 3600 and spans -135 * 16 =
            // -2160.
            painter.drawArc(arc.adjusted(6, 6, -6, -6), static_cast<int>((225 - from * 270) * 16),
                            static_cast<int>(-(ends[i] - from) * 270 * 16));
            from = ends[i];
        }
        painter.setPen(Qt::black);
        for (int i = 0; i <= 10; ++i) {
            // Ten steps of 27 degrees lead from 225 down to -45. The sine is subtracted below
            // because y grows downwards.
            const double angle = (225 - i * 27) * M_PI / 180;
            const QPointF out(centre.x() + radius * std::cos(angle), centre.y() - radius * std::sin(angle));
            const QPointF in(centre.x() + (radius - 12) * std::cos(angle), centre.y() - (radius - 12) * std::sin(angle));
            painter.drawLine(in, out);
            if (i % 2 == 0)
                painter.drawText(QRectF(centre.x() + (radius - 30) * std::cos(angle) - 15,
                                        centre.y() - (radius - 30) * std::sin(angle) - 8, 30, 16),
                                 Qt::AlignCenter, QString::number(-1 + i * 0.2, 'f', 1));
        }
        // Clamped so that the pointer stays on the scale; value 0 gives 225 - 135 = 90 degrees,
        // straight up.
        const double angle = (225 - (std::clamp(value, -1.0, 1.0) + 1) / 2 * 270) * M_PI / 180;
        QPainterPath pointer;
        // A triangle with its tip 14 pixels inside the radius and a base 8 pixels wide across the
        // centre.
        pointer.moveTo(centre.x() + (radius - 14) * std::cos(angle), centre.y() - (radius - 14) * std::sin(angle));
        pointer.lineTo(centre.x() + 4 * std::cos(angle + M_PI / 2), centre.y() - 4 * std::sin(angle + M_PI / 2));
        pointer.lineTo(centre.x() + 4 * std::cos(angle - M_PI / 2), centre.y() - 4 * std::sin(angle - M_PI / 2));
        pointer.closeSubpath();
        painter.fillPath(pointer, Qt::darkBlue);
        painter.restore();
    }

    void DrawGraph(QPainter& painter, const QRect& box) {
        m_wave.Copy(m_points);
        // The margins leave room for the value labels on the left and the time labels below.
        const QRect plot = box.adjusted(50, 10, -10, -30);
        painter.fillRect(plot, QColor(0xf4, 0xf4, 0xf4));
        painter.setPen(Qt::black);
        painter.drawRect(plot);
        const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0, start = now - 60;
        // Both map into the plot: start falls on its left edge and now 60 seconds further right;
        // -1 falls on the bottom and 1 a full height above.
        auto x = [&](double t) { return plot.left() + (t - start) / 60 * plot.width(); };
        auto y = [&](double v) { return plot.bottom() - (v + 1) / 2 * plot.height(); };
        painter.setPen(QColor(0xc0, 0xc0, 0xc0));
        // Lines stand at whole multiples of ten seconds, so they move left with the curve. With
        // start = 1003 the first is at 1010 and the last at 1060.
        for (double t = std::ceil(start / 10) * 10; t <= now; t += 10) painter.drawLine(QPointF(x(t), plot.top()), QPointF(x(t), plot.bottom()));
        // 0.5 is exact in binary, so the loop reaches 1 and draws five lines.
        for (double v = -1; v <= 1; v += 0.5) painter.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
        painter.setPen(Qt::black);
        for (double t = std::ceil(start / 10) * 10; t <= now; t += 10)
            painter.drawText(QRectF(x(t) - 30, plot.bottom() + 4, 60, 16), Qt::AlignCenter,
                             QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t * 1000)).toString("hh:mm:ss"));
        for (double v = -1; v <= 1; v += 0.5)
            painter.drawText(QRectF(box.left(), y(v) - 8, 45, 16), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(v, 'f', 1));
        m_line.clear();
        for (const auto& [t, v] : m_points) m_line << QPointF(x(t), y(v));
        // A source trims only when it adds a value, so the oldest point can be slightly older than
        // start; clipping keeps it out of the label margin.
        painter.setClipRect(plot);
        painter.setPen(QPen(Qt::blue, 2));
        painter.drawPolyline(m_line);
        painter.setClipping(false);
    }

    // Each source joins its thread when destroyed, so closing the example waits for all three in
    // turn.
    CSource m_wave, m_slow, m_noise;
    std::vector<std::pair<double, double>> m_points;
    QPolygonF m_line;
    QTimer m_timer;
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv) {
    // Qt requires this attribute to be set before the application object is constructed.
    if (argc > 1 && std::strcmp(argv[1], "--share-gl") == 0) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The window is a local declared after the application, so it is destroyed first, as Qt
    // widgets need.
    if (argc > 1 && std::strcmp(argv[1], "--example") == 0) {
        CExampleWindow window;
        window.show();
        return QApplication::exec();
    }
    CValuesWindow window;
    window.show();
    return QApplication::exec();
}
