/*
 * Resamples clips to the device's rate and channel layout and sums them into the output buffer.
 * Play gets a clip's samples from Convert, which caches them, and stores a voice under the
 * source's key; Mix, run on SDL's audio thread once a device is open, advances that voice frame by
 * frame. Both threads share the voice table, so it is used under the mutex. Mix only marks a voice
 * done; Play or Stop removes the entry.
 */
#include "desktop/AudioDevice.h"

#include <algorithm>
#include <cmath>

#include "desktop/GlResources.h"
#include "desktop/Sdl.h"
#include "sound/AudioClip.h"

namespace frontend {

std::unique_ptr<AudioDevice> AudioDevice::Open(std::string& error) {
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void* self, Uint8* stream, int bytes) {
        auto* d = static_cast<AudioDevice*>(self);
        // SDL counts bytes and Mix counts frames: 8192 bytes / 4 per float / 2 channels = 1024
        // frames. The device may have granted another channel count than the 2 requested.
        d->Mix(reinterpret_cast<float*>(stream), bytes / int(sizeof(float)) / d->_channels);
    };
    // The callback needs the object; it is made first and the device told about it after.
    auto device = std::unique_ptr<AudioDevice>(new AudioDevice(48000, 2));
    want.userdata = device.get();
    // Only rate and channel count may come back changed. The sample format may not, so the
    // callback can treat the stream as floats.
    const SDL_AudioDeviceID id = sdl::OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id == 0) {
        error = sdl::GetError();
        return nullptr;
    }
    // SDL opens a device paused, so the callback cannot run before these fields hold the granted
    // values. Unpausing has to stay last.
    device->_frequency = have.freq;
    device->_channels = have.channels;
    device->_device = id;
    sdl::PauseAudioDevice(id, 0);
    return device;
}

AudioDevice::AudioDevice(int frequency, int channels)
    : _frequency(std::max(1, frequency)), _channels(std::max(1, channels)) {}

AudioDevice::~AudioDevice() {
    if (_device) sdl::CloseAudioDevice(_device);
}

AudioDevice::Samples AudioDevice::Convert(const platform::AudioClip& clip) {
    Converted& c = _converted[ObjectKey(clip)];
    if (c.samples) return c.samples;
    if (_converted.size() > 256)  // forget clips that are gone before the table grows further
        std::erase_if(_converted, [](const auto& e) { return !e.second.clip; });
    const int inCh = std::max(1, clip.channels());
    const std::vector<float>& in = clip.data();
    const std::size_t inFrames = in.size() / std::size_t(inCh);
    // Source frames per output frame: a 24000 Hz clip on a 48000 Hz device gives 0.5, so 100
    // frames become 200. A clip with no positive rate is copied frame for frame.
    const double ratio = clip.frequency() > 0 ? double(clip.frequency()) / double(_frequency) : 1.0;
    const std::size_t outFrames = inFrames == 0 ? 0 : std::size_t(std::ceil(double(inFrames) / ratio));
    auto out = std::make_shared<std::vector<float>>(outFrames * std::size_t(_channels));
    auto sample = [&](std::size_t frame, int ch) {
        // Mono goes to every channel; a clip with more channels than the device folds the rest in.
        if (inCh == 1) return in[frame];
        if (inCh <= _channels) return ch < inCh ? in[frame * std::size_t(inCh) + std::size_t(ch)] : 0.0f;
        float sum = 0;
        int n = 0;
        // With six channels on a stereo device, output 0 averages inputs 0, 2 and 4, and output 1
        // averages 1, 3 and 5.
        for (int k = ch; k < inCh; k += _channels, ++n) sum += in[frame * std::size_t(inCh) + std::size_t(k)];
        return n ? sum / float(n) : 0.0f;
    };
    for (std::size_t f = 0; f < outFrames; ++f) {
        const double pos = double(f) * ratio;
        const std::size_t i0 = std::min(inFrames - 1, std::size_t(pos));
        // At the end both indices stay on the last frame, which holds its value: with 100 frames
        // at ratio 0.5, f = 199 gives pos 99.5 and i0 = i1 = 99.
        const std::size_t i1 = std::min(inFrames - 1, i0 + 1);
        const float t = float(pos - double(i0));
        for (int ch = 0; ch < _channels; ++ch)
            (*out)[f * std::size_t(_channels) + std::size_t(ch)] =
                sample(i0, ch) * (1 - t) + sample(i1, ch) * t;
    }
    c.clip = platform::Ref<platform::AudioClip>(const_cast<platform::AudioClip*>(&clip));
    c.samples = std::move(out);
    return c.samples;
}

void AudioDevice::Play(platform::AudioSource& source) {
    const platform::AudioClip* clip = source.clip().TryGet();
    if (!clip) return;
    Voice v;
    v.samples = Convert(*clip);
    v.volume = Gain(source);
    v.loop = source.loop();
    // An empty clip starts out done; if it looped, Mix would otherwise read a frame that does not
    // exist.
    v.done = v.samples->empty();
    // Finished voices are dropped here, on the main thread, so the device thread never frees samples.
    std::vector<Samples> dropped;
    {
        std::lock_guard lock(_mutex);
        for (auto it = _voices.begin(); it != _voices.end();) {
            if (it->second.done) {
                dropped.push_back(std::move(it->second.samples));
                it = _voices.erase(it);
            } else {
                ++it;
            }
        }
        Voice& slot = _voices[ObjectKey(source)];
        dropped.push_back(std::move(slot.samples));
        slot = std::move(v);
    }
}

void AudioDevice::Stop(platform::AudioSource& source) {
    // Declared before the lock so that it is destroyed after the unlock; freeing the samples then
    // does not hold up the mixer.
    Samples dropped;
    std::lock_guard lock(_mutex);
    auto it = _voices.find(ObjectKey(source));
    if (it == _voices.end()) return;
    dropped = std::move(it->second.samples);
    _voices.erase(it);
}

bool AudioDevice::IsPlaying(const platform::AudioSource& source) const {
    std::lock_guard lock(_mutex);
    auto it = _voices.find(ObjectKey(source));
    return it != _voices.end() && !it->second.done;
}

void AudioDevice::Changed(platform::AudioSource& source) {
    std::lock_guard lock(_mutex);
    auto it = _voices.find(ObjectKey(source));
    if (it == _voices.end()) return;
    // The play position and the done flag stay as they are, so turning loop on does not revive a
    // finished voice.
    it->second.volume = Gain(source);
    it->second.loop = source.loop();
}

int AudioDevice::activeVoices() const {
    std::lock_guard lock(_mutex);
    return int(std::count_if(_voices.begin(), _voices.end(), [](const auto& e) { return !e.second.done; }));
}

void AudioDevice::Mix(float* out, int frames) {
    const std::size_t n = std::size_t(std::max(0, frames)) * std::size_t(_channels);
    std::fill(out, out + n, 0.0f);
    std::lock_guard lock(_mutex);
    for (auto& [key, v] : _voices) {
        if (v.done) continue;
        const std::vector<float>& s = *v.samples;
        const std::size_t total = s.size() / std::size_t(_channels);
        for (std::size_t f = 0; f < std::size_t(std::max(0, frames)); ++f) {
            if (v.frame >= total) {
                if (!v.loop) {
                    v.done = true;
                    break;
                }
                v.frame = 0;
            }
            const float* src = s.data() + v.frame * std::size_t(_channels);
            float* dst = out + f * std::size_t(_channels);
            for (int ch = 0; ch < _channels; ++ch) dst[ch] += src[ch] * v.volume;
            ++v.frame;
        }
        // Catches a clip that ends exactly with the buffer: 1024 frames in a 1024-frame call never
        // reach the check inside the loop, and IsPlaying would stay true until the next call.
        if (!v.loop && v.frame >= total) v.done = true;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace frontend
