#pragma once

// The compact minus / count / plus control of the layout editor. It shows a
// count that may have no single value ("Mixed"), steps from a fallback then,
// and reports the chosen number to its host without changing anything itself.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace marvolan {

struct CountStepperState {
    std::optional<std::int64_t> value; // nothing when the count is mixed
    std::int64_t fallback = 1;
    std::int64_t lowest = 1;
    std::int64_t highest = 1;

    std::int64_t current() const { return value.value_or(fallback); }
    // Minus stays enabled for a mixed count even at the lower bound: the
    // receivers clamp what they are given.
    bool canDecrease() const { return !(value && current() <= lowest); }
    bool canIncrease() const { return current() < highest; }
    std::int64_t decreased() const { return current() - 1; }
    std::int64_t increased() const { return current() + 1; }
    // The number, or an en dash for a mixed count.
    QString countText() const;
    // What assistive technology reads: the number, or "Mixed".
    QString accessibleValue() const;

    friend bool operator==(const CountStepperState&, const CountStepperState&) = default;
};

class CountStepper : public QWidget {
public:
    using ChangeHandler = std::function<void(std::int64_t)>;

    CountStepper(CountStepperState state, ChangeHandler onChange, QWidget* parent = nullptr);
    void set(const CountStepperState& state);
    const CountStepperState& state() const { return state_; }
    QPushButton* fewerButton() const { return fewer_; }
    QPushButton* moreButton() const { return more_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    CountStepperState state_;
    ChangeHandler onChange_;
    QPushButton* fewer_;
    QLabel* count_;
    QPushButton* more_;
};

} // namespace marvolan
