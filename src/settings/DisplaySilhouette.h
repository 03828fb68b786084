#pragma once

// A screen on a stand, drawn for a width-to-height ratio: the sidebar rows,
// the screen-ratio page header and the add-ratio sheet's buttons show one.

#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace marvolan {

struct SilhouetteShape {
    QRectF screen;
    QRectF stand;
};

// The screen takes the whole width; its height follows the ratio but stops
// 5 points short of the space (room for the stand) and never drops below 0.
// Ratios below 0.55, and ratios that are not a positive number, draw as 0.55.
// Centred in the space.
SilhouetteShape silhouetteScreen(QSizeF space, double aspectRatio);

class DisplaySilhouette : public QWidget {
public:
    DisplaySilhouette(double aspectRatio, QSize size, QWidget* parent = nullptr);
    void setAspectRatio(double aspectRatio);
    double aspectRatio() const { return aspectRatio_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double aspectRatio_;
};

} // namespace marvolan
