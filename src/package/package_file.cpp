#include "package/package_file.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/model.h"
#include "download/item_record.h"
#include "package/csv_layout.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {

bool appendPackageRow(RunState& run, const ItemRecord& record, std::optional<PackageLayout> layout,
                      std::string_view itemLinkPrefix) {
    if (!layout) return false;
    return run.appendRowAndCountSuccess(buildPackageRow(record, *layout, itemLinkPrefix));
}

std::string packageFileRows(std::string_view packageRows) {
    return replaceAll(packageRows, kQuoteMarker, "\"");
}

std::string packageFileBytes(PackageLayout layout, std::string_view packageBody) {
    std::string bytes(packageHeader(layout));
    bytes += packageFileRows(packageBody);
    return bytes;
}

bool writePackageFile(std::string_view packagePath, PackageLayout layout, const RunState& run,
                      OperationLog& log) {
    bool written = false;
    if (!packagePath.empty()) {
        // A marker never reaches from one row into the next (each ends in "\r\n"), so turning
        // them row by row gives the bytes of the whole body turned at once.
        FileWriter file(nativePath(packagePath));
        written = file.append(packageHeader(layout)) && run.readPackageBody([&](std::string_view row) {
            return file.append(packageFileRows(row));
        }) && file.commit();
    }
    // A failed write is logged as such and never reported as written.
    log.append(written ? " 文件写成功！" : " 文件写失败！");
    std::string where = " 数据包存放位置";
    where += packagePath;
    log.append(where);
    return written;
}

bool packagePathFree(std::string_view packagePath, RunState& run, OperationLog& log, std::string& message) {
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(nativePath(packagePath), ec);
    if (run.takePackageOverwrite(packagePath) || !exists) return true;
    log.append("  数据包文件已存在，未开始下载：" + std::string(packagePath));
    message =
        "数据包文件已存在，为免覆盖已有的数据包，没有开始下载！\r\n"
        "请用“更改”选择其他保存位置（选择已有文件时会询问是否替换）。\r\n" +
        std::string(packagePath);
    return false;
}

}  // namespace kopirel
