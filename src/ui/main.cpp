// kopirel: the desktop program.

#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>

#include "kopirel_version.h"
#include "ui/desktop_program.h"
#include "ui/qt_platform.h"
#include "ui/qt_text.h"

namespace {

// "--help" and "--version" are answered on the terminal, without a window or a display: the
// parser prints its answer and ends the process. Other arguments (Qt's own, such as -platform)
// go on to the application.
void answerCommandLine(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "-v", "--version"})
            asked = asked || std::strcmp(argv[i], option) == 0;
    }
    if (!asked) return;
    QCoreApplication terminal(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kopirel"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kopirel::kKopirelVersion));
    QTranslator qtTexts;
    kopirel::installQtTranslation(qtTexts, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QCommandLineParser parser;
    parser.setApplicationDescription(kopirel::utf8(
        "Kopirel 桌面程序：采集宝贝、生成数据包并上传到自己的店铺。\n"
        "不带参数启动窗口；在终端里使用请运行 kopirel-cli（kopirel-cli --help 列出它的命令）。"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(terminal.arguments());
}

}  // namespace

int main(int argc, char** argv) {
    answerCommandLine(argc, argv);
    return kopirel::runDesktopProgram(argc, argv);
}
