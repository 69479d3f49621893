// grab-screen: writes the whole X screen (the display of $DISPLAY) as a PNG, for pictures
// of the program on a virtual display.
//   clang++ -std=c++20 -fPIC tools/grab-screen.cpp $(pkg-config --cflags --libs Qt6Gui) -o grab-screen
//   grab-screen out.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: grab-screen out.png\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(argv[1])) return 1;
    return 0;
}
