#pragma once
// GlassButton: a push button with no face of its own. It shows what lies
// beneath it on its parent (the window's background), framed by light and
// dark edges, with its caption written straight onto it. Pressed, the image
// moves one pixel towards the bottom right and the edges turn sunken.
#include <QAbstractButton>
#include <QImage>

class QPainter;

namespace velmir {

// A parent that can paint its background (silver, or a picture) under a
// rectangle of its own, for glass buttons to show.
class GlassBackground {
  public:
    virtual ~GlassBackground() = default;
    // Paints the parent's background within rect (parent coordinates) with
    // the painter's origin at rect's top-left corner.
    virtual void paintBackgroundUnder(QPainter& painter, const QRect& rect) const = 0;
};

class GlassButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit GlassButton(QWidget* parent = nullptr);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // x of the caption; -1 by default (the caption's leading blanks space it).
    int margin() const { return margin_; }
    void setMargin(int margin);

    QSize sizeHint() const override;

    // The button's picture in the up and the down state, as painted.
    QImage upImage() const;
    QImage downImage() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage snapshot() const;

    int tag_ = 0;
    int margin_ = -1;
};

} // namespace velmir
