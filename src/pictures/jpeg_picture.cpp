/*
 * Implements JpegPicture. setFileName and setData store the bytes and run decode, clear drops
 * everything, and setOptions decodes again only when an option really changed. Every path that
 * alters the picture or the error text increments decodes_, and the view compares that count to
 * spot a new result.
 */
#include "pictures/jpeg_picture.h"

#include <utility>

namespace velmir {

bool JpegPicture::setFileName(const std::string& nativePath) {
    fileName_ = nativePath;
    FileBytes file = readWholeFile(nativePath, limits_.maxFileBytes);
    if (!file.error.empty()) {
        bytes_.clear();
        held_ = false;
        picture_.reset();
        error_ = std::move(file.error);
        // A failed read counts as a decode, so the view drops whatever picture it showed before.
        ++decodes_;
        return false;
    }
    bytes_ = std::move(file.bytes);
    held_ = true;
    return decode();
}

bool JpegPicture::setData(std::vector<std::uint8_t> bytes) {
    fileName_.clear();
    bytes_ = std::move(bytes);
    held_ = true;
    return decode();
}

void JpegPicture::clear() {
    fileName_.clear();
    bytes_.clear();
    held_ = false;
    picture_.reset();
    error_.clear();
    ++decodes_;
}

void JpegPicture::setOptions(const JpegOptions& options) {
    if (options_ == options)
        return;
    options_ = options;
    decode();
}

bool JpegPicture::decode() {
    // Counted before the held check, so an option change with nothing held still reaches the view.
    ++decodes_;
    if (!held_) {
        // No file held: an option change has nothing to decode.
        picture_.reset();
        error_.clear();
        return false;
    }
    JpegResult result = decodeJpeg(bytes_, options_, limits_);
    picture_ = std::move(result.picture);
    error_ = std::move(result.error);
    return picture_.has_value();
}

} // namespace velmir
