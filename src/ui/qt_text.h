#pragma once
// The windows' edge of the encoding rule: the engine speaks GBK bytes, Qt speaks UTF-16.

#include <string>
#include <string_view>

#include <QString>

namespace kopirel {

QString fromGbk(std::string_view gbk);
// Characters GBK cannot hold become "?" (the engine's own rule for every conversion).
std::string toGbk(const QString& text);

}  // namespace kopirel
