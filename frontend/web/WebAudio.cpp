// The SDL audio calls of sdl_audio/SDL2/SDL.h on Web Audio: one AudioContext with a script
// processor that asks the device's callback (the desktop's mixer) for each block the browser plays.
// The context starts suspended; the page resumes it on the first tap or key press (browsers start
// sound only from a gesture). Everything runs on the page's main thread, the mixing included.
#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include <SDL2/SDL.h>  // web/sdl_audio: the declarations this file implements

namespace {

struct Device {
    SDL_AudioCallback callback = nullptr;
    void* userdata = nullptr;
    int channels = 2;
    bool paused = true;
    std::vector<float> block;
};

Device* g_device = nullptr;
std::string g_error;

// Makes the context and the processor; the sample rate of the context, or 0 without Web Audio.
// Plain "!=" only: the script is C++ tokens to the preprocessor and clang-format.
EM_JS(int, fistwave_web_audio_open, (int channels, int frames), {
    var Context = (typeof window != 'undefined') && (window.AudioContext || window.webkitAudioContext);
    if (!Context) return 0;
    var context;
    try {
        context = new Context({latencyHint : 'interactive'});
    } catch (e) {
        return 0;
    }
    var node = context.createScriptProcessor(frames, 0, channels);
    node.onaudioprocess = function(event) {
        var out = event.outputBuffer;
        var n = out.length;
        var at = _fistwave_web_audio_fill(n) >> 2;
        for (var c = 0; c < channels; c++) {
            var data = out.getChannelData(c);
            for (var i = 0; i < n; i++) data[i] = HEAPF32[at + i * channels + c];
        }
    };
    node.connect(context.destination);
    Module['fistwaveAudio'] = {context : context, node : node};
    return context.sampleRate | 0;
});

EM_JS(void, fistwave_web_audio_close, (), {
    var audio = Module['fistwaveAudio'];
    if (!audio) return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.context.close();
    Module['fistwaveAudio'] = null;
});

}  // namespace

/// The next `frames` frames of the mix, interleaved; silence while paused or closed.
extern "C" EMSCRIPTEN_KEEPALIVE float* fistwave_web_audio_fill(int frames) {
    static std::vector<float> silence;
    Device* d = g_device;
    const std::size_t n = std::size_t(std::max(0, frames)) * std::size_t(d ? d->channels : 2);
    if (!d || d->paused || !d->callback) {
        silence.assign(n, 0.0f);
        return silence.data();
    }
    d->block.resize(n);
    d->callback(d->userdata, reinterpret_cast<Uint8*>(d->block.data()), int(n * sizeof(float)));
    return d->block.data();
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
    if (device || iscapture || !desired || !desired->callback) {
        g_error = "only the default output with a callback is available";
        return 0;
    }
    if (desired->format != AUDIO_F32SYS) {
        g_error = "only float samples are available";
        return 0;
    }
    if (g_device) {
        g_error = "the output is already open";
        return 0;
    }
    const int channels =
        (allowed_changes & SDL_AUDIO_ALLOW_CHANNELS_CHANGE) ? 2 : std::clamp(int(desired->channels), 1, 2);
    // A script processor's block is a power of two from 256 to 16384 frames; at least 2048 (about
    // 43 ms) keeps the mix ahead of a busy frame.
    int frames = 2048;
    while (frames < desired->samples && frames < 16384) frames *= 2;
    const int rate = fistwave_web_audio_open(channels, frames);
    if (rate <= 0) {
        g_error = "this browser has no Web Audio";
        return 0;
    }
    if (rate != desired->freq && !(allowed_changes & SDL_AUDIO_ALLOW_FREQUENCY_CHANGE)) {
        fistwave_web_audio_close();
        g_error = "the browser plays at " + std::to_string(rate) + " Hz only";
        return 0;
    }
    g_device = new Device;
    g_device->callback = desired->callback;
    g_device->userdata = desired->userdata;
    g_device->channels = channels;
    if (obtained) {
        *obtained = *desired;
        obtained->freq = rate;
        obtained->channels = Uint8(channels);
        obtained->samples = Uint16(std::min(frames, 65535));
        obtained->size = Uint32(frames * channels * int(sizeof(float)));
    }
    return 1;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
    if (dev == 1 && g_device) g_device->paused = pause_on != 0;
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
    if (dev != 1 || !g_device) return;
    fistwave_web_audio_close();
    delete g_device;
    g_device = nullptr;
}

const char* SDL_GetError() { return g_error.c_str(); }
