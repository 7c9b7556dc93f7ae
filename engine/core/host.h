// Everything the engine asks of the machine, one port per concern. The Qt host
// implements all of them for the real program; tests drive the engine through
// a scripted host instead. Subsystems take only the ports they use.
#pragma once

#include "core/audio_device.h"
#include "core/clock.h"
#include "core/dialog_host.h"
#include "core/input_device.h"
#include "core/media_source.h"
#include "core/menu_host.h"
#include "core/window_system.h"

namespace torvane {

class Host : public Clock,
             public InputDevice,
             public WindowSystem,
             public MenuHost,
             public DialogHost,
             public MediaSource,
             public AudioDevice {};

}  // namespace torvane
