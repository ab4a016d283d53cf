/*
 * Moves pixels between PNG files on the host and the shell's 32-bit colours, one uint32_t per
 * pixel with red in bits 16 to 23, green below it and blue in the low byte. Writing checks the
 * arguments, opens the file and hands the rows to libpng as plain RGB; reading checks the
 * signature first, decodes to RGBA bytes and then folds those into pixels. The libpng structures
 * stay inside the two row functions, which report failure by return value, and the public
 * functions turn that into a message that starts with the path. Screen snapshots and bitmap
 * loading are thin layers on top.
 */
#include "platform/shell/Paint.h"
#include "platform/shell/Shell.h"
#include "platform/shell/private/ShellState.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qrx {

namespace {

// Lets the early returns below close the file without code of their own.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string Reason(const std::string& path, const char* what) {
    return path + ": " + what;
}

// libpng reports errors by a long jump back here; nothing the jump could
// clobber is used after it.
bool EncodeRows(FILE* file, int32_t width, int32_t height, const uint32_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, because info stays null when png could not be created.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Sized before setjmp and never resized after it, so the error return below still destroys a
    // vector in a known state.
    std::vector<uint8_t> row(size_t(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Rows lie one after another without padding. The top byte of a pixel is dropped:
            // 0x00FF8040 is written as the bytes FF, 80, 40.
            uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            row[size_t(x) * 3] = uint8_t(p >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// How a decode ended; ReadPng gives each failure its own message.
enum class Decoded { Ok, Damaged, BadSize, NoMemory };

// Decodes to 8-bit RGBA rows; `file` is past the signature.
Decoded DecodeRows(FILE* file, png_uint_32* width, png_uint_32* height,
                   std::vector<uint8_t>* rgba) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Decoded::NoMemory;
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded::Damaged;
    }
    png_init_io(png, file);
    // ReadPng has already consumed the eight signature bytes, so libpng must be told not to expect
    // them at the current file position.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // Checked before anything is allocated for the image. The limit keeps the buffer at or below
    // 16384 * 16384 * 4 bytes, which is 1 GiB, and lets both sides fit the int32_t results of
    // ReadPng.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded::BadSize;
    }
    // These conversions bring palette, grey, low-depth and 16-bit images to the same four bytes
    // per pixel, with alpha 0xFF where the file has none. The buffer size and the row pointers
    // below depend on that layout, so a change here must change them too.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    rgba->resize(size_t(w) * h * 4);
    // The row pointers point into rgba, so they are filled in after its resize; a later resize
    // could leave them dangling.
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = rgba->data() + size_t(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = w;
    *height = h;
    return Decoded::Ok;
}

} // namespace

bool WritePng(const std::string& hostPath, int32_t width, int32_t height,
              const std::vector<uint32_t>& pixels, std::string* error) {
    std::string ignored;
    if (!error)
        error = &ignored;
    // Tested before the file is opened, since mode "wb" would already have emptied an existing
    // file. The sign tests come first so that a negative side is never converted to size_t.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) {
        *error = Reason(hostPath, "no pixels to write");
        return false;
    }
    File file(std::fopen(hostPath.c_str(), "wb"));
    if (!file) {
        *error = Reason(hostPath, std::strerror(errno));
        return false;
    }
    if (!EncodeRows(file.get(), width, height, pixels.data())) {
        *error = Reason(hostPath, "cannot write the image");
        return false;
    }
    // Pushes out what stdio still buffers while an error, such as a full disk, can still be
    // reported; FileCloser has no way to pass one on.
    if (std::fflush(file.get()) != 0) {
        *error = Reason(hostPath, std::strerror(errno));
        return false;
    }
    return true;
}

bool ReadPng(const std::string& hostPath, int32_t* width, int32_t* height,
             std::vector<uint32_t>* pixels, std::string* error) {
    std::string ignored;
    if (!error)
        error = &ignored;
    File file(std::fopen(hostPath.c_str(), "rb"));
    if (!file) {
        *error = Reason(hostPath, std::strerror(errno));
        return false;
    }
    uint8_t signature[8];
    // A file shorter than eight bytes fails here as well. The read leaves the position just past
    // the signature, where DecodeRows expects it.
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        *error = Reason(hostPath, "not a PNG file");
        return false;
    }
    png_uint_32 w = 0, h = 0;
    std::vector<uint8_t> data;
    switch (DecodeRows(file.get(), &w, &h, &data)) {
    case Decoded::Ok:
        break;
    case Decoded::Damaged:
        *error = Reason(hostPath, "damaged PNG data");
        return false;
    case Decoded::BadSize:
        *error = Reason(hostPath, "image size out of range");
        return false;
    case Decoded::NoMemory:
        *error = Reason(hostPath, "out of memory");
        return false;
    }
    // The caller's pixels, width and height are left alone until the decode has succeeded.
    pixels->resize(size_t(w) * h);
    for (size_t i = 0; i < pixels->size(); ++i) {
        // Alpha is a yes or no choice at 128, without blending: RGBA 255, 128, 64, 200 becomes
        // 0xFF8040, while the same colour with alpha 127 becomes TRANSPARENT_PIXEL.
        const uint8_t* p = &data[i * 4];
        (*pixels)[i] =
            p[3] < 128 ? TRANSPARENT_PIXEL : (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

bool SaveSnapshot(const std::string& hostPath, std::string* error) {
    std::vector<uint32_t> pixels = ScreenPixels();
    // WritePng refuses the snapshot if the number of pixels does not match the width and height
    // given here.
    return WritePng(hostPath, ScreenWidth(), ScreenHeight(), pixels, error);
}

// Answers 0 for a null path and for a file that cannot be read; the reason is dropped because no
// error string is passed on.
BitmapHandle LoadPngBitmap(const char* hostPath) {
    if (!hostPath)
        return 0;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!ReadPng(hostPath, &w, &h, &pixels, nullptr))
        return 0;
    return CreateBitmap(w, h, pixels.data());
}

} // namespace qrx
