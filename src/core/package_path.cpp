/*
 * Splits a package path into folder and name by its last slash and last dot, and supplies the
 * default texts.
 */
#include "core/package_path.h"

#include "text/gbk.h"

namespace kopirel {

const std::string& savePathHint() {
    static const std::string hint = "点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！";
    return hint;
}

const std::string& defaultPackageFolderName() {
    static const std::string name = "Zeltra生成数据包";
    return name;
}

std::string packageFolderFromPath(std::string_view packagePath) {
    const std::size_t slash = gbkFindLast(packagePath, "/");
    if (slash == kNotFound) return {};
    // A path ending in "/" comes back whole, and its name is then "".
    return std::string(packagePath.substr(0, slash + 1));
}

std::string packageNameFromPath(std::string_view packagePath) {
    const std::size_t slash = gbkFindLast(packagePath, "/");
    const std::string_view fileName = slash == kNotFound ? packagePath : packagePath.substr(slash + 1);
    const std::size_t dot = gbkFindLast(fileName, ".");
    if (dot == kNotFound) return {};
    // Only the last dot counts: "a.b.csv" gives "a.b", and ".csv" gives "".
    return std::string(fileName.substr(0, dot));
}

}  // namespace kopirel
