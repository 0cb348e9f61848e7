// The journal and the row steps against an in-process shop that answers the gateway's methods:
// what the journal refuses, how rows are known by their content, and that nothing is created
// twice when answers are lost, the journal cannot be written or pictures cannot go up.

#include "upload/upload_journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>

#include "upload/upload_steps.h"
#include "upload_rig.h"

namespace kopirel {
namespace {

// A shop behind the steps' caller: items added, pictures in the space and attached, and faults
// that lose the answer of a call after it was carried out.
struct FakeShop {
    struct Item {
        std::string numIid, title, outerId;
        std::map<std::string, std::string> params;
        int images = 0, propImages = 0;
    };
    std::vector<Item> items;
    std::vector<std::string> calls;
    int pictures = 0;
    int loseAnswers = 0;  // the next N calls of loseMethod are carried out and their answers lost
    std::string loseMethod = "taobao.item.add";
    std::string unansweredPrefix;  // calls of these methods are neither carried out nor answered

    GatewayAnswer answer(JsonValue response) {
        GatewayAnswer a;
        a.outcome = GatewayOutcome::Ok;
        a.response = std::move(response);
        return a;
    }

    GatewayAnswer call(std::string_view method, const std::vector<RequestParameter>& parameters,
                       const std::vector<FormFile>&, CallKind) {
        calls.emplace_back(method);
        if (!unansweredPrefix.empty() && method.starts_with(unansweredPrefix)) return {};
        std::map<std::string, std::string> p;
        for (const RequestParameter& r : parameters) p[r.name] = gbkToUtf8(r.value);
        auto lost = [&] {
            if (loseAnswers <= 0 || method != loseMethod) return false;
            --loseAnswers;
            return true;
        };
        auto itemJson = [](const Item& item) {
            JsonValue j = JsonValue::makeObject();
            j.set("num_iid", JsonValue::makeNumber(item.numIid));
            j.set("title", JsonValue::makeString(item.title));
            j.set("outer_id", JsonValue::makeString(item.outerId));
            return j;
        };
        auto list = [&](auto keep) {
            JsonValue found = JsonValue::makeArray();
            int total = 0;
            for (const Item& item : items) {
                if (!keep(item)) continue;
                ++total;
                found.append(itemJson(item));
            }
            JsonValue wrap = JsonValue::makeObject();
            wrap.set("item", std::move(found));
            JsonValue response = JsonValue::makeObject();
            response.set("items", std::move(wrap));
            response.set("total_results", JsonValue::makeNumber(std::to_string(total)));
            return answer(std::move(response));
        };
        if (method == "taobao.item.add") {
            items.push_back({std::to_string(600000 + items.size()), p["title"], p["outer_id"], p});
            if (lost()) return {};
            JsonValue item = JsonValue::makeObject();
            item.set("num_iid", JsonValue::makeNumber(items.back().numIid));
            JsonValue response = JsonValue::makeObject();
            response.set("item", std::move(item));
            return answer(std::move(response));
        }
        if (method == "taobao.picture.upload") {
            ++pictures;
            if (lost()) return {};
            JsonValue picture = JsonValue::makeObject();
            picture.set("picture_path",
                        JsonValue::makeString("http://img.test/space/" + std::to_string(pictures)));
            JsonValue response = JsonValue::makeObject();
            response.set("picture", std::move(picture));
            return answer(std::move(response));
        }
        if (method == "taobao.item.img.upload" || method == "taobao.item.propimg.upload") {
            for (Item& item : items) {
                if (item.numIid == p["num_iid"])
                    ++(method == "taobao.item.img.upload" ? item.images : item.propImages);
            }
            if (lost()) return {};
            return answer(JsonValue::makeObject());
        }
        if (method == "taobao.items.custom.get") {
            // The platform reads outer_id as a comma-separated list.
            std::vector<std::string> wanted;
            for (const std::string& piece : gbkSplit(p["outer_id"], ",")) wanted.push_back(piece);
            return list(
                [&](const Item& item) { return std::ranges::find(wanted, item.outerId) != wanted.end(); });
        }
        if (method == "taobao.items.inventory.get" || method == "taobao.items.onsale.get") {
            const bool onsale = method == "taobao.items.onsale.get";
            return list([&](const Item& item) {
                return item.title.find(p["q"]) != std::string::npos &&
                       (item.params.at("approve_status") == "onsale") == onsale;
            });
        }
        return {};
    }
};

struct Rig {
    std::filesystem::path folder = test::freshFolder("kopirel-journal");
    OperationLog log;
    FakeShop shop;

    ~Rig() { std::filesystem::remove_all(folder); }

    test::WrittenPackage write(const std::string& name, int rows) {
        return test::writeTestPackage(folder, name, rows, PackageLayout::V5x);
    }

    // One upload of the package with the fake shop; the outcomes by row.
    std::vector<RowOutcome> upload(const std::string& path, std::string* problem = nullptr) {
        const UploadPackage package = readUploadPackage(path);
        UploadJournal journal(journalPathFor(path), std::string(pathTextFileName(path)));
        std::vector<RowOutcome> outcomes;
        if (!journal.open(legacyJournalPathFor(path))) {
            if (problem) *problem = journal.problem();
            return outcomes;
        }
        std::vector<std::size_t> indexes;
        std::vector<bool> changed;
        if (!journal.attach(package.rows, indexes, &changed)) {
            if (problem) *problem = journal.problem();
            return outcomes;
        }
        const RowSteps steps{
            [this](std::string_view m, const std::vector<RequestParameter>& p, const std::vector<FormFile>& f,
                   CallKind k) { return shop.call(m, p, f, k); },
            {},
            {},
            journal,
            log,
            false,
            package.pictureFolder,
            static_cast<int>(package.rows.size())};
        for (std::size_t r = 0; r < package.rows.size(); ++r) {
            const RowResult result = uploadRow(package.rows[r], indexes[r], changed[r], steps);
            outcomes.push_back(result.outcome);
            if (problem && !result.reason.empty()) *problem = result.reason;
            if (result.outcome == RowOutcome::JournalFailed) break;
        }
        return outcomes;
    }

    int count(const std::string& method) const {
        return static_cast<int>(std::ranges::count(shop.calls, method));
    }
};

using O = RowOutcome;
using Outcomes = std::vector<RowOutcome>;

void setState(const std::string& journalPath, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(journalPath.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(UploadJournal, aJournalItCannotTrustIsRefusedByNameAndKept) {
    struct Case {
        const char* name;
        std::function<void(Rig&, const std::string& path)> spoil;
        const char* refusal;
    };
    const Case cases[] = {
        {"not a database",
         [](Rig&, const std::string& path) { writeFileWhole(nativePath(journalPathFor(path)), "{broken"); },
         "上传记录无法读取"},
        {"a state edited by hand",
         [](Rig& rig, const std::string& path) {
             rig.upload(path);
             setState(journalPathFor(path), "UPDATE entries SET state = 'Done'");
         },
         "本程序不认识的内容"},
        {"an item id that is no number",
         [](Rig& rig, const std::string& path) {
             rig.upload(path);
             setState(journalPathFor(path), "UPDATE entries SET num_iid = '12;rm'");
         },
         "本程序不认识的内容"},
        {"copied from another package",
         [](Rig& rig, const std::string& path) {
             const auto other = rig.write("other", 1);
             rig.upload(other.path);
             std::filesystem::copy_file(journalPathFor(other.path), journalPathFor(path));
         },
         "属于另一个数据包（other.csv）"},
        {"a JSON journal with a value it does not know",
         [](Rig&, const std::string& path) {
             writeFileWhole(
                 nativePath(legacyJournalPathFor(path)),
                 R"({"journal":"kopirel upload","version":1,"rows":[{"row":1,"hash":"x","state":"Done"}]})");
         },
         "旧版上传记录中有本程序不认识的内容"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const auto written = rig.write("pk", 2);
        c.spoil(rig, written.path);
        std::string before;
        const std::string journal = std::filesystem::exists(journalPathFor(written.path))
                                        ? journalPathFor(written.path)
                                        : legacyJournalPathFor(written.path);
        readFileWhole(journal, before);
        const int adds = rig.count("taobao.item.add");
        std::string problem;
        EXPECT_TRUE(rig.upload(written.path, &problem).empty());
        EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
        EXPECT_NE(problem.find(journal), std::string::npos) << problem;
        EXPECT_EQ(rig.count("taobao.item.add"), adds);
        std::string after;
        readFileWhole(journal, after);
        EXPECT_EQ(after, before);
    }
}

TEST(UploadJournal, aJsonJournalIsConvertedOnceAndKept) {
    Rig rig;
    const auto written = rig.write("old", 2);
    const UploadPackage package = readUploadPackage(written.path);
    // Row 1 went up with an earlier version; row 2 did not.
    const std::string json =
        std::string(R"({"journal":"kopirel upload","version":1,"rows":[)") + R"({"row":1,"hash":")" +
        package.rows[0].contentHash +
        R"(","title":"t","outerId":"OUT-1","state":"done","numIid":"77","pictures":{},"mainAttached":[1],"propAttached":[]}]})";
    writeFileWhole(nativePath(legacyJournalPathFor(written.path)), json);
    EXPECT_EQ(rig.upload(written.path), (Outcomes{O::UploadedBefore, O::Uploaded}));
    EXPECT_EQ(rig.upload(written.path), (Outcomes{O::UploadedBefore, O::UploadedBefore}));
    EXPECT_EQ(rig.count("taobao.item.add"), 1);
    std::string kept;
    readFileWhole(legacyJournalPathFor(written.path), kept);
    EXPECT_EQ(kept, json);
}

// A journal whose creation was cut short before its tables were committed is an empty database:
// it holds no step, so the upload makes it anew instead of refusing the package for good.
TEST(UploadJournal, aJournalCutShortAtItsCreationIsMadeAnew) {
    Rig rig;
    const auto written = rig.write("cut", 2);
    writeFileWhole(nativePath(journalPathFor(written.path)), "");
    EXPECT_EQ(rig.upload(written.path), (Outcomes{O::Uploaded, O::Uploaded}));
    EXPECT_EQ(rig.upload(written.path), (Outcomes{O::UploadedBefore, O::UploadedBefore}));
    EXPECT_EQ(rig.count("taobao.item.add"), 2);
}

// The journal of the previous version lacks the shape digests and the rule documents: it is
// upgraded in place and keeps every entry.
TEST(UploadJournal, aVersionTwoJournalIsUpgradedInPlace) {
    Rig rig;
    const auto written = rig.write("v2", 2);
    EXPECT_EQ(rig.upload(written.path), (Outcomes{O::Uploaded, O::Uploaded}));
    setState(journalPathFor(written.path),
             "ALTER TABLE entries DROP COLUMN shape; DROP TABLE categories;"
             " UPDATE journal SET value = '2' WHERE name = 'version'");
    EXPECT_EQ(rig.upload(written.path), (Outcomes{O::UploadedBefore, O::UploadedBefore}));
    EXPECT_EQ(rig.count("taobao.item.add"), 2);
    UploadJournal journal(journalPathFor(written.path), "v2.csv");
    ASSERT_TRUE(journal.open()) << journal.problem();
    EXPECT_TRUE(journal.keepRuleDocument("50012019", "taobao", "<itemRule/>", "2027-01-01 08:00:00"));
    EXPECT_EQ(journal.keptRuleDocument("50012019"), std::optional<std::string>("<itemRule/>"));
}

// Rows are known by their content: a package rewritten under its name, an edited row and moved
// rows never take another row's entry.
TEST(UploadJournal, rowsAreKnownByTheirContentNeverByTheirPosition) {
    Rig rig;
    const auto first = rig.write("same", 3);
    EXPECT_EQ(rig.upload(first.path), (Outcomes{O::Uploaded, O::Uploaded, O::Uploaded}));

    // Rewritten with new items under the same name (other outer ids and titles): all go up.
    std::string csv;
    readFileWhole(first.path, csv);
    writeFileWhole(first.path, replaceAll(replaceAll(csv, "OUT-", "NEW-"), "测试宝贝", "新宝贝"));
    EXPECT_EQ(rig.upload(first.path), (Outcomes{O::Uploaded, O::Uploaded, O::Uploaded}));
    EXPECT_EQ(rig.count("taobao.item.add"), 6);

    // An edited price is reported, never added again; the others are known wherever they stand.
    writeFileWhole(first.path, replaceAll(csv, "12.50", "99.50"));
    EXPECT_EQ(rig.upload(first.path), (Outcomes{O::UploadedBefore, O::ChangedSince, O::UploadedBefore}));
    EXPECT_EQ(rig.count("taobao.item.add"), 6);

    // Without outer ids, rows are known by the fields that make the item.
    const auto plain = rig.write("plain", 2);
    readFileWhole(plain.path, csv);
    const std::string noOuter = replaceAll(replaceAll(csv, "\"OUT-1\"", "\"\""), "\"OUT-2\"", "\"\"");
    ASSERT_NE(noOuter, csv);
    writeFileWhole(plain.path, noOuter);
    EXPECT_EQ(rig.upload(plain.path), (Outcomes{O::Uploaded, O::Uploaded}));
    writeFileWhole(plain.path, replaceAll(noOuter, "11.50", "15.50"));
    EXPECT_EQ(rig.upload(plain.path), (Outcomes{O::ChangedSince, O::UploadedBefore}));
    EXPECT_EQ(rig.count("taobao.item.add"), 8);
}

TEST(UploadJournal, anEditedRowNeverHandsItsPicturesToAnotherRow) {
    Rig rig;
    const auto written = rig.write("pics", 2);
    // Row 1's item goes up while its other pictures do not (the answers are lost for good).
    std::string csv;
    readFileWhole(written.path, csv);
    rig.upload(written.path);
    const int picturesBefore = rig.shop.pictures;
    // Row 2 is edited: its description picture stays its own, row 1's address never reaches it.
    writeFileWhole(written.path, replaceAll(csv, "描述2", "描述2 改"));
    EXPECT_EQ(rig.upload(written.path), (Outcomes{O::UploadedBefore, O::ChangedSince}));
    EXPECT_EQ(rig.shop.pictures, picturesBefore);
    EXPECT_NE(rig.shop.items[0].params["desc"], rig.shop.items[1].params["desc"]);
}

// An add whose answer was lost is looked up before a new attempt, also for outer ids the
// platform's list parameter cannot carry.
TEST(UploadJournal, anAddWhoseAnswerWasLostIsLookedUpNeverAddedTwice) {
    for (const std::string outer : {"OUT-1", "OUT,1", "O\"U'T"}) {
        SCOPED_TRACE(outer);
        Rig rig;
        const auto written = rig.write("lost", 1);
        std::string csv;
        readFileWhole(written.path, csv);
        writeFileWhole(written.path,
                       replaceAll(csv, "\"OUT-1\"", "\"" + replaceAll(outer, "\"", "\"\"") + "\""));
        rig.shop.loseAnswers = 1;
        EXPECT_EQ(rig.upload(written.path), (Outcomes{O::Uploaded}));
        ASSERT_EQ(rig.shop.items.size(), 1u);
        EXPECT_EQ(rig.shop.items[0].outerId, outer);
        EXPECT_EQ(rig.count("taobao.item.add"), 1);
        EXPECT_EQ(rig.count("taobao.items.custom.get") + rig.count("taobao.items.inventory.get"), 1);
    }
}

TEST(UploadJournal, anAddThatCannotBeConfirmedFailsTheRowInsteadOfAddingBlind) {
    Rig rig;
    const auto written = rig.write("blind", 1);
    rig.shop.loseAnswers = 1;
    // The look-up itself is not answered: the row fails and asks the seller to check the shop.
    rig.shop.unansweredPrefix = "taobao.items.";
    std::string reason;
    EXPECT_EQ(rig.upload(written.path, &reason), (Outcomes{O::Failed}));
    EXPECT_NE(reason.find("请到店铺中核对"), std::string::npos) << reason;
    EXPECT_EQ(rig.count("taobao.item.add"), 1);
    UploadJournal journal(journalPathFor(written.path), "blind.csv");
    ASSERT_TRUE(journal.open());
    std::vector<std::size_t> indexes;
    ASSERT_TRUE(journal.attach(readUploadPackage(written.path).rows, indexes));
    EXPECT_EQ(journal.entry(indexes[0]).state, JournalState::Adding);
}

// A SQLite file system whose writes fail after a number of them: a full disk in the middle of an
// upload.
struct FailingDisk {
    static inline sqlite3_vfs* real = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline int writesLeft = 1 << 30;
    static inline sqlite3_io_methods methods{};
    static inline const sqlite3_io_methods* realMethods = nullptr;

    struct File {
        sqlite3_file base;
        sqlite3_file* inner;
    };

    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
        if (writesLeft-- <= 0) return SQLITE_FULL;
        auto* file = reinterpret_cast<File*>(f);
        return file->inner->pMethods->xWrite(file->inner, data, amount, offset);
    }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->inner = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
        if (rc != SQLITE_OK || !file->inner->pMethods) {
            sqlite3_free(file->inner);
            file->base.pMethods = nullptr;
            return rc;
        }
        realMethods = file->inner->pMethods;
        methods = *realMethods;
        methods.xWrite = &write;
        methods.xClose = [](sqlite3_file* g) {
            auto* own = reinterpret_cast<File*>(g);
            const int closed = own->inner->pMethods->xClose(own->inner);
            sqlite3_free(own->inner);
            return closed;
        };
#define KOPIREL_FORWARD(member, ...)                              \
    methods.member = [](sqlite3_file* g, auto... args) {          \
        auto* own = reinterpret_cast<File*>(g);                   \
        return own->inner->pMethods->member(own->inner, args...); \
    };
        KOPIREL_FORWARD(xRead)
        KOPIREL_FORWARD(xTruncate)
        KOPIREL_FORWARD(xSync)
        KOPIREL_FORWARD(xFileSize)
        KOPIREL_FORWARD(xLock)
        KOPIREL_FORWARD(xUnlock)
        KOPIREL_FORWARD(xCheckReservedLock)
        KOPIREL_FORWARD(xFileControl)
        KOPIREL_FORWARD(xSectorSize)
        KOPIREL_FORWARD(xDeviceCharacteristics)
        KOPIREL_FORWARD(xShmMap)
        KOPIREL_FORWARD(xShmLock)
        KOPIREL_FORWARD(xShmBarrier)
        KOPIREL_FORWARD(xShmUnmap)
        KOPIREL_FORWARD(xFetch)
        KOPIREL_FORWARD(xUnfetch)
#undef KOPIREL_FORWARD
        file->base.pMethods = &methods;
        return SQLITE_OK;
    }

    FailingDisk() {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "failing-disk";
        vfs.szOsFile = static_cast<int>(sizeof(File));
        vfs.xOpen = &open;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FailingDisk() {
        sqlite3_vfs_unregister(&vfs);
        writesLeft = 1 << 30;
    }
};

TEST(UploadJournal, aJournalWriteThatFailsStopsBeforeTheNextCall) {
    for (int writes : {0, 3, 6, 12}) {
        SCOPED_TRACE(writes);
        Rig rig;
        const auto written = rig.write("full", 2);
        std::vector<RowOutcome> outcomes;
        std::string problem;
        std::size_t callsWhenFull = 0;
        {
            FailingDisk disk;
            if (writes > 0) {
                // The journal is made on a disk with room, then the disk fills up.
                UploadJournal journal(journalPathFor(written.path), "full.csv");
                ASSERT_TRUE(journal.open());
            }
            FailingDisk::writesLeft = writes;
            outcomes = rig.upload(written.path, &problem);
            callsWhenFull = rig.shop.calls.size();
        }
        if (!outcomes.empty()) {
            EXPECT_EQ(outcomes.back(), RowOutcome::JournalFailed);
        }
        EXPECT_NE(problem.find(journalPathFor(written.path)), std::string::npos) << problem;
        // Whatever went up before is known afterwards: nothing is created twice.
        rig.upload(written.path);
        EXPECT_EQ(rig.shop.items.size(), 2u);
        EXPECT_EQ(rig.count("taobao.item.add"), 2);
        EXPECT_LE(callsWhenFull, rig.shop.calls.size());
    }
}

TEST(UploadJournal, theItemFollowsThePlatformsRules) {
    Rig rig;
    const auto written = rig.write("rules", 2);
    std::string csv;
    readFileWhole(written.path, csv);
    // Row 1: the buyer pays with one fee of 0.00; row 2: the seller pays (fees must not go).
    std::string edited = csv;
    edited = replaceAll(edited, ",5.00,", ",0.00,");
    writeFileWhole(written.path, edited);
    const UploadPackage package = readUploadPackage(written.path);
    for (const UploadRow& row : package.rows) {
        SCOPED_TRACE(row.rowNumber);
        std::map<std::string, std::string> p;
        for (const RequestParameter& r : itemAddParameters(row, "", false)) p[r.name] = r.value;
        EXPECT_EQ(p["num"], "9");  // 4 + 5, whatever the num field says
        EXPECT_FALSE(p.contains("post_fee"));
    }
    UploadRow buyer = package.rows[0];
    buyer.freightPayer = "buyer";
    buyer.postFee = "0.00";
    buyer.expressFee = "8.00";
    buyer.emsFee = "1000.00";
    buyer.num = "3";
    std::map<std::string, std::string> p;
    for (const RequestParameter& r : itemAddParameters(buyer, "", false)) p[r.name] = r.value;
    EXPECT_EQ(p["freight_payer"], "buyer");
    EXPECT_EQ(p["express_fee"], "8.00");
    EXPECT_FALSE(p.contains("post_fee"));
    EXPECT_FALSE(p.contains("ems_fee"));
    EXPECT_EQ(p["num"], "9");
    buyer.expressFee = "0";
    p.clear();
    for (const RequestParameter& r : itemAddParameters(buyer, "", false)) p[r.name] = r.value;
    EXPECT_EQ(p["freight_payer"], "seller");
}

// Only files inside the package's picture folder go up; one that cannot go up is left out with a
// log line and the item goes up with the rest.
TEST(UploadJournal, onlyPicturesInsideThePictureFolderGoUp) {
    Rig rig;
    const auto written = rig.write("pic folder", 1);  // a blank in the package's path
    const std::filesystem::path pictures = rig.folder / "pic folder";
    const std::filesystem::path secret = rig.folder / "secret.jpg";
    std::ofstream(secret, std::ios::binary) << test::testPicture("secret");
    struct Case {
        const char* name;
        std::string reference;
        bool goesUp;
    };
    std::filesystem::create_symlink(secret, pictures / "desc" / "link.jpg");
    std::filesystem::resize_file(pictures / "m2-1.tbi", kMaxPictureBytes + 1);
    const Case cases[] = {
        {"inside, a blank in the path", "file://" + (pictures / "desc" / "d1.jpg").string(), true},
        {"a file elsewhere", "file://" + secret.string(), false},
        {"dot-dot out of the folder", "file://" + (pictures / "desc" / ".." / ".." / "secret.jpg").string(),
         false},
        {"a link to a file elsewhere", "file://" + (pictures / "desc" / "link.jpg").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = localPictureFile(c.reference, gbkPathText(pictures));
        FormFile form;
        std::string reason;
        EXPECT_EQ(readPictureFile(file, gbkPathText(pictures), "img", form, reason), c.goesUp) << reason;
    }
    // The oversized main picture is left out; the item and the others go up.
    EXPECT_EQ(rig.upload(written.path), (Outcomes{O::Uploaded}));
    ASSERT_EQ(rig.shop.items.size(), 1u);
    EXPECT_EQ(rig.shop.pictures, 1);
    EXPECT_EQ(rig.shop.items[0].images, 0);
    EXPECT_EQ(rig.shop.items[0].propImages, 1);
    EXPECT_NE(rig.log.text().find("跳过图片：图片文件超过3MB"), std::string::npos) << rig.log.text();
}

}  // namespace
}  // namespace kopirel
