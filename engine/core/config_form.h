// TConfigForm, the settings dialog "環境設定": transitions on or off, the
// message speed, the three volumes and the wait of the automatic advance.
// Every control but the wait acts the moment it changes. Its controls, their
// states and handlers live here; the host shows it and forwards the events.
#pragma once

#include <array>
#include <cstdint>

#include "core/geometry.h"
#include "core/records.h"

namespace torvane {

// The channels whose loudness the dialog sets, in hundredths of a decibel.
class SoundVolumes {
 public:
  virtual ~SoundVolumes() = default;
  // A slider position 0..10 as attenuation.
  virtual int32_t VolumeOf(int position) = 0;
  virtual void SetBgmStreamVolume(int32_t volume) = 0;
  virtual void SetVoiceBufferVolume(int32_t volume) = 0;
  virtual void SetSe1BufferVolume(int32_t volume) = 0;
  virtual int32_t Se1BufferVolume() = 0;
  virtual void SetSe2BufferVolume(int32_t volume) = 0;
};

// A horizontal track bar, step 1, a tick at every position.
struct TrackBar {
  int Min = 0, Max = 10, Position = 0;
};

class TConfigForm {
 public:
  static constexpr const char* kCaption = "環境設定";
  static constexpr int kWidth = 328, kHeight = 294;
  // The main window's client point where the dialog's top-left corner goes:
  // it centres the dialog over the game.
  static constexpr Point kPlace{156, 93};
  static constexpr const char* kFontName = "ＭＳ Ｐゴシック";
  static constexpr int kFontPixels = 12;

  // The controls as the dialog lays them out, in client coordinates of
  // their parent ("" is the form).
  enum class Kind { GroupBox, RadioButton, TrackBar, Label, Button };
  struct Control {
    const char* Name;
    Kind Type;
    const char* Parent;
    Rect Place;
    const char* Caption;
  };
  static const std::array<Control, 20> kControls;

  TConfigForm(SystemStateRecord& settings, SoundVolumes& sound)
      : settings_(settings), sound_(sound) {}

  // Radio buttons: exactly one of each pair is checked.
  bool RB_EffOn = true, RB_EffOff = false;
  bool RB_MsgNrml = true, RB_MsgFast = false;
  // The sliders as the form first shows them; FormShow loads the settings.
  TrackBar MsgTime{1, 10, 5};
  TrackBar BgmVol, VoiceVol, SeVol;
  // Set by "戻る": the host closes the dialog.
  bool Closed = false;

  // The show event: loads every control from the settings.
  void FormShow();

  void RB_EffOnClick();
  void RB_EffOffClick();
  void RB_MsgNrmlClick();
  void RB_MsgFastClick();

  // The player (or FormShow) moves a slider; a new position runs its change
  // event. MsgTime has none.
  void SetPosition(TrackBar& bar, int position);
  void BgmVolChange();
  void VoiceVolChange();
  void SeVolChange();

  // "戻る" (Button1Click): takes MsgTime as the wait and closes. The close
  // box takes nothing.
  void Back();

 private:
  void Changed(TrackBar& bar);

  SystemStateRecord& settings_;
  SoundVolumes& sound_;
};

}  // namespace torvane
