/*
 * Reads a sheet file whole into memory, has its header parsed, then decodes the pixels into a new
 * SDL texture. The steps run in that order and the first to fail ends the load with a null texture
 * and its reason in `error`. Fill picks one of two decode routes by the kind of renderer. The
 * file's bytes belong to LoadSheetTexture and outlive the decoding, which sees them through a
 * span. The caller owns the texture it gets back.
 */
#include "platform/render/sdl/SheetTexture.h"

#include <fstream>
#include <vector>

#include "platform/render/SheetPixels.h"

namespace engine {

namespace {
bool ReadWhole(const std::filesystem::path& file, std::vector<unsigned char>& bytes,
               std::string& error) {
    // Opened at the end, so that tellg gives the file's size without a separate query.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    const std::streamoff size = in.tellg();
    // Far bigger than any sheet the header allows, even stored raw.
    if (size < 0 || static_cast<std::uint64_t>(size) > SHEET_PIXELS_MAX_PIXELS * 5) {
        error = "too big for a sprite sheet";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A short read is a failure too: the tail of `bytes` would hold zeros instead of file data.
    if (in.gcount() != size) {
        error = "cannot be read";
        return false;
    }
    return true;
}

// A software renderer's streaming texture is the surface it draws from, so it is filled in place.
// Elsewhere a streaming texture keeps a second copy in memory, so the pixels go up once from a
// buffer that is freed straight after.
bool DrawsInSoftware(SDL_Renderer* renderer) {
    // If the query fails, the renderer counts as not software and Fill takes the buffer route.
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

SDL_Texture* Fill(SDL_Renderer* renderer, std::span<const unsigned char> file,
                  const SheetPixelsHeader& header, std::string& error) {
    const bool inPlace = DrawsInSoftware(renderer);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                          inPlace ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                          header.width, header.height);
    if (!texture) {
        error = std::string("no texture of ") + std::to_string(header.width) + "x" +
                std::to_string(header.height) + ": " + SDL_GetError();
        return nullptr;
    }
    bool ok = false;
    if (inPlace) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
            error = std::string("cannot lock the texture: ") + SDL_GetError();
        } else {
            // The pitch comes from the lock and may exceed width * 4, so the decoder has to step
            // rows by it.
            ok = DecodeSheetPixels(file, header, static_cast<unsigned char*>(pixels), pitch, error);
            SDL_UnlockTexture(texture);
        }
    } else {
        // Rows are packed here: a sheet 1000 pixels wide has a pitch of 4000 bytes.
        std::vector<unsigned char> pixels(header.DecodedBytes());
        const int pitch = header.width * 4;
        ok = DecodeSheetPixels(file, header, pixels.data(), pitch, error);
        if (ok && SDL_UpdateTexture(texture, nullptr, pixels.data(), pitch) != 0) {
            error = std::string("cannot fill the texture: ") + SDL_GetError();
            ok = false;
        }
    }
    // Both routes meet here, so a texture that was created but not filled is destroyed in one
    // place.
    if (!ok) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return texture;
}
}  // namespace

SDL_Texture* LoadSheetTexture(SDL_Renderer* renderer, const std::filesystem::path& file,
                              std::string& error) {
    std::vector<unsigned char> bytes;
    if (!ReadWhole(file, bytes, error)) return nullptr;
    const auto header = ReadSheetPixelsHeader(bytes, error);
    if (!header) return nullptr;
    return Fill(renderer, bytes, *header, error);
}

}  // namespace engine
