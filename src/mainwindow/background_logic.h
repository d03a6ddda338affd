#pragma once
// The main window's background: one of thirteen pictures in the program
// folder (1.JPG .. 13.JPG), chosen by the local setting BackgroundStyle, or
// the plain silver window for 0. Qt-free: the window shows what this decides.
#include <string>
#include <string_view>

#include "session/session.h"

namespace velmir {

// What the background logic asks of the main window.
class BackgroundView {
  public:
    virtual ~BackgroundView() = default;
    // The window's colour is silver, and its font (the glass buttons'
    // captions) white or black.
    virtual void setWindowColours(bool whiteFont) = 0;
    // Shows JPEGImage1 with the picture in the file at nativePath, read and
    // decoded at once, and repaints the window. Returns an empty text when the
    // picture shows, otherwise the reason it cannot be shown (no picture is
    // shown then).
    virtual std::string showPicture(const std::string& nativePath) = 0;
    // Hides JPEGImage1: the plain silver window.
    virtual void hidePicture() = 0;
};

// The picture file of a background number: programFolder (native, without a
// trailing slash), "/", the number and ".JPG".
std::string backgroundPicturePath(const std::string& programFolder, const std::string& number);

class BackgroundLogic : public SessionObserver {
  public:
    // programFolder: the native folder of the pictures. Applies the background
    // once the start-up has read both settings files, and again whenever the
    // settings change (the setup dialog's Accept).
    BackgroundLogic(Session& session, BackgroundView& view, std::string programFolder);
    ~BackgroundLogic() override;
    BackgroundLogic(const BackgroundLogic&) = delete;
    BackgroundLogic& operator=(const BackgroundLogic&) = delete;

    // Applies BackgroundStyle to the window. A missing picture file is
    // warned about, and the setting falls back to "0" in memory and in the
    // settings file; a picture that cannot be read or decoded is warned about
    // and not shown (the setting stays, so that a mended file shows again).
    void apply();

    // SessionObserver
    void settingsReadAtStart() override;
    void settingsChanged() override;

  private:
    Session& session_;
    BackgroundView& view_;
    std::string programFolder_;
    bool applied_ = false; // the start-up has applied the background
};

// The texts shown to the user.
inline constexpr const char* MissingBackgroundText =
    "The background setup file was not found.\rReselect a background in Setup again.";

// The warning for a picture that cannot be shown: the file and the reason.
std::string unreadableBackgroundText(const std::string& nativePath, const std::string& reason);

} // namespace velmir
