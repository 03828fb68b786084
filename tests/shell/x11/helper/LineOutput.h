// The test helpers' answers: one line each on standard output, flushed at
// once so that the test reading the pipe sees it without waiting.
#pragma once

#include <QLatin1Char>
#include <QString>

#include <cstdio>

inline void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}
