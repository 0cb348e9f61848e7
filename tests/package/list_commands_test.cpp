/*
 * Checks the commands on the item list, from export and import to opening it as a spreadsheet.
 * ListCommands changes an ItemList, talks to the user through a display and to the system through
 * a platform; the fixture passes recording versions of the last two. A test scripts the answer of
 * the file dialog first, runs the command, then reads the messages, clipboard texts and opened
 * addresses. Exported, imported and missing files are looked for below the platform's root.
 */
#include "package/list_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/program_home.h"
#include "core/testing/recording_display.h"
#include "core/testing/recording_platform.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

class ListCommandsTest : public ::testing::Test {
protected:
    // Price is fixed and the address is derived from the id, so a test can predict both from its
    // arguments.
    void addRow(const std::string& title, const std::string& id, bool done = false) {
        ItemRow row;
        row.title = title;
        row.itemId = id;
        row.price = "9.90";
        row.address = "http://item.test/item.htm?id=" + id;
        row.done = done;
        items.append(std::move(row));
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& row : items.rows()) out.push_back(row.itemId);
        return out;
    }
    // Gives a path below the platform's root as GBK text, the form in which the dialog script
    // takes it.
    std::string filePath(const std::string& name) const { return gbkPathText(platform.root() / name); }

    // These three must stay above commands, which is built from them: members are constructed in
    // this order and destroyed in reverse, so they outlive it.
    ItemList items;
    RecordingDisplay display;
    RecordingPlatform platform;
    ListCommands commands{items, display, platform};
};

TEST_F(ListCommandsTest, exportThenImportGivesTheSameRows) {
    addRow("甲", "1");
    addRow("乙", "2");
    // Has to be a copy, because the list is cleared and refilled before the comparison.
    const std::vector<ItemRow> before = items.rows();
    display.scriptFile(filePath("list"));  // no extension: ".txt" is added
    EXPECT_TRUE(commands.exportList());
    ASSERT_TRUE(std::filesystem::exists(platform.root() / "list.txt"));
    ASSERT_EQ(display.messages().size(), 1u);
    EXPECT_EQ(display.messages()[0].title, "信息：");
    EXPECT_EQ(display.messages()[0].text, "宝贝列表已经成功导出！");

    commands.clearList();
    addRow("丙", "3");  // import replaces, it does not append
    display.scriptFile(filePath("list.txt"));
    EXPECT_TRUE(commands.importList());
    EXPECT_EQ(items.rows(), before);
    EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(2));
    EXPECT_EQ(display.messages().back().title, "温馨提示：");
    EXPECT_EQ(display.messages().back().text, "已经成功导入宝贝列表！");
}

TEST_F(ListCommandsTest, exportOfAnEmptyListOrACancelledDialogDoesNothing) {
    // An empty list ends the export before a file dialog is even opened.
    EXPECT_FALSE(commands.exportList());
    EXPECT_TRUE(display.fileDialogs().empty());
    addRow("甲", "1");
    // No file was scripted, and the display then answers the dialog as cancelled.
    EXPECT_FALSE(commands.exportList());  // the dialog is cancelled
    ASSERT_EQ(display.fileDialogs().size(), 1u);
    EXPECT_EQ(display.fileDialogs()[0].filter, "宝贝列表文件(*.txt)|*.txt");
    EXPECT_EQ(display.fileDialogs()[0].defaultExtension, ".txt");
    EXPECT_TRUE(display.messages().empty());
}

TEST_F(ListCommandsTest, unwritableExportSaysSoInsteadOfSuccess) {
    addRow("甲", "1");
    display.scriptFile(filePath("no-such-folder/list.txt"));
    EXPECT_FALSE(commands.exportList());
    ASSERT_EQ(display.messages().size(), 1u);
    // Rules out the success text without fixing the wording of the failure message. The next check
    // makes sure that the export does not create the missing folder.
    EXPECT_NE(display.messages()[0].text, "宝贝列表已经成功导出！");
    EXPECT_FALSE(std::filesystem::exists(platform.root() / "no-such-folder"));
}

TEST_F(ListCommandsTest, unreadableImportLeavesTheListAsItWas) {
    addRow("甲", "1");
    display.scriptFile(filePath("missing.txt"));
    EXPECT_FALSE(commands.importList());
    EXPECT_EQ(ids(), std::vector<std::string>{"1"});
    ASSERT_EQ(display.messages().size(), 1u);
    EXPECT_NE(display.messages()[0].text, "已经成功导入宝贝列表！");

    EXPECT_FALSE(commands.importList());  // cancelled: nothing changes
    EXPECT_EQ(ids(), std::vector<std::string>{"1"});
}

// When the new list cannot be kept (a full home), the import is not announced as a success and
// the old rows come back.
TEST_F(ListCommandsTest, anImportThatCannotBeKeptRestoresTheListAndSaysSo) {
    addRow("甲", "1");
    ASSERT_TRUE(writeFileWhole(platform.root() / "new.txt", "乙||2||9.90||http://a.test/2\r\n"));
    display.scriptFile(filePath("new.txt"));
    std::size_t keptRows = 0;
    // The callback's answer decides whether the import stands. With false, importList fails, puts
    // row 1 back and shows one message; with true, further down, row 2 stays.
    EXPECT_FALSE(commands.importList([&] {
        keptRows = items.count();
        return false;
    }));
    // keptRows starts at 0, so a 1 also proves that the callback ran.
    EXPECT_EQ(keptRows, 1u);  // asked to keep the new list
    EXPECT_EQ(ids(), std::vector<std::string>{"1"});
    ASSERT_EQ(display.messages().size(), 1u);
    EXPECT_EQ(display.messages()[0].text, "宝贝列表无法保存，导入未完成，列表未改变！");

    // A scripted file answers one dialog, so it has to be given again for the second import.
    display.scriptFile(filePath("new.txt"));
    EXPECT_TRUE(commands.importList([] { return true; }));
    EXPECT_EQ(ids(), std::vector<std::string>{"2"});
    EXPECT_EQ(display.messages().back().text, "已经成功导入宝贝列表！");
}

TEST_F(ListCommandsTest, importWithoutValidLinesEmptiesTheListAndStillReportsSuccess) {
    addRow("甲", "1");
    ASSERT_TRUE(writeFileWhole(platform.root() / "bad.txt", "only||three||fields\r\n"));
    // The line has three fields and the reader keeps lines of four, so nothing is left to import.
    // A file that can be read replaces the list even then, while an unreadable one leaves it
    // alone.
    display.scriptFile(filePath("bad.txt"));
    commands.importList();
    EXPECT_EQ(items.count(), 0u);
    EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(0));
    EXPECT_EQ(display.messages().back().text, "已经成功导入宝贝列表！");
}

TEST_F(ListCommandsTest, deleteRowsRemovesTheSelectedRowsNotTheirNamesakes) {
    addRow("A", "1");
    addRow("B", "2");
    addRow("a", "3");  // same title as the first ignoring case
    addRow("D", "4");
    // Counted from 0, rows 2 and 3 are a and D. Deleting by title would also take A, and handling
    // the repeated 3 twice could hit another row or run past the end.
    commands.deleteRows({3, 2, 3});  // in any order, twice
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(2));
}

TEST_F(ListCommandsTest, clearListEmptiesTheListAndShowsZero) {
    addRow("A", "1");
    commands.clearList();
    EXPECT_EQ(items.count(), 0u);
    EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(0));
}

TEST_F(ListCommandsTest, copyAndOpenActOnTheRowTheyAreGiven) {
    addRow("A", "1");
    commands.copyTitle(std::nullopt);
    commands.copyAddress(std::nullopt);
    commands.openInBrowser(std::nullopt);
    EXPECT_TRUE(platform.clipboardTexts().empty());  // no current row: nothing happens
    EXPECT_TRUE(platform.shellOpens().empty());
    EXPECT_TRUE(display.messages().empty());

    addRow("宝贝B", "2");
    addRow("C", "3");
    commands.copyTitle(1);
    commands.copyAddress(1);
    commands.openInBrowser(1);
    EXPECT_EQ(platform.clipboardTexts(),
              (std::vector<std::string>{"宝贝B", "http://item.test/item.htm?id=2"}));
    EXPECT_EQ(platform.shellOpens(), std::vector<std::string>{"http://item.test/item.htm?id=2"});
}

TEST_F(ListCommandsTest, openInBrowserRefusesAnythingButWebAddresses) {
    // Row addresses can come from an imported file and hold any text, so what does not begin as a
    // web address must not reach the platform's shell open.
    const char* refused[] = {"/etc/passwd", "file:///etc/passwd", "--help", "javascript:alert(1)", ""};
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        // Starting from an empty list makes row 0 the address under test in each round.
        items.clear();
        items.append("T", "", address, "1");
        const std::size_t messagesBefore = display.messages().size();
        commands.openInBrowser(0);
        EXPECT_TRUE(platform.shellOpens().empty());
        // A refusal is not silent: each one adds exactly one message.
        EXPECT_EQ(display.messages().size(), messagesBefore + 1);
    }
    items.clear();
    // The scheme is recognized in capitals too, and the address is passed on as written.
    items.append("T", "", "HTTPS://item.test/x", "1");
    commands.openInBrowser(0);
    EXPECT_EQ(platform.shellOpens(), std::vector<std::string>{"HTTPS://item.test/x"});
}

// The text of one member of the written workbook, through the system's unzip.
std::string zipMember(const std::filesystem::path& zip, const std::string& member) {
    // With -p unzip writes the member's bytes to standard output and nothing else. The single
    // quotes keep a path with blanks in one piece.
    const std::string command = "unzip -p '" + zip.string() + "' '" + member + "'";
    // pclose as the deleter closes the pipe on return; unique_ptr does not call it for a null
    // pointer.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    // A pipe that cannot be opened gives an empty text, as does an unzip without output, so a
    // caller has to check for empty before judging the content.
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

TEST_F(ListCommandsTest, openInSpreadsheetWritesATextFormattedSheetAndOpensIt) {
    addRow("连衣裙", "1");
    // A spreadsheet would take this title for a number and drop its zeros, and the next one for a
    // date, unless the cells are formatted as text.
    addRow("00123", "2");
    addRow("2015-06-16", "3");
    commands.openInSpreadsheet();
    const std::filesystem::path sheet = spreadsheetFilePath(platform.programHome());
    ASSERT_TRUE(std::filesystem::exists(sheet));
    EXPECT_EQ(sheet.filename(), "temp.xlsx");
    EXPECT_EQ(platform.shellOpens(), std::vector<std::string>{gbkPathText(sheet)});

    const std::string xml = zipMember(sheet, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(xml.empty()) << "unzip is needed to read the workbook";
    // The blank after the tag name keeps longer names that begin the same way, such as cols for c,
    // out of the count.
    EXPECT_EQ(countOf(xml, "<row "), 4u);     // header and three items
    EXPECT_EQ(countOf(xml, "<c "), 12u);      // three columns each
    // Such a cell holds an index into the shared string table and not the text itself, which is
    // why the texts are looked up in sharedStrings.xml below.
    EXPECT_EQ(countOf(xml, "t=\"s\""), 12u);  // every cell holds a string
    // Every cell uses the one cell format, and that format is text ("@").
    EXPECT_EQ(countOf(xml, "s=\"1\""), 12u);
    const std::string styles = zipMember(sheet, "xl/styles.xml");
    // The cells' s="1" picks the second xf of cellXfs, counted from 0, and its id 164 leads to the
    // @ format defined here. The first xf keeps the general format 0, so a cell that lost its
    // s="1" would no longer be text.
    EXPECT_NE(styles.find("<numFmt numFmtId=\"164\" formatCode=\"@\"/>"), std::string::npos);
    EXPECT_NE(styles.find("<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
                          "xfId=\"0\"/><xf numFmtId=\"164\""),
              std::string::npos);
    const std::string shared = zipMember(sheet, "xl/sharedStrings.xml");
    for (const char* text : {"宝贝名称", "宝贝价格", "宝贝地址", "连衣裙", "00123", "2015-06-16", "9.90"}) {
        // The workbook stores UTF-8 while the texts in this test are GBK, so they are converted
        // before the search.
        EXPECT_NE(shared.find(gbkToUtf8(text)), std::string::npos) << gbkToUtf8(text);
    }
}

}  // namespace
}  // namespace kopirel
