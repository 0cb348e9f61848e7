#pragma once
// What the item suites share: replies built from element lists, a settings object with a fixed
// log clock, and the download context over them.

#include "core/model.h"
#include "core/settings.h"
#include "download/download_context.h"
#include "download/xml_reader.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kopirel::test {

// "<item_get_response><item>" + elements + "</item></item_get_response>", GBK, no declaration.
inline std::string itemReply(std::string_view elements) {
    return "<item_get_response><item>" + std::string(elements) + "</item></item_get_response>";
}

inline std::string element(std::string_view name, std::string_view text) {
    return "<" + std::string(name) + ">" + std::string(text) + "</" + std::string(name) + ">";
}

inline std::string readFixture(const std::string& relativePath) {
    std::string bytes;
    EXPECT_TRUE(readFileWhole(std::filesystem::path(KOPIREL_TEST_DATA) / relativePath, bytes))
        << relativePath;
    return bytes;
}

class ItemTest : public ::testing::Test {
protected:
    ItemTest()
        : settings(std::filesystem::temp_directory_path() / "kopirel-item-test-no-settings.ini"),
          log([] { return std::string("T"); }) {
        settings.setDescPictureMode(1);
        settings.setDescPictureFailPolicy(3);
        settings.setPackageLayout(5);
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
