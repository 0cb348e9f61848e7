#pragma once
// The windows' edge of the encoding rule: the engine speaks GBK bytes, Qt speaks UTF-16.

#include <QString>
#include <string>
#include <string_view>

namespace kopirel {

// A UTF-8 literal of the windows' own texts.
inline QString utf8(const char* text) {
    return QString::fromUtf8(text);
}
// GBK text, or a path text (GB18030, GBK's superset: a path keeps every character).
QString fromGbk(std::string_view gbk);
// Characters GBK cannot hold become "?" (the engine's own rule for every conversion).
std::string toGbk(const QString& text);
// A file-system path as the engine's path text (GB18030): nothing is lost.
std::string toPathText(const QString& path);

}  // namespace kopirel
