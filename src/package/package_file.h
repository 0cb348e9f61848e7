#pragma once
// Building the package text during a run and writing the package file at its end.

#include <optional>
#include <string>
#include <string_view>

#include "core/settings_values.h"

namespace kopirel {

struct ItemRecord;
class RunState;
class OperationLog;

// Called by a worker for a record whose title is not empty. The row of the layout is appended to
// packageBody and counted as a success, in one step under the run lock; without a layout (the
// settings were never loaded) nothing is appended. True when a row was appended.
bool appendPackageRow(RunState& run, const ItemRecord& record, std::optional<PackageLayout> layout,
                      std::string_view itemLinkPrefix);

// Package body rows as the file holds them: every quote marker turned into one double quote.
std::string packageFileRows(std::string_view packageRows);
// The bytes of the package file: the header of `layout` followed by packageFileRows of the body.
std::string packageFileBytes(PackageLayout layout, std::string_view packageBody);

// Writes the package file whole (temporary file, then rename) to the GBK path packagePath from
// the run's package body, one row at a time, and logs " 文件写成功！" (or " 文件写失败！" when it could not
// be written) and then " 数据包存放位置" + packagePath. Returns whether the file was written. Resetting the
// save-path box is left to the caller, which owns the display.
bool writePackageFile(std::string_view packagePath, PackageLayout layout, const RunState& run,
                      OperationLog& log);

// Before a run starts on `packagePath`: true when no file is there, or the seller agreed to
// replace it (RunState::takePackageOverwrite). Otherwise the run must not start: the earlier
// package would be lost and its picture folder would mix two runs. Logs the refusal and returns
// the message for the caller to show.
bool packagePathFree(std::string_view packagePath, RunState& run, OperationLog& log, std::string& message);

}  // namespace kopirel
