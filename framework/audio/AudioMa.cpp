#include "audio/AudioMa.h"

#include <filesystem>

#include "assets/Resources.h"
#include "base/Log.h"
#include "base/StaticReset.h"
#include "base/Trace.h"
#include "prefs/Prefs.h"
#include "resources/ResourcesMa.h"
#include "scene/Time.h"
#include "timing/CoroutineTool.h"

using platform::AudioClip;
using platform::AudioSource;
using platform::Ref;

namespace {

platform::ResetHook g_reset([] { AudioMa::ResetStatics(); });

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
// Gives the cache key and the name used for limits and configurations: "Audio/SFX_hit.wav" becomes
// "SFX_hit".
std::string Stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Splits at every colon without trimming, so "a::b" yields "a", "" and "b", and an empty string
// yields one empty name; the callers rule out the empty string first.
std::vector<std::string> SplitNames(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t p = s.find(':', start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

bool Named(const std::vector<std::string>& names, const std::string& n) {
    for (const auto& x : names)
        if (x == n) return true;
    return false;
}

Ref<AudioClip> LoadClip(const std::string& path) {
    return Ref<AudioClip>(ResourcesMa::Load<AudioClip>(path));
}

// The parameters are taken by value because the coroutine outlives the call that started it.
// Source and switch are both tested after the wait, as either may have changed during it.
platform::Routine DelayedStart(Ref<AudioSource> source, float delay) {
    co_await platform::WaitForSeconds{delay};
    if (source && AudioMa::IsAudioSwitch()) AudioMa::Sound(*source);
}

}  // namespace

// ---- AudioSerObj -------------------------------------------------------------------------------

namespace {
std::unique_ptr<AudioSerObj> g_serObj;
bool g_serObjLoaded = false;
}  // namespace

// Whatever the parser or a field reports is rethrown as JsonError, so a caller has one type to
// expect. One bad record rejects the whole text.
std::unique_ptr<AudioSerObj> AudioSerObj::FromJsonText(const std::string& text) {
    platform::Json j;
    try {
        j = platform::Json::parse(text);
    } catch (const std::exception& e) {
        throw platform::JsonError(e.what());
    }
    auto obj = std::make_unique<AudioSerObj>();
    if (!j.is_object() || !j.contains("configs") || !j["configs"].is_array())
        throw platform::JsonError("an audio configuration is {\"configs\": [...]}");
    for (const auto& c : j["configs"]) {
        AudioConfig a;
        try {
            // A clip that is absent or not a string is passed over; AddAudioConfig can still file
            // the record by its fileName.
            if (c.contains("clip") && c["clip"].is_string()) a.clip = LoadClip(c["clip"].get<std::string>());
            // A missing key takes the default, but a key with the wrong type throws, such as a
            // string for volume.
            a.fileName = c.value("fileName", std::string());
            a.type = c.value("type", std::string());
            a.volume = c.value("volume", 1.0f);
            a.isLoop = c.value("isLoop", false);
            a.ignoreTime = c.value("ignoreTime", 0.0f);
            a.delay = c.value("delay", 0.0f);
            a.mutexAudioNoPlay = c.value("mutexAudioNoPlay", std::string());
            a.mutexAudioPlay = c.value("mutexAudioPlay", std::string());
        } catch (const std::exception& e) {
            throw platform::JsonError(std::string("audio configuration record: ") + e.what());
        }
        obj->configs.push_back(std::move(a));
    }
    return obj;
}

// Tries both paths in order and keeps the first that parses; a parse error is logged and the next
// path gets its turn. Failure is not remembered, so the next call tries again. The object stays
// owned here, and the pointer is good until ResetStatics.
AudioSerObj* AudioSerObj::I() {
    if (!g_serObjLoaded || !g_serObj) {
        for (const char* path : {"AudioConfig", "Tessel/AudioConfig"}) {
            auto* text = platform::Resources::Load<platform::TextAsset>(path);
            if (!text) continue;
            try {
                g_serObj = FromJsonText(text->text);
                g_serObjLoaded = true;
                break;
            } catch (const std::exception& e) {
                platform::Log::Error(std::string(path) + ": " + e.what());
            }
        }
    }
    return g_serObj.get();
}

// ---- AudioAdvanced -----------------------------------------------------------------------------

bool AudioAdvanced::IsIgnoreAudio(const AudioConfig& a, std::map<std::string, float>& times) {
    if (a.ignoreTime <= 0) return false;
    const float now = platform::Time::time();
    auto it = times.find(a.fileName);
    if (it != times.end() && now - it->second <= a.ignoreTime) return true;
    times[a.fileName] = now;
    return false;
}

// Looks at the clip a source holds, not at whether it is playing. The result only says that the
// list had content, not that something was stopped.
bool AudioAdvanced::IsMuteAudio(const AudioConfig& a, const std::vector<AudioData>& pool) {
    if (a.mutexAudioPlay.empty()) return false;
    auto names = SplitNames(a.mutexAudioPlay);
    for (const AudioData& d : pool) {
        AudioSource* s = d.AS().TryGet();
        if (!s) continue;
        AudioClip* c = s->clip().TryGet();
        if (c && Named(names, c->name())) s->Stop();
    }
    return true;
}

bool AudioAdvanced::IsNoMuteAudio(const AudioConfig& a, const std::vector<AudioData>& pool) {
    if (a.mutexAudioNoPlay.empty()) return false;
    auto names = SplitNames(a.mutexAudioNoPlay);
    for (const AudioData& d : pool) {
        AudioSource* s = d.AS().TryGet();
        if (!s) continue;
        AudioClip* c = s->clip().TryGet();
        if (c && Named(names, c->name()) && s->isPlaying()) return true;
    }
    return false;
}

// ---- AudioMa -----------------------------------------------------------------------------------

bool AudioMa::IsAudio() { return platform::Prefs::GetInt("TesselAudio", 1) > 0; }
// Only the music reacts at once. Pool sources that are already playing run on, because the switch
// is read when a clip is about to start.
void AudioMa::SetIsAudio(bool on) {
    isAudio = on;
    platform::Prefs::SetInt("TesselAudio", on ? 1 : 0);
    StartBGM();
}
bool AudioMa::IsMusic() { return platform::Prefs::GetInt("TesselMusic", 1) > 0; }
void AudioMa::SetIsMusic(bool on) {
    isMusic = on;
    platform::Prefs::SetInt("TesselMusic", on ? 1 : 0);
    StartBGM();
}
// Reads the copy in memory, which is false until Init has run, whereas IsAudio reads the stored
// value and takes a missing one as on.
bool AudioMa::IsAudioSwitch() { return isAudio; }

// Voice limits, configurations and the recorded ignore times survive a call; only ResetStatics
// clears those.
void AudioMa::Init(const std::vector<std::string>* pathList) {
    isAudio = platform::Prefs::GetInt("TesselAudio", 1) > 0;
    isMusic = platform::Prefs::GetInt("TesselMusic", 1) > 0;
    mClipDic.clear();
    mAudioDataList.clear();
    // The music source is a child of this object too, so it goes with the pool and its reference
    // is dropped below.
    if (mAudioParent) platform::DestroyImmediate(mAudioParent.Get());
    mAudioParent = nullptr;
    mBgmSource = nullptr;
    mBgmName.clear();
    mBgmClip = nullptr;
    if (pathList) {
        for (const auto& path : *pathList) {
            Ref<AudioClip> clip = LoadClip(path);
            const std::string key = Stem(path);
            // Folders do not tell keys apart: "a/hit" and "b/hit" both become "hit" and the second
            // throws. That happens before the new parent exists, so the pool is then still empty.
            if (mClipDic.count(key))
                throw AudioMaError("An item with the same key has already been added. Key: " + key);
            mClipDic.emplace(key, clip);
        }
    }
    platform::SceneObject* parent = platform::SceneObject::Create("AudioParent");
    mAudioParent = platform::Ref(parent);
    platform::DontDestroyOnLoad(parent);
    // The parent must be set before this loop, or CreateAudioSource would call Init again without
    // end.
    for (int i = 0; i < mCacheCount; ++i) CreateAudioSource();
}

// Call it after Init, which empties the cache.
void AudioMa::AddAudio(const std::string& path) {
    Ref<AudioClip> clip = LoadClip(path);
    const std::string key = Stem(path);
    if (mClipDic.count(key))
        throw AudioMaError("An item with the same key has already been added. Key: " + key);
    mClipDic.emplace(key, clip);
}

// The returned reference points into a vector and is valid only until the pool next grows. When
// this call has to run Init itself, the new source comes on top of the cached ones: with
// mCacheCount 15 it is the sixteenth, "audio15".
AudioData& AudioMa::CreateAudioSource() {
    if (!mAudioParent) Init(nullptr);
    platform::SceneObject* go =
        platform::SceneObject::Create("audio" + std::to_string(mAudioDataList.size()));
    go->transform().SetParent(&mAudioParent->transform(), false);
    AudioData d;
    d.SetAS(platform::Ref(go->AddComponent<AudioSource>()));
    mAudioDataList.push_back(d);
    return mAudioDataList.back();
}

// Takes the first idle source in pool order. There is no upper bound here: when none is free the
// pool grows, and it does not shrink until it is rebuilt.
AudioData& AudioMa::ChooseSource() {
    for (AudioData& d : mAudioDataList) {
        AudioSource* s = d.AS().TryGet();
        if (s && !s->isPlaying() && !d.loop) return d;
    }
    return CreateAudioSource();
}

void AudioMa::PlayAudio(const std::string& path, bool isLoop, float delay) {
    const std::string fileName = Stem(path);
    // Tested before ChooseSource, which might otherwise add a source for a start that is then
    // dropped.
    if (OverLimit(fileName)) return;
    AudioData& entry = ChooseSource();
    entry.loop = isLoop;
    Ref<AudioClip> clip;
    // The cache is asked for the argument as given, so "hit" can match a cached clip while
    // "Audio/hit" goes on to be loaded by path.
    if (auto it = mClipDic.find(path); it != mClipDic.end()) clip = it->second;
    if (!clip) clip = LoadClip(path);
    if (!clip) {
        platform::Log::Error("没找到该音效: " + path);
        return;
    }
    // The entry may have moved if the lookup grew the pool; find it again by its source.
    Ref<AudioSource> source = entry.AS();
    for (AudioData& d : mAudioDataList)
        if (d.AS() == source) {
            Start(fileName, d, clip, isLoop, delay);
            return;
        }
}

// The name of the clip itself serves for limit, type and configuration. Unlike PlayAudio it leaves
// entry.loop alone.
void AudioMa::Play(Ref<AudioClip> ac, bool isLoop, float delay) {
    if (!ac || OverLimit(ac->name())) return;
    AudioData& entry = ChooseSource();
    Start(ac->name(), entry, ac, isLoop, delay);
}

void AudioMa::Start(const std::string& fileName, AudioData& entry, Ref<AudioClip> clip, bool isLoop,
                    float delay) {
    // rfind with position 0 tests the prefix only: "SFX_hit" is SFX, "hit_SFX" is Common. The
    // first matching prefix wins. StopAudio by type relies on this tag.
    if (fileName.rfind(mSFX, 0) == 0)
        entry.audioType = EAudioType::SFX;
    else if (fileName.rfind(mBGM, 0) == 0)
        entry.audioType = EAudioType::BGM;
    else if (fileName.rfind(mTK, 0) == 0)
        entry.audioType = EAudioType::TK;
    else
        entry.audioType = EAudioType::Common;
    AudioSource* source = entry.AS().TryGet();
    if (!source) {
        platform::Log::Error("AudioMa: a pool source was destroyed");
        return;
    }
    // A configuration overrides the caller's delay and loop: a configured delay of 0 starts at
    // once even when the caller asked for 2 seconds.
    if (auto it = audioConfigDic.find(fileName); it != audioConfigDic.end()) {
        const AudioConfig& cfg = it->second;
        delay = cfg.delay;
        source->SetLoop(cfg.isLoop);
        source->SetVolume(cfg.volume);
        if (AudioAdvanced::IsIgnoreAudio(cfg, ignoreTime)) return;
        // Called for its stopping, so the result is not used. It runs before the new clip is set
        // and started, so a clip that names itself cuts off its earlier voices and not the new
        // one.
        AudioAdvanced::IsMuteAudio(cfg, mAudioDataList);
        if (AudioAdvanced::IsNoMuteAudio(cfg, mAudioDataList)) return;
    } else {
        // Sources are reused, so the volume a configured clip left behind has to be put back.
        source->SetVolume(1);
        source->SetLoop(isLoop);
    }
    source->SetClip(clip);
    if (is3DAudio) source->SetSpatialBlend(1);
    if (delay <= 0 && isAudio) {
        Sound(*source);
    } else {
        // Also taken with no delay when the sound is off; DelayedStart then looks at the switch
        // once more before it plays.
        CoroutineTool::Ins().StartRoutine(DelayedStart(Ref<AudioSource>(source), delay));
    }
}

// A single type stops at most one source, the first playing match in pool order, and returns
// before the music is reached.
void AudioMa::StopAudio(EAudioType type) {
    for (AudioData& d : mAudioDataList) {
        AudioSource* s = d.AS().TryGet();
        if (!s) continue;
        if (type == EAudioType::All) {
            s->Stop();
        } else if (s->isPlaying() && d.audioType == type) {
            s->Stop();
            return;
        }
    }
    if (type == EAudioType::All || type == EAudioType::BGM)
        if (AudioSource* bgm = mBgmSource.TryGet()) bgm->Stop();
}

// Searches the pool only, so music on its own source is not found by name.
void AudioMa::StopAudio(const std::string& clipName) {
    const std::string name = FileName(clipName);
    for (AudioData& d : mAudioDataList) {
        AudioSource* s = d.AS().TryGet();
        if (!s || !s->isPlaying()) continue;
        AudioClip* c = s->clip().TryGet();
        if (c && c->name() == name) {
            s->Stop();
            return;
        }
    }
}

void AudioMa::StopAudio() {
    for (AudioData& d : mAudioDataList)
        if (AudioSource* s = d.AS().TryGet()) s->Stop();
    if (AudioSource* bgm = mBgmSource.TryGet()) bgm->Stop();
}

void AudioMa::RecoverAudio() {
    for (AudioData& d : mAudioDataList) {
        AudioSource* s = d.AS().TryGet();
        if (!s) continue;
        // A source without a clip has no name to trace, so it bypasses Sound.
        if (s->clip())
            Sound(*s);
        else
            s->Play();
    }
}

void AudioMa::Sound(AudioSource& source) {
    source.Play();
    // Play alone does not prove a start, so the line is written only if the source then reports
    // that it is playing.
    if (!source.isPlaying() || !platform::Trace::IsOpen()) return;
    AudioClip* clip = source.clip().TryGet();
    nlohmann::ordered_json f;
    f["name"] = clip ? clip->name() : std::string();
    platform::Trace::Write("sound", f);
}

// ---- voice limits ------------------------------------------------------------------------------

void AudioMa::SetVoiceLimit(const std::string& clipName, int voices) {
    if (voices <= 0)
        mVoiceLimits.erase(clipName);
    else
        mVoiceLimits[clipName] = voices;
}

int AudioMa::PlayingVoices(const std::string& clipName) {
    int n = 0;
    for (const AudioData& d : mAudioDataList) {
        const AudioSource* s = d.AS().TryGet();
        if (!s || !s->isPlaying()) continue;
        const AudioClip* c = s->clip().TryGet();
        if (c && c->name() == clipName) ++n;
    }
    return n;
}

int AudioMa::PlayingVoices() {
    int n = 0;
    for (const AudioData& d : mAudioDataList)
        if (const AudioSource* s = d.AS().TryGet(); s && s->isPlaying()) ++n;
    return n;
}

// The overall limit is tested first, then the one for this clip. With a limit of 3, the fourth
// start is refused while three are playing. The music is not in the pool and does not count.
bool AudioMa::OverLimit(const std::string& clipName) {
    if (maxVoices > 0 && PlayingVoices() >= maxVoices) return true;
    auto it = mVoiceLimits.find(clipName);
    return it != mVoiceLimits.end() && PlayingVoices(clipName) >= it->second;
}

// ---- music -------------------------------------------------------------------------------------

Ref<AudioClip> AudioMa::FindClip(const std::string& path) {
    // A cached entry whose clip is null counts as missing and is loaded by path.
    if (auto it = mClipDic.find(path); it != mClipDic.end() && it->second) return it->second;
    return LoadClip(path);
}

void AudioMa::PlayBGM(const std::string& path) {
    Ref<AudioClip> clip = FindClip(path);
    if (!clip) {
        platform::Log::Error("没找到该音效: " + path);
        return;
    }
    if (mBgmClip == clip && mBgmSource) {  // already the music: only a stopped one starts again
        StartBGM();
        return;
    }
    // Has to come before the music fields are set, because Init clears them.
    if (!mAudioParent) Init(nullptr);
    if (!mBgmSource) {
        platform::SceneObject* go = platform::SceneObject::Create("bgm");
        go->transform().SetParent(&mAudioParent->transform(), false);
        mBgmSource = platform::Ref(go->AddComponent<AudioSource>());
    }
    mBgmClip = clip;
    mBgmName = clip->name();
    AudioSource& source = *mBgmSource;
    // StartBGM leaves a playing source alone, so without this stop the new clip could miss its
    // start and its trace line.
    source.Stop();
    source.SetClip(clip);
    source.SetLoop(true);
    source.SetVolume(1);
    StartBGM();
}

// Safe to call repeatedly: it starts only a silent source and stops it when either switch is off.
// The clip stays set meanwhile, so music chosen while switched off begins once both are on.
void AudioMa::StartBGM() {
    AudioSource* source = mBgmSource.TryGet();
    if (!source || !source->clip()) return;
    if (!(isAudio && isMusic)) {
        source->Stop();
    } else if (!source->isPlaying()) {
        Sound(*source);
    }
}

void AudioMa::StopBGM() {
    if (AudioSource* source = mBgmSource.TryGet()) {
        source->Stop();
        // Without a clip StartBGM does nothing, so a later switch change cannot bring this music
        // back, as it can after StopAudio. The source itself is kept for the next PlayBGM.
        source->SetClip(nullptr);
    }
    mBgmClip = nullptr;
    mBgmName.clear();
}

void AudioMa::AddAudioConfig(const AudioConfig& a) { audioConfigDic[a.fileName] = a; }

// Takes the object by non-const reference because a name derived from the clip is written back
// into its record. Among equal names the last one wins.
void AudioMa::AddAudioConfig(AudioSerObj& a) {
    for (AudioConfig& c : a.configs) {
        if (c.fileName.empty() && c.clip) c.fileName = c.clip->name();
        if (c.fileName.empty()) continue;  // neither a name nor a clip
        audioConfigDic[c.fileName] = c;
    }
}

// The pointer leads into the map: adding other names leaves it valid, adding the same name changes
// the record behind it, and ResetStatics invalidates it.
const AudioConfig* AudioMa::GetAudioConfig(const std::string& fileName) {
    auto it = audioConfigDic.find(fileName);
    return it == audioConfigDic.end() ? nullptr : &it->second;
}

// Repeats the initial values from the class declaration, so a default changed there must be
// changed here too. The stored switches are untouched, and the next Init reads them again.
void AudioMa::ResetStatics() {
    audioConfigDic.clear();
    mCacheCount = 15;
    mSFX = "SFX", mBGM = "BGM", mTK = "TK", mTheme = "Theme";
    is3DAudio = false;
    mClipDic.clear();
    mAudioDataList.clear();
    mAudioParent = nullptr;
    ignoreTime.clear();
    isAudio = false;
    isMusic = false;
    maxVoices = 0;
    mVoiceLimits.clear();
    mBgmSource = nullptr;
    mBgmName.clear();
    mBgmClip = nullptr;
    g_serObj.reset();
    g_serObjLoaded = false;
}
