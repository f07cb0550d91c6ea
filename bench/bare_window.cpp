// The peer of the viewer's start-up and idle memory rows of bench/peers.py: a bare Qt window, a QMainWindow with a
// QTextBrowser showing a little text.
#include <QApplication>
#include <QMainWindow>
#include <QTextBrowser>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* browser = new QTextBrowser(&window);
    browser->setHtml(QStringLiteral("<h1>Bare window</h1><p>A QMainWindow with a QTextBrowser.</p>"));
    window.setCentralWidget(browser);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
