#include "engine/core/image.hpp"

#include <png.h>
#include <spng.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/atomic_write.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/lazy_library.hpp"

namespace engine_core {
namespace {

// The decoder's own buffers (chunks it keeps) stay within this.
constexpr std::size_t DECODER_MEMORY_LIMIT = 67108864;
constexpr std::size_t WRITE_BUFFER_SIZE = 8192;
constexpr std::size_t MAX_DEFLATE_RATIO = 1032;

// Looks up each function of a library opened on first use: take("name", out).
struct Functions {
    void* library;
    const char* owner;
    template <class F>
    void operator()(const char* name, F& out) const {
        out = library_function<F>(library, name, owner);
    }
};

// libspng writes. It is opened by the first image written, not at the start of every process: linked
// in, it and the zlib it needs were mapped and relocated by every start of the game's program, also
// by the many headless runs that touch no image.
constexpr const char* SPNG_LIBRARY = "libspng.so.0";

struct Spng {
    decltype(&spng_ctx_new) ctx_new = nullptr;
    decltype(&spng_ctx_free) ctx_free = nullptr;
    decltype(&spng_strerror) strerror = nullptr;
    decltype(&spng_set_png_stream) set_png_stream = nullptr;
    decltype(&spng_set_ihdr) set_ihdr = nullptr;
    decltype(&spng_encode_image) encode_image = nullptr;
};

const Spng& spng() {
    static const Spng loaded = [] {
        const Functions take{open_library(SPNG_LIBRARY, "libspng"), "libspng"};
        Spng s;
        take("spng_ctx_new", s.ctx_new);
        take("spng_ctx_free", s.ctx_free);
        take("spng_strerror", s.strerror);
        take("spng_set_png_stream", s.set_png_stream);
        take("spng_set_ihdr", s.set_ihdr);
        take("spng_encode_image", s.encode_image);
        return s;
    }();
    return loaded;
}

struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng().ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

struct FileClose {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

std::string reason_of(int code) {
    return spng().strerror(code);
}

const char* depth_name(unsigned depth) {
    switch (depth) {
        case 1:
            return "One";
        case 2:
            return "Two";
        case 4:
            return "Four";
        case 16:
            return "Sixteen";
        default:
            return "Eight";
    }
}

const char* colour_type_name(unsigned type) {
    switch (type) {
        case PNG_COLOR_TYPE_GRAY:
            return "Grayscale";
        case PNG_COLOR_TYPE_PALETTE:
            return "Indexed";
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return "GrayscaleAlpha";
        case PNG_COLOR_TYPE_RGB:
            return "Rgb";
        default:
            return "Rgba";
    }
}

bool checked_size(std::uint32_t width, std::uint32_t height, std::size_t& out) {
    return !__builtin_mul_overflow(std::size_t{width}, std::size_t{height}, &out) &&
           !__builtin_mul_overflow(out, std::size_t{4}, &out);
}

// libpng reads. It checks every checksum in its one pass over the file (each chunk's CRC, and the
// image data's Adler-32, which it reaches by inflating the data to its end before it reads the
// chunks after it to IEND), where libspng stops inflating once the rows are full. Opened on first
// use, as libspng is.
constexpr const char* PNG_LIBRARY = "libpng16.so.16";

struct Libpng {
    decltype(&png_create_read_struct) create_read_struct = nullptr;
    decltype(&png_create_info_struct) create_info_struct = nullptr;
    decltype(&png_destroy_read_struct) destroy_read_struct = nullptr;
    decltype(&png_get_error_ptr) get_error_ptr = nullptr;
    decltype(&png_get_io_ptr) get_io_ptr = nullptr;
    decltype(&png_error) error = nullptr;
    decltype(&png_set_read_fn) set_read_fn = nullptr;
    decltype(&png_set_user_limits) set_user_limits = nullptr;
    decltype(&png_set_chunk_malloc_max) set_chunk_malloc_max = nullptr;
    decltype(&png_set_keep_unknown_chunks) set_keep_unknown_chunks = nullptr;
    decltype(&png_set_benign_errors) set_benign_errors = nullptr;
    decltype(&png_set_crc_action) set_crc_action = nullptr;
    decltype(&png_read_info) read_info = nullptr;
    decltype(&png_get_IHDR) get_IHDR = nullptr;
    decltype(&png_set_interlace_handling) set_interlace_handling = nullptr;
    decltype(&png_set_filler) set_filler = nullptr;
    decltype(&png_read_update_info) read_update_info = nullptr;
    decltype(&png_read_row) read_row = nullptr;
    decltype(&png_read_end) read_end = nullptr;
};

const Libpng& libpng() {
    static const Libpng loaded = [] {
        const Functions take{open_library(PNG_LIBRARY, "libpng"), "libpng"};
        Libpng p;
        take("png_create_read_struct", p.create_read_struct);
        take("png_create_info_struct", p.create_info_struct);
        take("png_destroy_read_struct", p.destroy_read_struct);
        take("png_get_error_ptr", p.get_error_ptr);
        take("png_get_io_ptr", p.get_io_ptr);
        take("png_error", p.error);
        take("png_set_read_fn", p.set_read_fn);
        take("png_set_user_limits", p.set_user_limits);
        take("png_set_chunk_malloc_max", p.set_chunk_malloc_max);
        take("png_set_keep_unknown_chunks", p.set_keep_unknown_chunks);
        take("png_set_benign_errors", p.set_benign_errors);
        take("png_set_crc_action", p.set_crc_action);
        take("png_read_info", p.read_info);
        take("png_get_IHDR", p.get_IHDR);
        take("png_set_interlace_handling", p.set_interlace_handling);
        take("png_set_filler", p.set_filler);
        take("png_read_update_info", p.read_update_info);
        take("png_read_row", p.read_row);
        take("png_read_end", p.read_end);
        return p;
    }();
    return loaded;
}

// One file being read. libpng reports a failure by calling `refuse`, which keeps the message and
// jumps back into `guarded`: the frames it leaves (libpng's, the read callback's, the step's) hold
// nothing that needs destroying.
struct Reading {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::string message;
    std::jmp_buf jump;
};

[[noreturn]] void refuse(png_structp png, png_const_charp message) {
    auto* reading = static_cast<Reading*>(libpng().get_error_ptr(png));
    reading->message = message;
    std::longjmp(reading->jump, 1);
}

// The decoder's warnings (a damaged ancillary chunk it skips) are not the caller's concern.
void ignore_warning(png_structp, png_const_charp) {}

void read_from_bytes(png_structp png, png_bytep out, std::size_t length) {
    auto* reading = static_cast<Reading*>(libpng().get_io_ptr(png));
    if (length > reading->bytes.size() - reading->at)
        libpng().error(png, "the file ends before its IEND chunk");
    std::memcpy(out, reading->bytes.data() + reading->at, length);
    reading->at += length;
}

// Runs `step`, which calls libpng and keeps no object that needs destroying; false (the message in
// `reading`) when libpng refused the file.
template <class Step>
bool guarded(Reading& reading, Step&& step) {
    if (setjmp(reading.jump) != 0) return false;
    step();
    return true;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() {
        if (png) libpng().destroy_read_struct(&png, &info, nullptr);
    }
};

std::uint64_t channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// The encoder's output goes through a fixed buffer; the first write error is kept so the message
// can carry the system's description rather than the encoder's generic one.
struct Sink {
    std::FILE* file = nullptr;
    int error = 0;
};

int append_to_bytes(spng_ctx*, void* user, void* data, std::size_t length) {
    auto* bytes = static_cast<std::string*>(user);
    bytes->append(static_cast<const char*>(data), length);
    return 0;
}

Result<void> encodable(const Rgba8Image& image, const std::string& shown) {
    std::size_t expected = 0;
    if (image.width == 0 || image.height == 0)
        return fail(ErrorCode::IO_WRITE_FAILED,
                    "cannot encode " + shown + ": image has zero width or height");
    if (!checked_size(image.width, image.height, expected) || image.pixels.size() != expected)
        return fail(ErrorCode::IO_WRITE_FAILED, "cannot encode " + shown + ": pixel buffer holds " +
                                                    std::to_string(image.pixels.size()) +
                                                    " bytes, expected " + std::to_string(expected));
    return {};
}

int write_to_sink(spng_ctx*, void* user, void* data, std::size_t length) {
    auto* sink = static_cast<Sink*>(user);
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno != 0 ? errno : EIO;
        return SPNG_IO_ERROR;
    }
    return 0;
}

// Streams the image as 8-bit RGBA through `write`; the libspng status.
int encode_rgba(spng_ctx* ctx, const Rgba8Image& image, spng_rw_fn* write, void* user) {
    int rc = spng().set_png_stream(ctx, write, user);
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (rc == 0) rc = spng().set_ihdr(ctx, &ihdr);
    if (rc == 0)
        rc = spng().encode_image(ctx, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                                 SPNG_ENCODE_FINALIZE);
    return rc;
}

}  // namespace

Rgba8Image::Rgba8Image(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> px)
    : width(w), height(h), pixels(std::move(px)) {
    std::size_t expected = 0;
    if (!checked_size(w, h, expected) || pixels.size() != expected)
        fault("pixel buffer must hold exactly width * height * 4 bytes");
}

Result<Rgba8Image> Rgba8Image::from_png_bytes(std::span<const std::uint8_t> bytes) {
    const Libpng& lib = libpng();
    Reading reading;
    reading.bytes = bytes;
    ReadStruct read;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    const bool header = guarded(reading, [&] {
        read.png = lib.create_read_struct(PNG_LIBPNG_VER_STRING, &reading, refuse, ignore_warning);
        if (read.png) read.info = lib.create_info_struct(read.png);
        if (!read.info) return;
        // The format's own limits, not libpng's smaller defaults; the pixel limit below bounds the rest.
        lib.set_user_limits(read.png, 0x7fffffff, 0x7fffffff);
        lib.set_chunk_malloc_max(read.png, DECODER_MEMORY_LIMIT);
        // No transformation needs an ancillary chunk (tRNS is read but not applied): all are
        // skipped, their CRCs still checked.
        lib.set_keep_unknown_chunks(read.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        // Damaged image data (a wrong Adler-32, data after its stream, more rows than the image
        // has) is an error, not a warning; a damaged ancillary chunk is skipped.
        lib.set_benign_errors(read.png, 0);
        lib.set_crc_action(read.png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
        lib.set_read_fn(read.png, &reading, read_from_bytes);
        lib.read_info(read.png, read.info);
        lib.get_IHDR(read.png, read.info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    });
    if (!header) return fail(ErrorCode::IMAGE_DECODE_FAILED, "cannot decode png: " + reading.message);
    if (!read.info) return fail(ErrorCode::IMAGE_DECODE_FAILED, "cannot decode png: out of memory");

    const std::uint64_t row_bytes = (width * channels_of(colour) * static_cast<std::uint64_t>(depth) + 7) / 8;
    const std::uint64_t out_size = height * row_bytes;
    if (out_size > PNG_PIXEL_LIMIT)
        return fail(ErrorCode::IMAGE_DECODE_FAILED,
                    "cannot decode png: " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels need " + std::to_string(out_size) + " bytes, more than the limit of " +
                        std::to_string(PNG_PIXEL_LIMIT));

    // Deflate expands at most 1032-fold, so pixel data this large cannot be in these bytes;
    // failing now spares a tiny file from making a huge allocation.
    if (out_size / MAX_DEFLATE_RATIO > bytes.size())
        return fail(ErrorCode::IMAGE_DECODE_FAILED,
                    "cannot read pixels of png: " + std::to_string(bytes.size()) + " bytes cannot hold the " +
                        std::to_string(out_size) + " bytes of pixel data of " + std::to_string(width) + "x" +
                        std::to_string(height) + " pixels");

    // Palettes stay indices, 16-bit samples stay 16-bit, tRNS is not applied; 8-bit RGB rows gain
    // their opaque alpha as they are read, so every RGBA8 image is decoded straight into its pixels.
    const bool rgb8 = depth == 8 && colour == PNG_COLOR_TYPE_RGB;
    const bool rgba8 = depth == 8 && colour == PNG_COLOR_TYPE_RGB_ALPHA;
    const std::size_t row_size = rgb8 || rgba8 ? std::size_t{width} * 4 : row_bytes;
    std::vector<std::uint8_t> buffer(row_size * height, 0);
    const bool pixels = guarded(reading, [&] {
        if (rgb8) lib.set_filler(read.png, 0xff, PNG_FILLER_AFTER);
        const int passes = lib.set_interlace_handling(read.png);
        lib.read_update_info(read.png, read.info);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                lib.read_row(read.png, buffer.data() + y * row_size, nullptr);
        // Inflates the image data to the end of its stream (the Adler-32) and reads every chunk
        // after it to IEND.
        lib.read_end(read.png, nullptr);
    });
    if (!pixels) return fail(ErrorCode::IMAGE_DECODE_FAILED, "cannot read pixels of png: " + reading.message);

    if (depth != 8)
        return fail(EngineError(ErrorCode::IMAGE_DECODE_FAILED, std::string("unsupported bit depth ") +
                                                                    depth_name(static_cast<unsigned>(depth)) +
                                                                    " in png")
                        .with_hint("reference images must be 8 bits per channel"));
    if (!rgb8 && !rgba8)
        return fail(EngineError(ErrorCode::IMAGE_DECODE_FAILED,
                                std::string("unsupported colour type ") +
                                    colour_type_name(static_cast<unsigned>(colour)) + " in png")
                        .with_hint("reference images must be RGB or RGBA"));
    return Rgba8Image(width, height, std::move(buffer));
}

Result<Rgba8Image> Rgba8Image::load(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    if (!bytes)
        return fail(ErrorCode::IO_READ_FAILED,
                    "cannot open " + path.string() + ": " + std::strerror(bytes.error().value()));
    auto image =
        from_png_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!image) {
        // The path in front of the decoder's code and message; its hint, written for reference
        // images, stays with the byte reader.
        return fail(image.error().code, path.string() + ": " + image.error().message);
    }
    return image;
}

Result<void> Rgba8Image::save(const Rgba8Image& image, const std::filesystem::path& path) {
    const std::string shown = path.string();
    // Checked before the file is opened, so a refused image never truncates an existing file.
    ENGINE_TRY(encodable(image, shown));

    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return fail(
            EngineError(ErrorCode::IO_WRITE_FAILED, "cannot write " + shown + ": " + std::strerror(errno))
                .with_hint("does the target directory exist and is it writable?"));
    std::setvbuf(file.get(), nullptr, _IOFBF, WRITE_BUFFER_SIZE);

    Sink sink{file.get()};
    Ctx ctx(spng().ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return fail(ErrorCode::IO_WRITE_FAILED, "cannot encode " + shown + ": out of memory");
    const int rc = encode_rgba(ctx.get(), image, write_to_sink, &sink);
    if (rc != 0) {
        std::string reason = sink.error != 0 ? std::strerror(sink.error) : reason_of(rc);
        return fail(ErrorCode::IO_WRITE_FAILED, "cannot encode " + shown + ": " + reason);
    }
    ctx.reset();
    std::FILE* raw = file.release();
    const bool flushed = std::fflush(raw) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(raw) == 0;
    if (!flushed || !closed)
        return fail(ErrorCode::IO_WRITE_FAILED,
                    "cannot encode " + shown + ": " + std::strerror(!flushed ? flush_error : errno));
    return {};
}

Result<void> Rgba8Image::save_atomically(const Rgba8Image& image, const std::filesystem::path& path) {
    const std::string shown = path.string();
    ENGINE_TRY(encodable(image, shown));
    std::string bytes;
    Ctx ctx(spng().ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return fail(ErrorCode::IO_WRITE_FAILED, "cannot encode " + shown + ": out of memory");
    const int rc = encode_rgba(ctx.get(), image, append_to_bytes, &bytes);
    if (rc != 0) return fail(ErrorCode::IO_WRITE_FAILED, "cannot encode " + shown + ": " + reason_of(rc));
    ctx.reset();
    if (auto written = write_output_path(path, bytes); !written) {
        EngineError error(ErrorCode::IO_WRITE_FAILED, written.error().message());
        // A refusal says itself what stands in the way.
        if (written.error().code.category() == std::generic_category())
            error = std::move(error).with_hint("does the target directory exist and is it writable?");
        return fail(std::move(error));
    }
    return {};
}

}  // namespace engine_core
