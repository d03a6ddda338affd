#pragma once
// The picture control (objectName "JPEGImage1" in the main window,
// "SampleJPG" in the setup dialog's preview): it holds one JPEG file, decodes
// it with its options (by default the main window's) and paints the picture
// at its natural size from its top-left corner, neither stretched nor
// centred. Where the picture ends, what lies beneath the control shows. It
// lets the mouse through to the window under it.
#include <QImage>
#include <QString>
#include <QWidget>

#include "pictures/jpeg_picture.h"

namespace velmir {

class JpegImage : public QWidget {
    Q_OBJECT
  public:
    explicit JpegImage(QWidget* parent = nullptr);

    // Reads the whole file and decodes it at once. False, with errorText()
    // set and no picture, when the file cannot be read or decoded.
    bool setFileName(const QString& nativePath);
    QString fileName() const;
    // No file, no picture.
    void clear();

    // Decoding options; setting one that changes decodes the held file again.
    const JpegOptions& options() const { return picture_.options(); }
    void setOptions(const JpegOptions& options);

    // The picture as painted; null when there is none.
    const QImage& image() const { return image_; }
    // Why the last read or decode failed; empty after a success.
    QString errorText() const;

    QSize sizeHint() const override;

  Q_SIGNALS:
    // After every read or decode, successful or not.
    void imageChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void takeResult();

    JpegPicture picture_;
    QImage image_;
    unsigned shownDecode_ = 0;
};

} // namespace velmir
