#pragma once

// The sheet in which a screen ratio is typed or picked, and the page shown
// when no ratio is selected. The sheet adds the profile through the model,
// or finds the one that has the ratio, and hands its identifier back.

#include "core/Uuid.h"
#include "widgets/SettingsStyle.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace marvolan {

class AppModel;

class AddAspectRatioSheet : public QDialog {
public:
    using Completion = std::function<void(const Uuid&)>;

    // Window-modal over the parent's window; shown with open(), so no event
    // loop of its own runs.
    AddAspectRatioSheet(AppModel& model, Completion completion, QWidget* parent);

    // Re-reads what depends on the model (the existing-profile note and the
    // primary button), keeping what was typed.
    void refresh();

    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QPushButton* primaryButton() const { return primary_; }
    QLabel* becomesLabel() const { return becomes_; }
    QWidget* existingNote() const { return existing_; }

private:
    void confirm();

    AppModel& model_;
    Completion completion_;
    QLineEdit* width_;
    QLineEdit* height_;
    QLabel* becomes_;
    QWidget* existing_;
    QPushButton* primary_;
};

class EmptyAspectRatiosView : public EmptyStateView {
public:
    EmptyAspectRatiosView(std::function<void()> add, QWidget* parent = nullptr);
    QPushButton* addButton() const { return add_; }

private:
    QPushButton* add_;
};

} // namespace marvolan
