#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace marvolan {

// Awaits every task, which all run at once, and appends each task's whole list
// in the order the tasks finish. Tasks resume on the awaiting thread, so the
// appends never race.
template <class T>
QCoro::Task<std::vector<T>>
gatherInCompletionOrder(std::vector<QCoro::Task<std::vector<T>>> tasks) {
    auto gathered = std::make_shared<std::vector<T>>();
    std::vector<QCoro::Task<void>> collectors;
    collectors.reserve(tasks.size());
    for (auto& task : tasks) {
        collectors.push_back([](QCoro::Task<std::vector<T>> child,
                                std::shared_ptr<std::vector<T>> into) -> QCoro::Task<void> {
            auto part = co_await std::move(child);
            into->insert(into->end(), std::make_move_iterator(part.begin()),
                         std::make_move_iterator(part.end()));
        }(std::move(task), gathered));
    }
    for (auto& collector : collectors) {
        co_await std::move(collector);
    }
    co_return std::move(*gathered);
}

} // namespace marvolan
