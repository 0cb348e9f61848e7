#include "text/native_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include "text/gbk.h"

namespace kopirel {

std::filesystem::path nativePath(std::string_view gbkPath) { return std::filesystem::path(gbkToUtf8(gbkPath)); }

std::string gbkPathText(const std::filesystem::path& path) { return utf8ToGbk(path.string()); }

bool writeFileWhole(const std::filesystem::path& target, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = target;
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}

bool readFileWhole(const std::filesystem::path& source, std::string& bytes) {
    // Only regular files: a folder opens but throws on its first read, and nothing thrown may
    // leave this layer.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) return false;
    try {
        std::ifstream in(source, std::ios::binary);
        if (!in) return false;
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return false;
        bytes = std::move(data);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kopirel
