#pragma once

#include <QChar>

// The station's decimal separator, as the whole program reads it (the core's format settings).
QChar StationDecimalSeparator();
