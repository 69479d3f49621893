// The reference of tools/measure-program: a plain Qt window that draws the texts of the
// values example (200 captions with values, in a grid of 8 columns by 25 rows) and
// changes them at 10 Hz, as the program's page does. It says "plain: page painted" on
// standard output after its first paint, as the program says it of its page. With
// --share-gl it shares GL contexts from its start, as a web engine asks, to show what
// that costs a start.
#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

class CValuesWindow : public QWidget {
public:
    CValuesWindow() {
        resize(1240, 830);
        connect(&m_timer, &QTimer::timeout, this, [this] {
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
            const int left = 10 + (i % 8) * 150;
            const int top = 10 + (i / 8) * 32;
            painter.drawText(QRect(left, top, 140, 28), Qt::AlignLeft | Qt::AlignVCenter,
                             QString("W%1: %2 V").arg(i).arg(wave + i, 0, 'f', 3));
        }
        if (m_painted) return;
        m_painted = true;
        QMetaObject::invokeMethod(
            this,
            [] {
                std::printf("plain: page painted\n");
                std::fflush(stdout);
            },
            Qt::QueuedConnection);
    }

private:
    QTimer m_timer;
    int m_tick = 0;
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--share-gl") == 0) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    CValuesWindow window;
    window.show();
    return QApplication::exec();
}
