// The desktop program started as kopirel starts it (runDesktopProgram, as src/ui/main.cpp), with one
// thing added for the memory benchmark: a line "crawl ADDRESS" on its standard input collects that shop
// the way the seller does ("店铺采集" on the drawn menu bar, the address typed in, "添加到列表"),
// and the line "crawled N" (N rows in the list) on its standard output says the crawl has ended.
// Everything else, the hidden browser included, is the program's own.

#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>

#include "app/kopirel_app.h"
#include "ui/desktop_program.h"
#include "ui/menu_bar_widget.h"

namespace {

// The drawn menu bar's item "店铺采集".
constexpr int kStoreCollectItem = 4;

void crawl(kopirel::DesktopProgram& program, const QString& address) {
    kopirel::MainWindow& window = program.window();
    kopirel::MenuBarWidget* bar = window.drawnMenuBar();
    const kopirel::BarRect store = bar->model().itemRect(kStoreCollectItem);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(store.x + store.width / 2, store.height / 2));
    auto* box = qobject_cast<QLineEdit*>(window.control(kopirel::Control::AddressBox));
    box->setText(address);
    qobject_cast<QPushButton*>(window.control(kopirel::Control::AddButton))->click();
    std::printf("crawled %zu\n", program.app().model().items.count());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    return kopirel::runDesktopProgram(argc, argv, [](kopirel::DesktopProgram& program) {
        // Lives as long as the window; the event loop runs the crawls it reads.
        auto* commands = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &program.window());
        auto pending = std::make_shared<std::string>();
        QObject::connect(commands, &QSocketNotifier::activated, commands, [&program, commands, pending] {
            char buffer[512];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                commands->setEnabled(false);
                return;
            }
            pending->append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending->find('\n')) != std::string::npos;) {
                const std::string line = pending->substr(0, end);
                pending->erase(0, end + 1);
                if (line.rfind("crawl ", 0) == 0) crawl(program, QString::fromStdString(line.substr(6)));
            }
        });
    });
}
