#pragma once

// Runs the layer's asynchronous operations to completion in a test: worker
// threads resume their callers through the event loop of the test's thread,
// which needs an application object before the first task starts (tasks run
// eagerly up to their first wait).
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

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

namespace detail {

// QCoro's waitFor never leaves its loop when the task throws; these hand the
// error over instead.
template <class T>
QCoro::Task<std::optional<T>> capturing(QCoro::Task<T> task, std::exception_ptr* error) {
    std::optional<T> value;
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    co_return value;
}

inline QCoro::Task<bool> capturingVoid(QCoro::Task<void> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

} // namespace detail

template <class T> T await(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::capturingVoid(std::move(task), &error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        auto value = QCoro::waitFor(detail::capturing(std::move(task), &error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
}

} // namespace marvolan::testing
