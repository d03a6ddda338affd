#include "mainwindow/glass_button.h"

#include <QPaintEvent>
#include <QPainter>

namespace velmir {

namespace {

const QColor LightEdge(0xFF, 0xFF, 0xFF);
const QColor DarkEdge(0x80, 0x80, 0x80);

// The four edges as a pen two pixels wide draws them along the border: one
// pixel shows at the top and left (the other half lies outside), two at the
// right and bottom. Drawn in the order top, right, bottom, left.
void drawEdges(QPainter& p, int w, int h, const QColor& topLeft, const QColor& bottomRight) {
    p.fillRect(0, 0, w, 1, topLeft);
    p.fillRect(w - 2, 0, 2, h, bottomRight);
    p.fillRect(0, h - 2, w, 2, bottomRight);
    p.fillRect(0, 0, 1, h, topLeft);
}

} // namespace

GlassButton::GlassButton(QWidget* parent) : QAbstractButton(parent) {
    // A glass button never takes the keyboard focus from the window's list.
    setFocusPolicy(Qt::NoFocus);
    // It paints every pixel of its rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GlassButton::setMargin(int margin) {
    margin_ = margin;
    update();
}

QSize GlassButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 4, fontMetrics().height() + 4};
}

// What lies beneath the button on its parent.
QImage GlassButton::snapshot() const {
    QImage img(size(), QImage::Format_RGB32);
    QWidget* parent = parentWidget();
    if (!parent) {
        img.fill(palette().color(QPalette::Window));
        return img;
    }
    img.fill(parent->palette().color(QPalette::Window));
    if (auto* bg = dynamic_cast<const GlassBackground*>(parent)) {
        QPainter p(&img);
        bg->paintBackgroundUnder(p, geometry());
    }
    return img;
}

QImage GlassButton::upImage() const {
    const int w = width(), h = height();
    const QImage under = snapshot();
    QImage img = under;
    if (w < 4 || h < 4)
        return img;
    QPainter p(&img);
    // The image under the button, from (2, 2) onto (1, 1): moved one pixel
    // back left and up.
    p.drawImage(QRect(1, 1, w - 2, h - 2), under, QRect(2, 2, w - 3, h - 3));
    drawEdges(p, w, h, LightEdge, DarkEdge);
    p.setFont(font());
    p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    const QFontMetrics fm(font());
    const int y = (h - fm.height()) / 2;
    p.drawText(QPoint(margin_, y + fm.ascent()), text());
    return img;
}

QImage GlassButton::downImage() const {
    const int w = width(), h = height();
    const QImage up = upImage();
    QImage img = up;
    if (w < 4 || h < 4)
        return img;
    QPainter p(&img);
    drawEdges(p, w, h, DarkEdge, LightEdge);
    // The last image, from (1, 1) onto (2, 2): moved one pixel right and down.
    // It carries the caption, which is not drawn again.
    p.drawImage(QRect(2, 2, w - 3, h - 3), up, QRect(1, 1, w - 2, h - 2));
    return img;
}

void GlassButton::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawImage(0, 0, isDown() ? downImage() : upImage());
}

} // namespace velmir
