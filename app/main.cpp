#include <QApplication>
#include <QMainWindow>

#include <cstdio>

namespace {

// Qt aborts with a terse platform error when there is no display; say what to do instead.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv)
{
    if (!displayAvailable()) {
        std::fputs("Brak ekranu: program potrzebuje środowiska graficznego (zmienna DISPLAY nie jest ustawiona).\n"
                    "Bez monitora uruchom go w wirtualnym ekranie: xvfb-run -a scripts/run\n",
                    stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vostrin_bo"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Rejestr członków"));
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
