#include "platform/render/sdl/SdlAudioOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/services/Log.h"

namespace engine {

SdlAudioOutput::~SdlAudioOutput() {
    if (!open) return;
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : chunks)
        if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::Open(const std::vector<AudioClip>& clips) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warn(std::string("No audio device (") + SDL_GetError() + "); the game runs silent");
        return false;
    }
    if (Mix_OpenAudio(FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Log::Warn(std::string("No audio device (") + Mix_GetError() + "); the game runs silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    open = true;
    channelVoice.assign(Mix_AllocateChannels(CHANNELS), 0);
    for (const AudioClip& clip : clips) {
        Mix_Chunk* chunk = Mix_LoadWAV(clip.file.string().c_str());
        if (!chunk)
            Log::Error("Audio: cannot decode " + clip.file.string() + ": " + Mix_GetError());
        chunks[clip.name] = chunk;
    }
    return true;
}

int SdlAudioOutput::FreeChannel() {
    for (int c = 0; c < static_cast<int>(channelVoice.size()); ++c)
        if (!Mix_Playing(c)) return c;
    if (channelVoice.size() >= MAX_CHANNELS) return -1;
    const int before = static_cast<int>(channelVoice.size());
    channelVoice.resize(Mix_AllocateChannels(std::min<int>(MAX_CHANNELS, before * 2)), 0);
    return static_cast<int>(channelVoice.size()) > before ? before : -1;
}

AudioOutput::Voice SdlAudioOutput::Play(const AudioClip& clip, bool loop, float volume) {
    auto it = chunks.find(clip.name);
    if (!open || it == chunks.end() || !it->second) return 0;
    const int channel = FreeChannel();
    if (channel < 0) return 0;
    // The volume is set before the channel starts, so no buffer is mixed at the old one.
    Mix_Volume(channel,
               static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    if (Mix_PlayChannel(channel, it->second, loop ? -1 : 0) < 0) return 0;
    channelVoice[channel] = ++lastVoice;
    return lastVoice;
}

void SdlAudioOutput::Stop(Voice voice) {
    if (!open || voice == 0) return;
    // A channel may have been reused since; only the voice that still owns it is halted.
    const auto it = std::find(channelVoice.begin(), channelVoice.end(), voice);
    if (it == channelVoice.end()) return;
    Mix_HaltChannel(static_cast<int>(it - channelVoice.begin()));
    *it = 0;
}

}  // namespace engine
