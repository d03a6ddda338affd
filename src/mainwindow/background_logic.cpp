#include "mainwindow/background_logic.h"

#include <filesystem>
#include <system_error>

#include "platform/cp1252.h"
#include "platform/user_dialogs.h"

namespace velmir {

namespace {

// A regular file (a folder or a FIFO in the picture's place is no picture).
bool pictureFileExists(const std::string& nativePath) {
    std::error_code ec;
    return std::filesystem::is_regular_file(nativePath, ec);
}

} // namespace

std::string backgroundPicturePath(const std::string& programFolder, const std::string& number) {
    return programFolder + "/" + number + ".JPG";
}

std::string unreadableBackgroundText(const std::string& nativePath, const std::string& reason) {
    return "The background picture " + utf8ToCp1252(nativePath) + " could not be shown.\r" +
           utf8ToCp1252(reason);
}

BackgroundLogic::BackgroundLogic(Session& session, BackgroundView& view, std::string programFolder)
    : session_(session), view_(view), programFolder_(std::move(programFolder)) {
    session_.addObserver(*this);
}

BackgroundLogic::~BackgroundLogic() {
    session_.removeObserver(*this);
}

void BackgroundLogic::settingsReadAtStart() {
    applied_ = true;
    apply();
}

void BackgroundLogic::settingsChanged() {
    // The start-up tells of the settings as soon as they are read, before
    // the office options: the background waits for its own step.
    if (applied_)
        apply();
}

void BackgroundLogic::apply() {
    const DebugLog& log = session_.log();
    log.trace("Start SetBackground");

    const std::string number = backgroundNumber(session_.settings().BackgroundStyle);
    const bool whiteFont = number == "3" || number == "6";
    view_.setWindowColours(whiteFont);

    if (number == "0") {
        view_.hidePicture();
    } else {
        const std::string path = backgroundPicturePath(programFolder_, number);
        if (pictureFileExists(path)) {
            const std::string reason = view_.showPicture(path);
            if (!reason.empty()) {
                // The picture cannot be shown: the plain window, whose silver
                // wants black captions, and the reason.
                log.trace("  Background picture unreadable");
                view_.hidePicture();
                if (whiteFont)
                    view_.setWindowColours(false);
                session_.dialogs().warning(unreadableBackgroundText(path, reason));
            }
        } else {
            session_.dialogs().warning(MissingBackgroundText);
            log.trace("  Background setup file missing");
            view_.hidePicture();
            view_.setWindowColours(false);
            session_.saveBackgroundStyle("0");
        }
    }
    log.trace("End SetBackground");
}

} // namespace velmir
