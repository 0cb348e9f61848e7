#include "ui/qt_text.h"

#include "text/gbk.h"

namespace kopirel {

QString fromGbk(std::string_view gbk) {
    const std::string utf8 = gb18030ToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string toPathText(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return utf8ToGb18030(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace kopirel
