#pragma once
// The part of SDL's audio interface that desktop/AudioDevice.cpp calls, for the web build, where
// there is no SDL: one output device, implemented on Web Audio in web/WebAudio.cpp. So the
// browser mixes the game's sounds with the very mixer the desktop uses; only the device differs.
//
// The device starts suspended, as browsers require: web::ResumeAudio() (called on the first tap
// or key press) starts it. Only this folder's users see these declarations.
#include <cstdint>

using Uint8 = std::uint8_t;
using Uint16 = std::uint16_t;
using Uint32 = std::uint32_t;
using SDL_AudioFormat = Uint16;
using SDL_AudioDeviceID = Uint32;
using SDL_AudioCallback = void (*)(void* userdata, Uint8* stream, int len);

/// 32-bit float samples in the machine's byte order: the only format the web device plays.
constexpr SDL_AudioFormat AUDIO_F32SYS = 0x8120;
constexpr int SDL_AUDIO_ALLOW_FREQUENCY_CHANGE = 0x1;
constexpr int SDL_AUDIO_ALLOW_CHANNELS_CHANGE = 0x4;

struct SDL_AudioSpec {
    int freq = 0;
    SDL_AudioFormat format = 0;
    Uint8 channels = 0;
    Uint8 silence = 0;
    Uint16 samples = 0;
    Uint16 padding = 0;
    Uint32 size = 0;
    SDL_AudioCallback callback = nullptr;
    void* userdata = nullptr;
};

/// Opens the page's Web Audio output (one at a time; `device` and `iscapture` must be null and 0).
/// The callback is asked for `obtained->samples` frames of interleaved float samples each time the
/// browser needs them. 0 with the reason in SDL_GetError() when the browser has no Web Audio.
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes);
/// Lets the callback run (pause_on 0) or stops asking it (non-zero).
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on);
/// Closes the output; the callback is not called again.
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev);
/// The reason the last call failed.
const char* SDL_GetError();
