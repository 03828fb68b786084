#pragma once

// Runs the layer's asynchronous operations to completion in a test: worker
// threads resume their callers through the event loop of the test's thread,
// which needs an application object before the first task starts (tasks run
// eagerly up to their first wait).
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace marvolan::testing {

class EventLoopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "marvolan-tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QCoreApplication(argc, argv); // lives as long as the test process
        }
    }
};

inline ::testing::Environment* const kEventLoopEnvironment =
    ::testing::AddGlobalTestEnvironment(new EventLoopEnvironment);

template <class T> T await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace marvolan::testing
