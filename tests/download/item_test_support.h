#pragma once
// What the item suites share: a settings object with a fixed log clock and the download context
// over it; replies are built with support/item_reply.h.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/model.h"
#include "core/settings.h"
#include "download/download_context.h"
#include "download/xml_reader.h"
#include "support/item_reply.h"
#include "support/test_data.h"

namespace kopirel::test {

class ItemTest : public ::testing::Test {
protected:
    ItemTest()
        : settings(std::filesystem::temp_directory_path() / "kopirel-item-test-no-settings.ini"),
          log([] { return std::string("T"); }) {
        settings.setDescPictureMode(DescPictureMode::All);
        settings.setDescPictureFailPolicy(FailPolicy::Retry);
        settings.setPackageLayout(PackageLayout::V5x);
    }

    DownloadContext context(int totalItems = 9, std::string pictureFolder = "") {
        return DownloadContext{settings, log, totalItems, std::move(pictureFolder)};
    }

    XmlReader loaded(std::string_view reply) {
        XmlReader reader;
        reader.load(reply);
        return reader;
    }

    Settings settings;
    OperationLog log;
};

}  // namespace kopirel::test
