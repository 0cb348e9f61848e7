// The desktop program under load, on the offscreen platform against the loopback marketplace:
//  - a 1000-item run started from the main window (simulator at 20 ms an answer), its wall time next
//    to kopirel-cli's on the same simulator, and the longest stall of the GUI thread meanwhile;
//  - 20,000 rows appended to the list while it is shown: the time and the longest stall.
// A stall is the longest gap between two ticks of a 5 ms timer on the GUI thread, minus 5 ms.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/kopirel_app.h"
#include "browser/browser_environment.h"
#include "core/testing/recording_platform.h"
#include "support/private_environment.h"
#include "support/qt_wait.h"
#include "support/simulator_process.h"
#include "support/test_credentials.h"
#include "text/gbk.h"
#include "ui/artwork.h"
#include "ui/desktop_program.h"
#include "ui/report_window.h"
#include "web/http_global.h"

namespace {

namespace fs = std::filesystem;

const std::string kCredentials = kopirel::test::credentialsIni(kopirel::test::kSimulatorCredentials);

// Watches the GUI thread: the longest gap between ticks of a 5 ms timer.
class StallWatch {
public:
    StallWatch() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const qint64 gap = clock.restart();
            if (gap > longest) longest = gap;
        });
        clock.start();
        timer.start();
    }
    double longestStallMs() const { return std::max<qint64>(0, longest - 5); }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

// Description pictures off ("假"), retry policy, links removed, layout 5: the same for both front ends.
const char* const kOptions = "[DL_PIC]\ndownload=\xbc\xd9\nfall=3\nqcl=2\n[SAVE]\ntype=5\n";

fs::path writeHome(const fs::path& home) {
    fs::create_directories(home / "options");
    std::ofstream(home / "options" / "credentials.ini") << kCredentials;
    std::ofstream(home / "options" / "options.ini") << kOptions;
    return home;
}

// The simulator's items as a list file (GBK), for both front ends.
double runConsole(const fs::path& cli, const fs::path& home, const fs::path& list) {
    auto run = [&](std::vector<std::string> args) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("KOPIREL_HOME", home.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(cli.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            // The console's lines stay out of the benchmark's output; a child that cannot hide them
            // gives up.
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
            execv(cli.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    };
    run({"import", list.string()});
    const auto start = std::chrono::steady_clock::now();
    run({"package", "--on-stop", "yes"});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WindowRun1000Items(benchmark::State& state) {
    const fs::path root = fs::path(std::getenv("KOPIREL_HOME")).parent_path() / "bench";
    const fs::path guiHome = writeHome(root / "gui-home");
    const fs::path cliHome = writeHome(root / "cli-home");
    fs::create_directories(root / "desktop");
    setenv("XDG_DESKTOP_DIR", (root / "desktop").c_str(), 1);
    kopirel::test::SimulatorProcess sim(
        KOPIREL_MARKETPLACE_SIM, {"--port", "0", "--shops", "1", "--items", "1000", "--latency-ms", "20",
                                  "--credentials", (guiHome / "options" / "credentials.ini").string(),
                                  "--write-addresses", (guiHome / "options" / "addresses.ini").string()});
    fs::copy_file(guiHome / "options" / "addresses.ini", cliHome / "options" / "addresses.ini",
                  fs::copy_options::overwrite_existing);
    const fs::path list = root / "list.txt";
    sim.writeListFile(list.string(), kopirel::utf8ToGbk, 1000);
    for (auto _ : state) {
        double guiSeconds = 0, stall = 0, ideal = 0;
        {
            setenv("KOPIREL_HOME", guiHome.c_str(), 1);
            kopirel::RecordingPlatform platform;  // desktop and home of its own: the run's files stay apart
            platform.writeOptionsFile("credentials.ini", kCredentials);
            platform.writeOptionsFile("options.ini", kOptions);
            fs::copy_file(guiHome / "options" / "addresses.ini",
                          platform.programHome() / "options" / "addresses.ini",
                          fs::copy_options::overwrite_existing);
            kopirel::DesktopOptions options;
            options.window.webViews = false;
            kopirel::DesktopProgram program(platform, options);
            program.window().setMessageHook([](const QString&, const QString&, kopirel::MessageButtons) {
                return kopirel::MessageAnswer::Ok;
            });
            program.window().setFileHook(
                [&list](bool, const QString&) { return QString::fromStdString(list.string()); });
            program.startUp();
            program.app().lists().importList();
            QTest::qWait(200);
            StallWatch watch;
            const long before = sim.requestCount();
            const auto start = std::chrono::steady_clock::now();
            qobject_cast<QPushButton*>(program.window().control(kopirel::Control::GenerateButton))->click();
            if (!kopirel::test::waitUntil([&program] { return program.report().isVisible(); },
                                          std::chrono::minutes(10))) {
                state.SkipWithError("the run did not end within ten minutes");
                return;
            }
            guiSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            stall = watch.longestStallMs();
            // Requests x answer delay / five workers: the run if only the network took time.
            ideal = (sim.requestCount() - before) * 0.020 / 5.0;
        }
        const double cliSeconds = runConsole(KOPIREL_CLI, cliHome, list);
        state.SetIterationTime(guiSeconds);
        state.counters["window_s"] = guiSeconds;
        state.counters["console_s"] = cliSeconds;
        state.counters["window_vs_console"] = guiSeconds / cliSeconds;
        state.counters["window_per_ideal"] = ideal > 0 ? guiSeconds / ideal : 0.0;
        state.counters["console_per_ideal"] = ideal > 0 ? cliSeconds / ideal : 0.0;
        state.counters["longest_stall_ms"] = stall;
    }
}
BENCHMARK(BM_WindowRun1000Items)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ListView20000Rows(benchmark::State& state) {
    for (auto _ : state) {
        kopirel::RecordingPlatform platform;
        platform.writeOptionsFile("credentials.ini", kCredentials);
        kopirel::DesktopOptions options;
        options.window.webViews = false;
        kopirel::DesktopProgram program(platform, options);
        program.startUp();
        QTest::qWait(100);
        StallWatch watch;
        const auto start = std::chrono::steady_clock::now();
        kopirel::ItemList& items = program.app().model().items;
        for (int i = 0; i < 20000; ++i) {
            items.append("title " + std::to_string(i), "9.90",
                         "http://x.test/item.htm?id=" + std::to_string(i), std::to_string(100000 + i));
            if (i % 20 == 19) QCoreApplication::processEvents();  // a crawled page at a time
        }
        QCoreApplication::processEvents();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["rows_per_s"] = 20000 / seconds;
        state.counters["longest_stall_ms"] = watch.longestStallMs();
    }
}
BENCHMARK(BM_ListView20000Rows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const kopirel::test::PrivateEnvironment environment("kopirel-gui-bench");
    kopirel::prepareBrowserEnvironment();
    QApplication app(argc, argv);
    kopirel::initResources();
    kopirel::initHttpGlobal();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
