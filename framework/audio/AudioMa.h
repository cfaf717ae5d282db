#pragma once
// The framework's sound player: a cache of preloaded clips by name, a pool of sound sources under
// one scene object that survives scene loads, the sound switch, a music switch, and per-clip
// configurations with three conflict rules (AudioAdvanced).
//
// Beside the pool: one music source (the BGM path: a looping clip that replaces the one before and
// follows both switches), and limits on how many voices may sound at once, per clip and overall,
// so a hundred hits in one frame do not pile up past what the mixer can add without clipping. Every
// clip that actually starts writes a "sound" trace line with its clip name.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Json.h"
#include "sound/AudioClip.h"
#include "sound/AudioSource.h"

enum class EAudioType : int32_t { Common = 0, SFX = 1, BGM = 2, TK = 3, Theme = 4, All = 5 };

/// One pool entry.
class AudioData {
public:
    EAudioType audioType = EAudioType::Common;
    /// Set by PlayAudio; an entry with loop set is never handed out again.
    bool loop = false;
    platform::Ref<platform::AudioSource> AS() const { return _as; }
    void SetAS(platform::Ref<platform::AudioSource> s) { _as = s; }

private:
    platform::Ref<platform::AudioSource> _as;
};

/// A clip's configuration, keyed by `fileName`.
struct AudioConfig {
    platform::Ref<platform::AudioClip> clip;  ///< "音效"
    std::string fileName;                     ///< "音效名称"
    std::string type;                         ///< "类型"
    float volume = 1;                         ///< "音量", 0 to 1
    bool isLoop = false;                      ///< "循环"
    float ignoreTime = 0;                     ///< "忽略时间", 0 to 10 seconds
    float delay = 0;                          ///< "延迟播放时间", 0 to 10 seconds
    std::string mutexAudioNoPlay;             ///< clip names joined by ":"
    std::string mutexAudioPlay;               ///< clip names joined by ":"
};

/// The configuration asset ("AudioConfig" or "Tessel/AudioConfig", a JSON data file
/// {"configs":[{"clip":"Audio/x" (a clip path, optional),"fileName":...,"volume":...}, ...]}).
class AudioSerObj {
public:
    std::vector<AudioConfig> configs;  ///< "音效配置"
    /// The cached asset, loaded on first use; nullptr when neither resource exists.
    static AudioSerObj* I();
    /// Takes no action.
    static void Create() {}
    /// Reads the asset from its JSON text; throws platform::JsonError.
    static std::unique_ptr<AudioSerObj> FromJsonText(const std::string& text);
};

class AudioAdvanced {
public:
    /// True when the clip started less than `ignoreTime` ago; otherwise records now and returns false.
    static bool IsIgnoreAudio(const AudioConfig& a, std::map<std::string, float>& times);
    /// Stops every pool source holding a clip named in `mutexAudioPlay`; true when the list is not empty.
    static bool IsMuteAudio(const AudioConfig& a, const std::vector<AudioData>& pool);
    /// True while a pool source plays a clip named in `mutexAudioNoPlay`.
    static bool IsNoMuteAudio(const AudioConfig& a, const std::vector<AudioData>& pool);
};

/// Thrown by Init and AddAudio when a clip name is already cached.
class AudioMaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioMa {
public:
    static inline std::map<std::string, AudioConfig> audioConfigDic;
    static inline int mCacheCount = 15;
    static inline std::string mSFX = "SFX", mBGM = "BGM", mTK = "TK", mTheme = "Theme";
    static inline bool is3DAudio = false;

    /// (Re)builds the switches, the clip cache and the source pool; `pathList` may be null.
    static void Init(const std::vector<std::string>* pathList);
    /// Loads one clip into the cache under its file name without extension.
    static void AddAudio(const std::string& path);
    /// Plays a clip by cache key or resource path.
    static void PlayAudio(const std::string& path, bool isLoop, float delay);
    /// Plays a given clip; nothing for a null clip.
    static void Play(platform::Ref<platform::AudioClip> ac, bool isLoop, float delay);

    /// Loops a clip (cache key or resource path) on the music source, replacing the music before;
    /// nothing when that clip is already the music. It sounds while both the sound switch and the
    /// music switch are on, and starts again when the sound is switched back on.
    static void PlayBGM(const std::string& path);
    /// Stops the music and forgets it.
    static void StopBGM();
    /// The music's clip name ("" when there is none).
    static const std::string& BGMName() { return mBgmName; }
    /// The music source (null before the first PlayBGM after Init).
    static platform::Ref<platform::AudioSource> BGMSource() { return mBgmSource; }

    /// At most `voices` pool sources may play the clip named `clipName` at once; a start beyond it
    /// is dropped (no source taken, nothing played). 0 or less removes the limit.
    static void SetVoiceLimit(const std::string& clipName, int voices);
    /// Most pool sources playing at once, any clip; 0 (the default) is no limit.
    static inline int maxVoices = 0;
    /// Pool sources playing the clip named `clipName` now.
    static int PlayingVoices(const std::string& clipName);
    /// Pool sources playing now.
    static int PlayingVoices();

    /// `All` also stops the music; `BGM` stops it when no pool source of that type plays.
    static void StopAudio(EAudioType type);
    /// Stops the first playing source whose clip name equals the file-name part of `clipName`.
    static void StopAudio(const std::string& clipName);
    /// Stops every pool source and the music (which PlayBGM or the sound switch starts again).
    static void StopAudio();
    /// Starts every pool source again from the beginning of its clip.
    static void RecoverAudio();
    static void AddAudioConfig(const AudioConfig& a);
    static void AddAudioConfig(AudioSerObj& a);
    /// The record of that name, or nullptr.
    static const AudioConfig* GetAudioConfig(const std::string& fileName);
    /// Adds one source to the pool.
    static AudioData& CreateAudioSource();
    static void UpdateAudioState() {}
    [[deprecated("暂不支持这个")]] static void PlayAudioQueue(const std::vector<std::string>&) {}

    /// The stored "TesselAudio" switch (missing reads as on); setting stores 1 or 0.
    static bool IsAudio();
    static void SetIsAudio(bool on);
    /// The stored "TesselMusic" switch.
    static bool IsMusic();
    static void SetIsMusic(bool on);

    // Read access for tools and tests.
    static const std::map<std::string, platform::Ref<platform::AudioClip>>& ClipCache() { return mClipDic; }
    static const std::vector<AudioData>& Pool() { return mAudioDataList; }
    static platform::Ref<platform::SceneObject> AudioParent() { return mAudioParent; }

    static void ResetStatics();
    /// The switch as Init or the setter left it (what playback consults).
    static bool IsAudioSwitch();
    /// Starts `source` and writes its "sound" trace line; every start of a clip goes through here.
    static void Sound(platform::AudioSource& source);

private:
    AudioMa() = default;
    static AudioData& ChooseSource();
    static void Start(const std::string& fileName, AudioData& entry, platform::Ref<platform::AudioClip> clip,
                      bool isLoop, float delay);
    /// Whether a voice limit keeps the clip named `clipName` from starting now.
    static bool OverLimit(const std::string& clipName);
    static platform::Ref<platform::AudioClip> FindClip(const std::string& path);
    static void StartBGM();

    static inline std::map<std::string, platform::Ref<platform::AudioClip>> mClipDic;
    static inline std::vector<AudioData> mAudioDataList;
    static inline platform::Ref<platform::SceneObject> mAudioParent;
    static inline std::map<std::string, float> ignoreTime;
    static inline bool isAudio = false;
    static inline bool isMusic = false;
    static inline std::map<std::string, int> mVoiceLimits;
    static inline platform::Ref<platform::AudioSource> mBgmSource;
    static inline std::string mBgmName;
    static inline platform::Ref<platform::AudioClip> mBgmClip;
};
