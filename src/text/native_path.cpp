#include "text/native_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>

#include "text/gbk.h"

namespace kopirel {

std::filesystem::path nativePath(std::string_view gbkPath) {
    return std::filesystem::path(gb18030ToUtf8(gbkPath));
}

std::string gbkPathText(const std::filesystem::path& path) {
    return utf8ToGb18030(path.string());
}

std::string_view pathTextFileName(std::string_view pathText) {
    const std::size_t slash = pathText.rfind(kPathSeparator);
    return slash == std::string_view::npos ? pathText : pathText.substr(slash + 1);
}

bool isGbkPathText(std::string_view pathText) {
    return isValidGbk(pathText);
}

namespace {

// What writeFileWhole puts between the target's name and "PID-N": a mark no other program's
// temporary files carry, so a clean-up never takes a file of the seller's ("photos.tmp2023-11").
constexpr std::string_view kWriteTempMark = ".kopirel-tmp";

// A target name + kWriteTempMark + digits + "-" + digits: the process id, or 0 when it is not one.
long leftoverProcess(const std::string& name) {
    const std::size_t at = name.rfind(kWriteTempMark);
    if (at == std::string::npos || at == 0) return 0;
    const std::string tail = name.substr(at + kWriteTempMark.size());
    const std::size_t dash = tail.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == tail.size()) return 0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (i != dash && (tail[i] < '0' || tail[i] > '9')) return 0;
    }
    if (dash > 9) return 0;
    return std::stol(tail.substr(0, dash));
}

}  // namespace

std::size_t removeWriteLeftovers(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const long pid = leftoverProcess(it->path().filename().string());
        if (pid <= 0 || pid == ::getpid()) continue;
        // A process that still runs may be writing the file right now.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        if (it->is_regular_file(removeError) && std::filesystem::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

FileWriter::FileWriter(const std::filesystem::path& finalPath, unsigned mode)
    : target(finalPath), temp(finalPath) {
    static std::atomic<unsigned> counter{0};
    temp +=
        std::string(kWriteTempMark) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
}

FileWriter::~FileWriter() {
    if (fd < 0) return;
    ::close(fd);
    std::error_code ec;
    std::filesystem::remove(temp, ec);
}

bool FileWriter::append(std::string_view bytes) {
    if (!good()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            // Take the partial piece back; a file that cannot be cut is of no further use.
            broken = ::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::lseek(fd, 0, SEEK_END) < 0;
            return false;
        }
    }
    size += bytes.size();
    return true;
}

bool FileWriter::commit() {
    if (fd < 0) return false;
    bool ok = !broken;
    ok = ::close(fd) == 0 && ok;
    fd = -1;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}

bool writeFileWhole(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
    FileWriter file(target, mode);
    return file.append(bytes) && file.commit();
}

bool readFileWhole(const std::filesystem::path& source, std::string& bytes) {
    // Only regular files: a folder opens but throws on its first read, and nothing thrown may
    // leave this layer.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) return false;
    try {
        std::ifstream in(source, std::ios::binary);
        if (!in) return false;
        // Sized by the file once instead of growing by doubling (a 50 MB file costs 50 MB).
        const auto size = std::filesystem::file_size(source, ec);
        std::string data;
        if (!ec) data.reserve(static_cast<std::size_t>(size));
        char buffer[1 << 16];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            data.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return false;
        bytes = std::move(data);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool readFileLines(const std::filesystem::path& source,
                   const std::function<bool(std::string_view line)>& line) {
    try {
        std::ifstream in(source, std::ios::binary);
        if (!in) return false;
        std::string text;
        while (std::getline(in, text)) {
            if (!in.eof()) text += '\n';
            if (!line(text)) return false;
        }
        return !in.bad();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kopirel
