/*
 * Keeps the dialog's controls, the settings record and the sound channels in step. FormShow loads
 * the record into the controls, and a slider move goes through SetPosition and Changed to its
 * handler, which sets the channel and then stores the position. The radio handlers write the
 * record directly, while the wait on MsgTime reaches it only in Back.
 */
#include "core/config_form.h"

#include <algorithm>

namespace torvane {

// A group's row comes before the rows of its children, whose places are relative to it: BgmVol at
// 64,16 inside GroupBox4 at 8,128 stands at 72,144 on the form.
const std::array<TConfigForm::Control, 20> TConfigForm::kControls = {{
    {"GroupBox2", Kind::GroupBox, "", {8, 8, 153, 41}, "エフェクト設定"},
    {"RB_EffOn", Kind::RadioButton, "GroupBox2", {8, 16, 57, 17}, "ON"},
    {"RB_EffOff", Kind::RadioButton, "GroupBox2", {96, 16, 49, 17}, "OFF"},
    {"GroupBox1", Kind::GroupBox, "", {168, 8, 153, 41}, "メッセージスピード"},
    {"RB_MsgNrml", Kind::RadioButton, "GroupBox1", {8, 16, 65, 17}, "標準"},
    {"RB_MsgFast", Kind::RadioButton, "GroupBox1", {96, 16, 49, 17}, "速い"},
    {"GroupBox5", Kind::GroupBox, "", {8, 56, 313, 65}, "メッセージ自動進行の設定"},
    {"MsgTime", Kind::TrackBar, "GroupBox5", {64, 16, 233, 25}, ""},
    {"Label6", Kind::Label, "GroupBox5", {64, 48, 20, 12}, "１秒"},
    {"Label7", Kind::Label, "GroupBox5", {272, 48, 28, 12}, "１０秒"},
    {"GroupBox4", Kind::GroupBox, "", {8, 128, 313, 129}, "音量の設定"},
    {"Label1", Kind::Label, "GroupBox4", {16, 24, 29, 12}, "ＢＧＭ"},
    {"BgmVol", Kind::TrackBar, "GroupBox4", {64, 16, 233, 25}, ""},
    {"Label3", Kind::Label, "GroupBox4", {16, 56, 32, 12}, "ボイス"},
    {"VoiceVol", Kind::TrackBar, "GroupBox4", {64, 48, 233, 25}, ""},
    {"Label2", Kind::Label, "GroupBox4", {16, 88, 36, 12}, "効果音"},
    {"SeVol", Kind::TrackBar, "GroupBox4", {64, 80, 233, 25}, ""},
    {"Label4", Kind::Label, "GroupBox4", {64, 112, 22, 12}, "OFF"},
    {"Label5", Kind::Label, "GroupBox4", {280, 112, 24, 12}, "MAX"},
    {"Button1", Kind::Button, "", {240, 264, 75, 25}, "戻る"},
}};

void TConfigForm::FormShow() {
  Closed = false;
  RB_EffOn = settings_.EffectOn != 0;
  RB_EffOff = !RB_EffOn;
  RB_MsgNrml = settings_.MsgSpeedNormal != 0;
  RB_MsgFast = !RB_MsgNrml;
  // The stored values are copied before a slider moves, because the handlers write to the same
  // fields. The two arrays pair up by index.
  const int16_t stored[] = {settings_.BgmVolume, settings_.VoiceVolume, settings_.SeVolume};
  TrackBar* bars[] = {&BgmVol, &VoiceVol, &SeVol};
  for (int i = 0; i < 3; ++i) {
    const int before = bars[i]->Position;
    SetPosition(*bars[i], stored[i]);
    // A value from a foreign file beyond the slider's end is stored as that
    // end even when the slider happened to stand there already.
    if (bars[i]->Position == before && bars[i]->Position != stored[i]) Changed(*bars[i]);
  }
  // No handler runs for this one: a stored wait of 0 shows as 1, but the record keeps 0 until
  // Back.
  SetPosition(MsgTime, settings_.AutoWaitSec);
}

void TConfigForm::RB_EffOnClick() {
  RB_EffOn = true;
  RB_EffOff = false;
  settings_.EffectOn = 1;
}

void TConfigForm::RB_EffOffClick() {
  RB_EffOn = false;
  RB_EffOff = true;
  settings_.EffectOn = 0;
}

void TConfigForm::RB_MsgNrmlClick() {
  RB_MsgNrml = true;
  RB_MsgFast = false;
  settings_.MsgSpeedNormal = 1;
}

void TConfigForm::RB_MsgFastClick() {
  RB_MsgNrml = false;
  RB_MsgFast = true;
  settings_.MsgSpeedNormal = 0;
}

void TConfigForm::SetPosition(TrackBar& bar, int position) {
  position = std::clamp(position, bar.Min, bar.Max);
  // An unchanged position runs no handler, which is why FormShow has to look for that case itself.
  if (position == bar.Position) return;
  bar.Position = position;
  Changed(bar);
}

void TConfigForm::Changed(TrackBar& bar) {
  // The bar is recognised by its address, so it must be the member itself and not a copy. MsgTime
  // matches none of them.
  if (&bar == &BgmVol) BgmVolChange();
  if (&bar == &VoiceVol) VoiceVolChange();
  if (&bar == &SeVol) SeVolChange();
}

void TConfigForm::BgmVolChange() {
  sound_.SetBgmStreamVolume(sound_.VolumeOf(BgmVol.Position));
  settings_.BgmVolume = static_cast<int16_t>(BgmVol.Position);
}

void TConfigForm::VoiceVolChange() {
  sound_.SetVoiceBufferVolume(sound_.VolumeOf(VoiceVol.Position));
  settings_.VoiceVolume = static_cast<int16_t>(VoiceVol.Position);
}

void TConfigForm::SeVolChange() {
  sound_.SetSe1BufferVolume(sound_.VolumeOf(SeVol.Position));
  // The second effect channel takes the value the first one reports, so the two stay equally loud.
  sound_.SetSe2BufferVolume(sound_.Se1BufferVolume());
  settings_.SeVolume = static_cast<int16_t>(SeVol.Position);
}

void TConfigForm::Back() {
  settings_.AutoWaitSec = static_cast<int16_t>(MsgTime.Position);
  Closed = true;
}

}  // namespace torvane
