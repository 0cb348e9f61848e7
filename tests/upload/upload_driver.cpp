// A small program that uploads one package with the engine's upload run, for the tests that kill
// an upload midway and run it again. Usage: upload_driver HOME PACKAGE.csv [--onsale]
// It reads the credentials and address settings from HOME and the shop's token kept there.
// Exit codes: 0 every row uploaded, 1 some rows failed, 2 the upload could not start, 3 stopped.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/address_settings.h"
#include "core/credentials.h"
#include "core/model.h"
#include "core/program_home.h"
#include "core/queue_window_thread.h"
#include "upload/upload_run.h"
#include "web/http_global.h"

int main(int argc, char** argv) {
    using namespace kopirel;
    initHttpGlobal();
    if (argc < 3) {
        std::fprintf(stderr, "usage: upload_driver HOME PACKAGE.csv [--onsale]\n");
        return 2;
    }
    const std::filesystem::path home = argv[1];
    AppModel model;
    model.credentials = loadCredentials(credentialsFilePath(home));
    const AddressSettings addresses = loadAddressSettings(addressesFilePath(home));
    QueueWindowThread window;
    UploadRun run(model, addresses, home, window);
    std::optional<UploadReport> report;
    run.setReportCallback([&](const UploadReport& r) { report = r; });
    run.setBackoff({std::chrono::milliseconds(20), std::chrono::milliseconds(200), 20});
    UploadOptions options;
    options.onsale = argc > 3 && std::strcmp(argv[3], "--onsale") == 0;
    std::string message;
    if (!run.start(argv[2], options, &message)) {
        std::fprintf(stderr, "%s\n", model.log.text().c_str());
        return 2;
    }
    window.drainUntil([&] { return report.has_value(); }, std::chrono::minutes(10));
    if (!report) return 3;
    std::printf("uploaded %d before %d failed %d\n", report->uploaded, report->uploadedBefore,
                report->failed);
    if (report->stopped) return 3;
    return report->failed > 0 ? 1 : 0;
}
