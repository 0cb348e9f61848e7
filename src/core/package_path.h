#pragma once
// The package path's rules: the default folder, the folder and the name a path gives.

#include <string>
#include <string_view>

namespace kopirel {

// "点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！": the save-path box shows this while no path is
// chosen.
const std::string& savePathHint();
// "Zeltra生成数据包": the default package folder directly under the desktop directory.
const std::string& defaultPackageFolderName();
// packagePath up to and including its last "/" ("" when it holds none).
std::string packageFolderFromPath(std::string_view packagePath);
// The file name after the last "/" without its last "." and what follows; "" when the file name
// holds no ".".
std::string packageNameFromPath(std::string_view packagePath);

}  // namespace kopirel
