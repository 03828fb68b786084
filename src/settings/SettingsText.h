#pragma once

// The window's own texts, looked up in the application's translations with
// the English text as the key. Texts from the model, documents and the X
// server never pass through here.

#include <QCoreApplication>
#include <QString>

namespace marvolan {

inline QString settingsText(const char* english) {
    return QCoreApplication::translate("marvolan::Settings", english);
}

// A text holding a whole number ("%1 connected"), looked up as one string.
inline QString settingsText(const char* english, long long number) {
    return settingsText(english).arg(number);
}

} // namespace marvolan
