#pragma once
// The one boundary between the program's texts (UTF-8 in std::string) and Qt's: a text on its way to a widget
// passes here. The way back is QString::toStdString, which writes UTF-8.
#include <QString>

#include <string_view>

inline QString Q(std::string_view Utf8) { return QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size())); }
