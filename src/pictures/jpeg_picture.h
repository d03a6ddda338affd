#pragma once
// What the picture control holds: the bytes of one JPEG file, the decoding
// options and the picture they give. Setting the file name reads the whole
// file and decodes it at once; changing any option decodes the held bytes
// again. A failed read or decode leaves no picture and keeps the error text.
#include <string>
#include <vector>

#include "pictures/jpeg_decoder.h"

namespace velmir {

class JpegPicture {
  public:
    explicit JpegPicture(const JpegLimits& limits = {}) : limits_(limits) {}

    // Reads the whole file at a native path and decodes it; false, with
    // error() set, when either fails.
    bool setFileName(const std::string& nativePath);
    // Takes the bytes of a file already read and decodes them.
    bool setData(std::vector<std::uint8_t> bytes);
    // Drops the file and the picture.
    void clear();

    const std::string& fileName() const { return fileName_; }
    const JpegOptions& options() const { return options_; }
    // Sets every option at once; decodes again when any of them changed.
    void setOptions(const JpegOptions& options);

    // The decoded picture; null when there is none (no file, or it failed).
    const DecodedPicture* picture() const { return picture_ ? &*picture_ : nullptr; }
    // Why the last read or decode failed; empty after a success.
    const std::string& error() const { return error_; }
    // How many decodes this object has run (the view converts each one once).
    unsigned decodeCount() const { return decodes_; }

  private:
    bool decode();

    JpegLimits limits_;
    JpegOptions options_;
    std::string fileName_;
    std::vector<std::uint8_t> bytes_;
    bool held_ = false;
    std::optional<DecodedPicture> picture_;
    std::string error_;
    unsigned decodes_ = 0;
};

} // namespace velmir
