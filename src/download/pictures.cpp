#include "download/pictures.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "download/md5.h"
#include "download/pattern_search.h"
#include "download/picture_type.h"
#include "download/xml_reader.h"
#include "text/date_time.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "web/http_object.h"
#include "web/timed_request.h"
#include "web/web_request.h"

namespace kopirel {
namespace {

struct DescriptionPass {
    std::string ItemRecord::*field;
    const char* pattern;   // Perl syntax; the picture's address without "http://" is group 1
    bool fileScheme;       // whether the local reference is a file address or a bare path
    bool logsFinalDelete;  // whether a picture that fails its retry is logged as deleted
};

const DescriptionPass kDescriptionPasses[] = {
    {&ItemRecord::description, "<IMG .*?src=\"\"http://(.*?)\".*?>", true, false},
    {&ItemRecord::wirelessDescription, "<img>http://(.*?)</img>", false, false},
    {&ItemRecord::description, "background=\"\"http://(.*?)\"\"", true, true},
};

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// "  第:n/total 个宝贝 描述图片 " style prefixes share the worker and row part.
std::string workerRow(int workerNumber, int rowNumber, int total, std::string_view middle) {
    return " 线程：" + number(workerNumber) + std::string(middle) + number(rowNumber) + "/" + number(total);
}

void logFolderFailure(const DownloadContext& context, int workerNumber, int rowNumber,
                      std::string_view folder) {
    context.log.append(workerRow(workerNumber, rowNumber, context.totalItems, "  第:") +
                       " 个宝贝 图片文件夹创建失败：" + std::string(folder));
}

// Creates the folder when it is missing; logs and returns false when it cannot.
bool ensureFolder(const DownloadContext& context, int workerNumber, int rowNumber,
                  const std::string& folder) {
    std::error_code error;
    const std::filesystem::path path = nativePath(folder);
    if (!folder.empty() &&
        (std::filesystem::is_directory(path, error) || std::filesystem::create_directories(path, error) ||
         std::filesystem::is_directory(path, error))) {
        return true;
    }
    logFolderFailure(context, workerNumber, rowNumber, folder);
    return false;
}

// Writes a picture file whole; logs a file that cannot be written. Without a picture folder
// nothing is written, so an unset package path never sends files to the file-system root.
bool storeFile(const DownloadContext& context, int workerNumber, int rowNumber, const std::string& file,
               std::string_view bytes) {
    if (context.pictureFolder.empty() || !writeFileWhole(nativePath(file), bytes)) {
        context.log.append(workerRow(workerNumber, rowNumber, context.totalItems, "  第:") +
                           " 个宝贝 图片文件写入失败：" + file);
        return false;
    }
    return true;
}

// A file address for a local path: "file:///" + the path, and for an absolute Linux path the
// path's own leading "/" completes the three slashes.
std::string fileReference(const std::string& path) {
    return (path.starts_with("/") ? "file://" : "file:///") + path;
}

struct FetchedPicture {
    std::string bytes;
    std::string name;
};

// Fetches a description picture at its address without "http://": the scriptable request object
// first, and the timed runner once more when the name comes out longer than 20 characters (an
// unrecognised type, "tiff", or nothing at all).
FetchedPicture fetchDescriptionPicture(const std::string& address) {
    const std::string url = "http://" + replaceAll(address, "amp;", "");
    const std::string stem = md5Hex(address, true) + ".";
    FetchedPicture picture;
    picture.bytes = fetchViaHttpObject(url);
    picture.name = stem + pictureTypeOf(picture.bytes);
    if (picture.name.size() > 20) {
        picture.bytes = fetchWithTimeout(url);
        picture.name = stem + pictureTypeOf(picture.bytes);
    }
    return picture;
}

std::string pictureName(const ItemRecord& record) {
    return md5Hex(number(uniquePictureStamp()) + record.title + record.itemId);
}

// The run's safe point before a picture; false when the item's pictures must end.
bool mayFetchPicture(const DownloadContext& context) {
    return !context.proceed || context.proceed();
}

// The writing of the picture fetched last, held back so that it runs while the next picture's
// answer is on its way. Pictures are still written one after another in their order, and a
// picture that was fetched is written (and listed) whatever comes after it: leaving the loop at a
// stop writes it on the way out.
class PendingStore {
public:
    PendingStore() = default;
    PendingStore(const PendingStore&) = delete;
    PendingStore& operator=(const PendingStore&) = delete;
    ~PendingStore() { run(); }

    void set(std::function<void()> store) { pending = std::move(store); }
    // Writes the held picture now.
    void run() {
        if (auto store = std::exchange(pending, {})) store();
    }
    // Fetches `url` as fetchWithTimeout does (empty bytes on any failure), writing the held
    // picture during the wait.
    std::string fetch(const std::string& url) {
        WebRequest request;
        request.url = url;
        request.whileWaiting = [this] { run(); };
        return std::move(kopirel::fetch(std::move(request)).body);
    }

private:
    std::function<void()> pending;
};

}  // namespace

std::string titleFolderPath(std::string_view pictureFolder, std::string_view title) {
    const std::string name = titleFolderName(title);
    // A title without any character a folder name keeps (dots and blanks only) puts its pictures
    // straight into the picture folder.
    if (name.empty()) return std::string(pictureFolder);
    return std::string(pictureFolder) + kPathSeparator + name;
}

std::int64_t uniquePictureStamp() {
    static std::atomic<std::int64_t> lastStamp{0};
    const std::int64_t now = millisecondsSinceBeijingEpoch();
    std::int64_t last = lastStamp.load();
    std::int64_t stamp = 0;
    do {
        stamp = now > last ? now : last + 1;
    } while (!lastStamp.compare_exchange_weak(last, stamp));
    return stamp;
}

void downloadDescriptionPictures(ItemRecord& record, PatternSearch& search, int workerNumber, int rowNumber,
                                 const DownloadContext& context) {
    const int total = context.totalItems;
    const std::string titleFolder = titleFolderPath(context.pictureFolder, record.title);
    const DescPictureMode mode = context.settings.descPictureMode();
    const FailPolicy policy = context.settings.descPictureFailPolicy();

    for (const DescriptionPass& pass : kDescriptionPasses) {
        std::string& text = record.*pass.field;
        const int count = search.findAll(pass.pattern, text);
        if (count == 0) continue;
        if (!context.pictureFolder.empty()) ensureFolder(context, workerNumber, rowNumber, titleFolder);

        std::string counter = "/";
        counter += number(count);
        for (int k = 1; k <= count; ++k) {
            const std::string address = search.capture(k);
            const std::string remote = "http://" + address;
            std::string ofK = " ";  // " k/m"
            ofK += number(k);
            ofK += counter;
            if (mode == DescPictureMode::TaobaoSpaceOnly && !gbkContains(address, "taobao")) {
                context.log.append(workerRow(workerNumber, rowNumber, total, "  正在下载第:") +
                                   " 个宝贝 描述图片" + ofK + "  非淘宝空间图片 已跳过");
                continue;
            }
            if (!mayFetchPicture(context)) return;
            context.log.append(workerRow(workerNumber, rowNumber, total, "  正在下载第:") +
                               " 个宝贝 描述图片" + ofK);

            auto store = [&](const FetchedPicture& picture) {
                const std::string file = titleFolder + kPathSeparator + picture.name;
                // A picture that could not be written keeps its remote address.
                if (!storeFile(context, workerNumber, rowNumber, file, picture.bytes)) return;
                const std::string local = pass.fileScheme ? fileReference(file) : file;
                text = replaceAll(text, remote, local, true);
            };
            auto remove = [&] { text = replaceAll(text, remote, "", true); };

            const FetchedPicture picture = fetchDescriptionPicture(address);
            if (!isFailedPicture(picture.bytes)) {
                store(picture);
                continue;
            }
            const std::string failedLine =
                workerRow(workerNumber, rowNumber, total, "  第:") + " 个宝贝 描述图片 字节集为0 ";
            if (policy == FailPolicy::Delete) {
                remove();
                context.log.append(failedLine + "已经删除" + ofK);
            } else if (policy == FailPolicy::Retry) {
                context.log.append(failedLine + "正在重新下载" + ofK);
                const FetchedPicture again = fetchDescriptionPicture(address);
                if (!isFailedPicture(again.bytes)) {
                    store(again);
                } else {
                    remove();
                    if (pass.logsFinalDelete)
                        context.log.append(failedLine + "重新下载失败===已经删除图片" + ofK);
                }
            }
            // Keep (and an unset policy) leaves the remote address in the text.
        }
    }
}

void downloadMainPictures(ItemRecord& record, const XmlReader& reader, int workerNumber, int rowNumber,
                          const DownloadContext& context) {
    const std::string total = number(context.totalItems);
    context.log.append("  开始下载 第：" + number(rowNumber) + "/" + total + "  个宝贝   宝贝主图数据！");
    record.pictureList.clear();
    const int count = reader.childCount("item_get_response/item/item_imgs");
    const bool layout4x = context.settings.packageLayout() == PackageLayout::V4x;
    // Each picture is written while the next one's answer is on its way.
    PendingStore pending;
    for (int i = 1; i <= count; ++i) {
        if (!mayFetchPicture(context)) return;
        context.log.append("  正在下载 第：" + number(i) + "/" + number(count) + "  张 宝贝主图数据... ");
        const std::string name = pictureName(record);
        const std::string url = reader.text("item_get_response/item/item_imgs/@" + number(i) + "/url");
        std::string bytes = pending.fetch(url);
        // Only a picture on disk is listed: the package never names a file that is not there.
        pending.set(
            [&context, &record, workerNumber, rowNumber, layout4x, i, name, bytes = std::move(bytes)] {
                if (storeFile(context, workerNumber, rowNumber,
                              context.pictureFolder + kPathSeparator + name + ".tbi", bytes)) {
                    record.pictureList += name + (layout4x ? ":0:" : ":1:") + number(i - 1) + ":|;";
                }
            });
    }
    pending.run();
    context.log.append("  下载完毕 第：" + number(rowNumber) + "/" + total + "  个宝贝   宝贝主图数据！");
}

void downloadSalePropertyPictures(ItemRecord& record, const XmlReader& reader, int workerNumber,
                                  int rowNumber, const DownloadContext& context) {
    const std::string total = number(context.totalItems);
    context.log.append("  开始下载 第：" + number(rowNumber) + "/" + total + "  个宝贝   销售属性图片数据！");
    const int count = reader.childCount("item_get_response/item/prop_imgs");
    PendingStore pending;
    for (int i = 1; i <= count; ++i) {
        if (!mayFetchPicture(context)) return;
        const std::string prefix = "item_get_response/item/prop_imgs/@" + number(i);
        context.log.append("  正在下载 第：" + number(i) + "/" + number(count) + "  张 销售属性图片数据... ");
        const std::string name = pictureName(record);
        const bool layout4x = context.settings.layout4xChosen();
        std::string bytes = pending.fetch(reader.text(prefix + "/url"));
        pending.set([&context, &record, workerNumber, rowNumber, layout4x, name,
                     properties = reader.text(prefix + "/properties"), bytes = std::move(bytes)] {
            if (storeFile(context, workerNumber, rowNumber,
                          context.pictureFolder + kPathSeparator + name + ".tbi", bytes)) {
                record.pictureList += name + (layout4x ? ":1:0:" : ":2:0:") + properties + "|;";
            }
        });
    }
    pending.run();
    context.log.append("  下载完毕 第：" + number(rowNumber) + "/" + total + "  个宝贝   销售属性图片数据！");
}

}  // namespace kopirel
