#include "engine/core/image.hpp"

#include <spng.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/atomic_write.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/lazy_library.hpp"

namespace engine_core {
namespace {

// The decoder's own buffers (chunks, caches) stay within this.
constexpr std::size_t DECODER_MEMORY_LIMIT = 67108864;
constexpr std::size_t WRITE_BUFFER_SIZE = 8192;
constexpr std::size_t MAX_DEFLATE_RATIO = 1032;

// libspng is opened by the first image read or written, not at the start of every process: linked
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
    decltype(&spng_set_chunk_limits) set_chunk_limits = nullptr;
    decltype(&spng_set_crc_action) set_crc_action = nullptr;
    decltype(&spng_set_png_buffer) set_png_buffer = nullptr;
    decltype(&spng_get_ihdr) get_ihdr = nullptr;
    decltype(&spng_decoded_image_size) decoded_image_size = nullptr;
    decltype(&spng_decode_image) decode_image = nullptr;
    decltype(&spng_decode_chunks) decode_chunks = nullptr;
};

const Spng& spng() {
    static const Spng loaded = [] {
        void* library = open_library(SPNG_LIBRARY, "libspng");
        const auto take = [library](const char* name, auto& out) {
            out = library_function<std::remove_reference_t<decltype(out)>>(library, name, "libspng");
        };
        Spng s;
        take("spng_ctx_new", s.ctx_new);
        take("spng_ctx_free", s.ctx_free);
        take("spng_strerror", s.strerror);
        take("spng_set_png_stream", s.set_png_stream);
        take("spng_set_ihdr", s.set_ihdr);
        take("spng_encode_image", s.encode_image);
        take("spng_set_chunk_limits", s.set_chunk_limits);
        take("spng_set_crc_action", s.set_crc_action);
        take("spng_set_png_buffer", s.set_png_buffer);
        take("spng_get_ihdr", s.get_ihdr);
        take("spng_decoded_image_size", s.decoded_image_size);
        take("spng_decode_image", s.decode_image);
        take("spng_decode_chunks", s.decode_chunks);
        return s;
    }();
    return loaded;
}

// zlib, which libspng has mapped already, checks the image data to its end (see `damage_after_rows`).
constexpr const char* ZLIB_LIBRARY = "libz.so.1";

struct Zlib {
    decltype(&inflateInit_) init = nullptr;
    decltype(&inflate) step = nullptr;
    decltype(&inflateEnd) end = nullptr;
};

const Zlib& zlib() {
    static const Zlib loaded = [] {
        void* library = open_library(ZLIB_LIBRARY, "zlib");
        const auto take = [library](const char* name, auto& out) {
            out = library_function<std::remove_reference_t<decltype(out)>>(library, name, "zlib");
        };
        Zlib z;
        take("inflateInit_", z.init);
        take("inflate", z.step);
        take("inflateEnd", z.end);
        return z;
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
        case SPNG_COLOR_TYPE_GRAYSCALE:
            return "Grayscale";
        case SPNG_COLOR_TYPE_INDEXED:
            return "Indexed";
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return "GrayscaleAlpha";
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return "Rgb";
        default:
            return "Rgba";
    }
}

bool checked_size(std::uint32_t width, std::uint32_t height, std::size_t& out) {
    return !__builtin_mul_overflow(std::size_t{width}, std::size_t{height}, &out) &&
           !__builtin_mul_overflow(out, std::size_t{4}, &out);
}

// The filtered bytes the image data must inflate to: for every row of every interlace pass, a
// filter byte and the row's packed samples. The sizes are bounded by the pixel limit checked first.
std::uint64_t image_data_size(const spng_ihdr& ihdr) {
    std::uint64_t channels = 1;
    if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR) channels = 3;
    if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) channels = 2;
    if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) channels = 4;
    const std::uint64_t bits = channels * ihdr.bit_depth;
    const auto rows = [bits](std::uint64_t w, std::uint64_t h) {
        return w == 0 ? 0 : h * (1 + (w * bits + 7) / 8);
    };
    if (ihdr.interlace_method == SPNG_INTERLACE_NONE) return rows(ihdr.width, ihdr.height);
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    constexpr Pass ADAM7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const Pass& p : ADAM7) {
        const std::uint64_t w = ihdr.width > p.x0 ? (ihdr.width - p.x0 + p.dx - 1) / p.dx : 0;
        const std::uint64_t h = ihdr.height > p.y0 ? (ihdr.height - p.y0 + p.dy - 1) / p.dy : 0;
        total += rows(w, h);
    }
    return total;
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

struct InflateEnd {
    void operator()(z_stream* z) const { zlib().end(z); }
};

// libspng stops inflating once the rows are full, so the Adler-32 at the end of the image data, and
// the CRC of an image chunk it has not finished, may go unread. Here the chunks after the rows are
// read (CRCs checked, up to IEND) and the image data is inflated once more to the end of its zlib
// stream, which must end with the last image chunk and hold exactly the rows the header declares.
// The reason the data is damaged, or nothing.
std::optional<std::string> damage_after_rows(spng_ctx* ctx, std::span<const std::uint8_t> bytes,
                                             const spng_ihdr& ihdr) {
    if (const int rc = spng().decode_chunks(ctx); rc != 0) return reason_of(rc);
    const std::uint64_t expected = image_data_size(ihdr);
    z_stream z{};
    if (zlib().init(&z, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) return "out of memory";
    const std::unique_ptr<z_stream, InflateEnd> ending(&z);
    // The inflated bytes are only counted.
    std::vector<Bytef> scratch(16384);
    bool ended = false;
    // libspng has walked these chunks to IEND, so every length lies inside the bytes.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = be32(bytes, at);
        if (length > bytes.size() - at - 12) break;
        const std::string_view type(reinterpret_cast<const char*>(bytes.data()) + at + 4, 4);
        if (type == "IEND") break;
        if (type == "IDAT" && length > 0) {
            if (ended) return std::string("image data goes on after its zlib stream has ended");
            z.next_in = const_cast<Bytef*>(bytes.data() + at + 8);
            z.avail_in = length;
            while (z.avail_in > 0 && !ended) {
                z.next_out = scratch.data();
                z.avail_out = static_cast<uInt>(scratch.size());
                const int rc = zlib().step(&z, Z_NO_FLUSH);
                if (rc == Z_STREAM_END)
                    ended = true;
                else if (rc != Z_OK)
                    return std::string(z.msg ? z.msg : "the image data does not inflate");
                if (z.total_out > expected) break;
            }
            if (z.total_out > expected)
                return "the image data inflates to more than the " + std::to_string(expected) +
                       " bytes of its " + std::to_string(ihdr.width) + "x" + std::to_string(ihdr.height) +
                       " pixels";
            if (ended && z.avail_in > 0)
                return std::string("image data goes on after its zlib stream has ended");
        }
        at += 12 + std::size_t{length};
    }
    if (!ended) return std::string("the image data ends before its zlib stream does");
    if (z.total_out != expected)
        return "the image data inflates to " + std::to_string(z.total_out) + " bytes, not the " +
               std::to_string(expected) + " bytes of its " + std::to_string(ihdr.width) + "x" +
               std::to_string(ihdr.height) + " pixels";
    return std::nullopt;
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
    Ctx ctx(spng().ctx_new(0));
    if (!ctx) return fail(ErrorCode::IMAGE_DECODE_FAILED, "cannot decode png: out of memory");
    spng().set_chunk_limits(ctx.get(), DECODER_MEMORY_LIMIT, DECODER_MEMORY_LIMIT);
    spng().set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);

    int rc = spng().set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    if (rc == 0) rc = spng().get_ihdr(ctx.get(), &ihdr);
    std::size_t out_size = 0;
    if (rc == 0) rc = spng().decoded_image_size(ctx.get(), SPNG_FMT_PNG, &out_size);
    if (rc != 0) return fail(ErrorCode::IMAGE_DECODE_FAILED, "cannot decode png: " + reason_of(rc));
    if (out_size > PNG_PIXEL_LIMIT)
        return fail(ErrorCode::IMAGE_DECODE_FAILED,
                    "cannot decode png: " + std::to_string(ihdr.width) + "x" + std::to_string(ihdr.height) +
                        " pixels need " + std::to_string(out_size) + " bytes, more than the limit of " +
                        std::to_string(PNG_PIXEL_LIMIT));

    // Deflate expands at most 1032-fold, so pixel data this large cannot be in these bytes;
    // failing now spares a tiny file from making a huge allocation.
    if (out_size / MAX_DEFLATE_RATIO > bytes.size())
        return fail(ErrorCode::IMAGE_DECODE_FAILED,
                    "cannot read pixels of png: " + std::to_string(bytes.size()) + " bytes cannot hold the " +
                        std::to_string(out_size) + " bytes of pixel data of " + std::to_string(ihdr.width) +
                        "x" + std::to_string(ihdr.height) + " pixels");

    // No transformation: palettes stay indices, 16-bit samples stay 16-bit, tRNS is not applied.
    std::vector<std::uint8_t> buffer(out_size, 0);
    rc = spng().decode_image(ctx.get(), buffer.data(), buffer.size(), SPNG_FMT_PNG, 0);
    if (rc != 0) return fail(ErrorCode::IMAGE_DECODE_FAILED, "cannot read pixels of png: " + reason_of(rc));
    if (auto damage = damage_after_rows(ctx.get(), bytes, ihdr))
        return fail(ErrorCode::IMAGE_DECODE_FAILED, "cannot read pixels of png: " + *damage);

    if (ihdr.bit_depth != 8)
        return fail(EngineError(ErrorCode::IMAGE_DECODE_FAILED, std::string("unsupported bit depth ") +
                                                                    depth_name(ihdr.bit_depth) + " in png")
                        .with_hint("reference images must be 8 bits per channel"));

    const std::size_t pixel_count = std::size_t{ihdr.width} * ihdr.height;
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR: {
            std::vector<std::uint8_t> rgba(pixel_count * 4);
            for (std::size_t i = 0; i < pixel_count; ++i) {
                rgba[i * 4 + 0] = buffer[i * 3 + 0];
                rgba[i * 4 + 1] = buffer[i * 3 + 1];
                rgba[i * 4 + 2] = buffer[i * 3 + 2];
                rgba[i * 4 + 3] = 255;
            }
            return Rgba8Image(ihdr.width, ihdr.height, std::move(rgba));
        }
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            buffer.resize(pixel_count * 4);
            return Rgba8Image(ihdr.width, ihdr.height, std::move(buffer));
        default:
            return fail(EngineError(ErrorCode::IMAGE_DECODE_FAILED, std::string("unsupported colour type ") +
                                                                        colour_type_name(ihdr.color_type) +
                                                                        " in png")
                            .with_hint("reference images must be RGB or RGBA"));
    }
}

Result<Rgba8Image> Rgba8Image::load(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    if (!bytes)
        return fail(ErrorCode::IO_READ_FAILED,
                    "cannot open " + path.string() + ": " + std::strerror(bytes.error().value()));
    auto image =
        from_png_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!image) {
        // The decoder's error as it is (its hint too), only the path put in front.
        image.error().message = path.string() + ": " + image.error().message;
        return fail(std::move(image.error()));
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
